#include "core/io/UserDataFolder.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>

namespace {

// The path without "." and ".." parts, doubled slashes or a final slash.
std::string cleaned(const std::string& path)
{
    std::string clean = std::filesystem::path(path).lexically_normal().native();
    if (clean.size() > 1 && clean.back() == '/')
        clean.pop_back();
    return clean;
}

// $XDG_DATA_HOME, or ~/.local/share; no HOME means no folder.
std::string dataHome()
{
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg != nullptr && xdg[0] == '/')
        return cleaned(xdg);
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/')
        return cleaned(std::string(home) + "/.local/share");
    return {};
}

} // namespace

std::string UserDataFolder()
{
    const std::string home = dataHome();
    return home.empty() ? std::string() : home + "/bidloom";
}

std::string UserSharedTextsFolder()
{
    const std::string home = dataHome();
    return home.empty() ? std::string() : home + "/bidloom/texts";
}

void MakePrivateFolders(const std::string& path)
{
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        if (::mkdir(path.substr(0, slash).c_str(), 0700) != 0 && errno != EEXIST)
            return;
        if (slash == std::string::npos)
            return;
    }
}
