#include "cli/AdSource.h"

#include "cli/Console.h"
#include "cli/OutputFile.h"
#include "ufuncs/AdFile.h"
#include "ufuncs/Messages.h"
#include "ufuncs/TemplateExpander.h"

#include <QFile>

namespace {

void reportUnableToCreate(std::string_view outName)
{
    console::error(messages::unableToCreate(outName));
}

void reportUnableToWrite(std::string_view outName)
{
    console::error(messages::unableToWrite(outName));
}

} // namespace

std::optional<AdFields> LoadAd(const QString& path)
{
    const std::optional<std::string> bytes = ReadAdFileBytes(path);
    if (!bytes) {
        // Load Ad says nothing here; a script is better told that its ad is not there.
        console::error(messages::unableToOpen(console::pathBytes(path)));
        return std::nullopt;
    }
    AdFields fields;
    if (ApplyAdFile(*bytes, fields) == AdFileLoad::Corrupted) {
        console::error(messages::kAdFileCorrupted);
        return std::nullopt;
    }
    return fields;
}

bool ExpandTemplateFile(const ValueList& values, const std::string& templatePath, QIODevice& out,
                        std::string_view outName)
{
    QFile templateFile(console::pathOf(templatePath));
    if (templatePath.empty() || !templateFile.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        console::error(messages::unableToFind(templatePath));
        return false;
    }
    if (!out.isOpen()) {
        reportUnableToCreate(outName);
        return false;
    }
    const auto status = ExpandTemplate(values, templateFile, out,
                                       [] { console::error(messages::kFieldNameTooLong); });
    if (status == ExpandStatus::ReadFailed) {
        console::error(messages::unableToRead(templatePath));
        return false;
    }
    if (status == ExpandStatus::WriteFailed) {
        reportUnableToWrite(outName);
        return false;
    }
    return true;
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
        reportUnableToCreate(outName);
        return false;
    }
    if (out.write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size())) {
        reportUnableToWrite(outName);
        return false;
    }
    return true;
}
