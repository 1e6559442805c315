#include "core/template/ProgramTemplate.h"

#include <vector>

std::optional<std::string> ProgramFolderPart(std::string_view templatePath)
{
    const auto separator = [](char c) { return c == '/' || c == '\\'; };
    if (templatePath.empty() || separator(templatePath.front()) ||
        (templatePath.size() >= 2 && templatePath[1] == ':'))
        return std::nullopt;
    std::vector<std::string_view> parts;
    std::size_t begin = 0;
    while (begin <= templatePath.size()) {
        std::size_t end = begin;
        while (end < templatePath.size() && !separator(templatePath[end]))
            ++end;
        const std::string_view part = templatePath.substr(begin, end - begin);
        if (part == "..") {
            // Out of the folder where there is no part to take back: the web page has nothing
            // there, the desktop whatever lies there.
            if (parts.empty() || parts.back() == "..")
                parts.push_back(part);
            else
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        begin = end + 1;
    }
    if (parts.empty())
        return std::nullopt;
    std::string joined(parts.front());
    for (std::size_t i = 1; i < parts.size(); ++i)
        joined.append(1, '/').append(parts[i]);
    return joined;
}
