#include "cli/AdSource.h"

#include "cli/Console.h"
#include "core/io/AdFileIo.h"
#include "core/io/TemplateBoxPath.h"
#include "core/io/TemplateFile.h"

std::optional<AdFields> LoadAd(const std::string& path)
{
    AdFields fields;
    const AdFileRead read = ReadAdFile(path, console::pathBytes(path), fields, AdFileKinds::Any);
    if (read.message) {
        console::error(read.message->text);
        return std::nullopt;
    }
    return fields;
}

NamedTemplate TemplateNamed(const std::string& argument)
{
    return {ResolveTemplatePath(argument, ExecutableFolder()), console::pathBytes(argument)};
}

NamedTemplate TemplateOfAd(const AdFields& fields)
{
    // As the window's template box names it: the name as it shows there, or else, where that
    // finds no file and they do, the field's Windows-1252 bytes themselves.
    const std::string& field = fields[TextField::edTemplate];
    const std::string folder = ExecutableFolder();
    return {ResolveTemplatePath(TemplateBoxPath(console::pathOf(field), field, folder), folder),
            field};
}
