#include "core/io/FileSystem.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <stdio.h> // renameat2
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool isFolder(const std::string& path)
{
    struct stat info = {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace

PathKind KindOf(const std::string& path)
{
    struct stat info = {};
    if (::stat(path.c_str(), &info) != 0)
        return PathKind::Missing;
    if (S_ISREG(info.st_mode))
        return PathKind::Regular;
    return S_ISDIR(info.st_mode) ? PathKind::Folder : PathKind::Other;
}

bool NothingAt(const std::string& path)
{
    struct stat info = {};
    return ::lstat(path.c_str(), &info) != 0 && errno == ENOENT;
}

std::string CanonicalPath(const std::string& path)
{
    const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                               &std::free);
    return resolved ? std::string(resolved.get()) : std::string();
}

std::string CurrentFolder()
{
    const std::unique_ptr<char, decltype(&std::free)> folder(::getcwd(nullptr, 0), &std::free);
    return folder ? std::string(folder.get()) : std::string();
}

bool MakeFolders(const std::string& path)
{
    std::string folder = path.empty() ? std::string(".") : path;
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    if (::mkdir(folder.c_str(), 0777) == 0)
        return true;
    if (errno == EEXIST)
        return isFolder(folder);
    if (errno != ENOENT)
        return false;
    const std::size_t slash = folder.rfind('/');
    if (slash == std::string::npos || slash == 0 || !MakeFolders(folder.substr(0, slash)))
        return false;
    return ::mkdir(folder.c_str(), 0777) == 0 || (errno == EEXIST && isFolder(folder));
}

bool RenameWithoutReplacing(const std::string& from, const std::string& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without that rename: a second name, then the first taken away, so that a
    // kill between them leaves the file under both, never under none.
    if (::link(from.c_str(), to.c_str()) != 0)
        return false;
    return ::unlink(from.c_str()) == 0;
}

bool RemoveFile(const std::string& path)
{
    return ::unlink(path.c_str()) == 0;
}

bool ForEachInFolder(const std::string& path, const std::function<void(FolderEntry&)>& each)
{
    const std::unique_ptr<DIR, int (*)(DIR*)> folder(opendir(path.c_str()), closedir);
    if (!folder)
        return false;
    errno = 0;
    while (const dirent* entry = readdir(folder.get())) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        FolderEntry found{std::string(name)};
        struct stat status
        {};
        if (fstatat(dirfd(folder.get()), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0) {
            found.link = S_ISLNK(status.st_mode);
            found.kind = S_ISREG(status.st_mode)   ? PathKind::Regular
                         : S_ISDIR(status.st_mode) ? PathKind::Folder
                                                   : PathKind::Other;
        }
        each(found);
        errno = 0;
    }
    return errno == 0;
}
