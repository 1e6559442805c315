#include "ufuncs/UserFiles.h"

#include "core/io/FileStreams.h"
#include "platform/Application.h"
#include "ufuncs/Ufuncs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::string_view kUserFolderName = "bidloom";

std::string programFolder()
{
    return SplitPath(platform::Application().ExeName()).first;
}

// The path without "." and ".." parts, doubled slashes or a final slash.
std::string cleaned(const std::string& path)
{
    std::string clean = std::filesystem::path(path).lexically_normal().native();
    if (clean.size() > 1 && clean.back() == '/')
        clean.pop_back();
    return clean;
}

// $XDG_DATA_HOME, or ~/.local/share; a relative XDG_DATA_HOME is ignored, as the base directory
// rules say, and no HOME means no folder: the files must not land in the current folder.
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

std::string userFolder()
{
    const std::string home = dataHome();
    return home.empty() ? std::string() : home + '/' + std::string(kUserFolderName);
}

// Each missing folder on the way is made 0700, as the base directory rules ask of the data
// folder itself.
void makeFolders(const std::string& path)
{
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        if (::mkdir(path.substr(0, slash).c_str(), 0700) != 0 && errno != EEXIST)
            return;
        if (slash == std::string::npos)
            return;
    }
}

// Whether no one but the user can put a file into the folder or take its place, as ssh asks of
// ~/.ssh: the folder is the user's and writable by no one else, and so is every folder above it,
// or that folder is root's, or sticky as /tmp is, where no one else may move what is the user's.
// Another user's link there would have Generate Ad write over whatever it names; another user's
// default ad, loaded at start, would name a template of the user's own to be copied out.
bool privateFolder(const std::string& folder)
{
    char* resolved = ::realpath(folder.c_str(), nullptr);
    if (resolved == nullptr)
        return false;
    std::string path(resolved);
    std::free(resolved);
    const uid_t user = ::geteuid();
    for (bool itself = true;; itself = false) {
        struct stat info = {};
        if (::stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
            return false;
        const bool othersWrite = (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
        if (itself ? info.st_uid != user || othersWrite
                   : (info.st_uid != user && info.st_uid != 0) ||
                         (othersWrite && (info.st_mode & S_ISVTX) == 0))
            return false;
        if (path == "/")
            return true;
        path.resize(std::max<std::size_t>(path.rfind('/'), 1));
    }
}

bool exists(const std::string& path)
{
    struct stat info = {};
    return ::stat(path.c_str(), &info) == 0;
}

// The same folder, where both exist; else the same path.
bool sameFolder(const std::string& one, const std::string& other)
{
    struct stat first = {};
    struct stat second = {};
    if (::stat(one.c_str(), &first) == 0 && ::stat(other.c_str(), &second) == 0)
        return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
    return cleaned(one) == cleaned(other);
}

} // namespace

bool ProgramFolderWritable()
{
    const std::string folder = programFolder();
    // An unnamed file leaves nothing behind, not even when the program is killed right here.
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        return true;
    }
    // File systems without unnamed files answer so; a named one is tried there.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
        return false;
    std::string probe = folder + "/.bidloom-XXXXXX";
    const UniqueFd named(::mkostemp(probe.data(), O_CLOEXEC));
    if (!named.isOpen())
        return false;
    ::unlink(probe.c_str());
    return true;
}

std::string UserFilePath(std::string_view name)
{
    const std::string folder = userFolder();
    if (folder.empty() || (exists(folder) && !privateFolder(folder)))
        return {};
    return folder + '/' + std::string(name);
}

WritableFile WritableFileOf(std::string_view name)
{
    if (ProgramFolderWritable())
        return {AddExepath(name), 0, 0666};
    const std::string folder = userFolder();
    if (!folder.empty())
        makeFolders(folder);
    // A folder that cannot be made is still named, so that the file's own open fails as it
    // would beside the program; one that others may write to is not named at all.
    return {UserFilePath(name), O_NOFOLLOW, 0600};
}

std::string WritableFilePath(std::string_view name)
{
    return WritableFileOf(name).path;
}

std::string SaveAdFilePath(const std::string& chosen)
{
    const auto [folder, name] = SplitPath(chosen);
    if (name != kDefaultAdFileName || !sameFolder(folder, programFolder()) ||
        ProgramFolderWritable())
        return chosen;
    return WritableFilePath(kDefaultAdFileName);
}

std::string DialogStartFolder()
{
    if (ProgramFolderWritable())
        return {};
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QFile::encodeName(QFileInfo(documents).isDir() ? documents : QDir::homePath())
        .toStdString();
}
