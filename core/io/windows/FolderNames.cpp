#include "core/io/FolderNames.h"

#include "core/io/windows/Wide.h"

#include <string_view>

std::vector<std::string> NamesInFolder(const std::string& folder)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAW entry = {};
    const HANDLE find =
        ::FindFirstFileExW(WideIn(folder.empty() ? std::string(".") : folder, "*").c_str(),
                           FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr, 0);
    if (find == INVALID_HANDLE_VALUE)
        return names;
    do {
        const std::wstring_view name = entry.cFileName;
        if (name != L"." && name != L"..")
            names.push_back(Narrow(name));
    } while (::FindNextFileW(find, &entry));
    ::FindClose(find);
    return names;
}
