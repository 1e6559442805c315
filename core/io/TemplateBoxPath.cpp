#include "core/io/TemplateBoxPath.h"

#include "core/io/FileSystem.h"
#include "core/io/TemplateFile.h"

std::string TemplateBoxPath(const std::string& shownPath, const std::string& storedBytes,
                            const std::string& programFolder)
{
    const auto found = [&programFolder](const std::string& candidate) {
        return KindOf(ResolveTemplatePath(candidate, programFolder)) != PathKind::Missing;
    };
    if (storedBytes != shownPath && !found(shownPath) && found(storedBytes))
        return storedBytes;
    return shownPath;
}
