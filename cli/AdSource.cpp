#include "cli/AdSource.h"

#include "cli/Console.h"
#include "core/Messages.h"
#include "core/io/AdFileIo.h"
#include "core/io/FileStreams.h"
#include "core/io/OutputFile.h"
#include "core/io/TemplateFile.h"
#include "core/template/TemplateExpander.h"
#include "platform/Ansi.h"
#include "platform/FileNames.h"

std::optional<AdFields> LoadAd(const QString& path)
{
    AdFields fields;
    const AdFileRead read = ReadAdFile(platform::FileSystemName(path), console::pathBytes(path),
                                       fields, AdFileKinds::Any);
    if (read.message) {
        console::error(read.message->text);
        return std::nullopt;
    }
    return fields;
}

NamedTemplate TemplateNamed(const QString& argument)
{
    return {ResolveTemplatePath(platform::FileSystemName(argument), ExecutableFolder()),
            console::pathBytes(argument)};
}

NamedTemplate TemplateOfAd(const AdFields& fields)
{
    const std::string& field = fields[TextField::edTemplate];
    const std::string folder = ExecutableFolder();
    return {ResolveTemplatePath(platform::TemplatePathOf(platform::ansi::decodeText(field), folder),
                                folder),
            field};
}

bool ExpandInto(const ValueList& values, const NamedTemplate& templ, ByteSink* out,
                std::string_view outName, const std::function<void(std::string_view)>& tell)
{
    const UniqueFd templateFd = OpenForReading(templ.path);
    FdSource templateFile(templateFd.get());
    const auto failure =
        ExpandTemplateFile(values, templateFd.isOpen() ? &templateFile : nullptr, templ.name, out,
                           outName, [&tell](const Message& notice) { tell(notice.text); });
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
        return messages::unableToCreate(outName).text;
    case OutputRefusal::Link:
        return messages::isSymbolicLink(outName).text;
    case OutputRefusal::NotRegular:
        return messages::isNoRegularFile(outName).text;
    }
    return {};
}

bool WriteOutput(ByteSink* out, std::string_view bytes, std::string_view outName)
{
    if (out == nullptr) {
        console::error(messages::unableToCreate(outName));
        return false;
    }
    if (!out->write(bytes)) {
        console::error(messages::unableToWrite(outName));
        return false;
    }
    return true;
}
