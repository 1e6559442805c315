#include "cli/AdSource.h"

#include "cli/Console.h"
#include "cli/OutputFile.h"
#include "ufuncs/AdFile.h"
#include "ufuncs/Messages.h"
#include "ufuncs/TemplateExpander.h"

#include <QFile>

std::optional<AdFields> LoadAd(const QString& path)
{
    AdFields fields;
    const AdFileRead read = ReadAdFile(path, console::pathBytes(path), fields, AdFileKinds::Any);
    if (read.message) {
        console::error(read.message->text);
        return std::nullopt;
    }
    return fields;
}

bool ExpandInto(const ValueList& values, const std::string& templatePath, QIODevice& out,
                std::string_view outName, const std::function<void(std::string_view)>& tell)
{
    QFile templateFile(console::pathOf(templatePath));
    OpenTemplateFile(templateFile, templatePath);
    const auto failure = ExpandTemplateFile(values, templateFile, templatePath, out, outName,
                                            [&tell](const Message& notice) { tell(notice.text); });
    if (failure)
        tell(failure->text);
    return !failure;
}

std::string RefusalMessage(OutputRefusal refusal, std::string_view outName)
{
    switch (refusal) {
    case OutputRefusal::None:
        break;
    case OutputRefusal::CannotCreate:
        return messages::unableToCreate(outName);
    case OutputRefusal::Link:
        return messages::isSymbolicLink(outName);
    case OutputRefusal::NotRegular:
        return messages::isNoRegularFile(outName);
    }
    return {};
}

bool WriteOutput(QIODevice& out, std::string_view bytes, std::string_view outName)
{
    if (!out.isOpen()) {
        console::error(messages::unableToCreate(outName));
        return false;
    }
    if (out.write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size())) {
        console::error(messages::unableToWrite(outName));
        return false;
    }
    return true;
}
