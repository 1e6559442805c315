#include "core/io/FolderNames.h"

#include <dirent.h>
#include <memory>
#include <string_view>

std::vector<std::string> NamesInFolder(const std::string& folder)
{
    const auto close = [](DIR* open) { ::closedir(open); };
    const std::unique_ptr<DIR, decltype(close)> dir(
        ::opendir(folder.empty() ? "." : folder.c_str()), close);
    std::vector<std::string> names;
    if (!dir)
        return names;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..")
            names.emplace_back(name);
    }
    return names;
}
