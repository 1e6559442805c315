#include "core/io/OutputFile.h"

#include "core/io/OutputSystem.h"
#include "core/io/OutputTarget.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h> // renameat2
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

// The output policy's calls on POSIX (Linux's renameat2, O_TMPFILE and syncfs where they are
// there): every name is resolved in a folder held open, and nothing follows a link.

namespace {

constexpr mode_t kNewFileMode = 0666; // less the umask, as a shell's redirection creates it

FileId idFromStat(const struct stat& info)
{
    return {info.st_dev, info.st_ino};
}

template <typename Call>
auto retried(Call call)
{
    decltype(call()) result;
    do {
        result = call();
    } while (result < 0 && errno == EINTR);
    return result;
}

UniqueFd openFolderIn(int parent, const std::string& name)
{
    return UniqueFd(retried([&] {
        return ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }));
}

} // namespace

OutputTarget LookAt(const OutputFolder& folder, const std::string& name)
{
    struct stat info = {};
    if (::fstatat(folder.fd(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return {};
    OutputTarget target;
    target.id = idFromStat(info);
    target.mode = info.st_mode;
    if (S_ISREG(info.st_mode))
        target.kind = OutputTarget::Kind::Regular;
    else if (S_ISLNK(info.st_mode))
        target.kind = OutputTarget::Kind::Link;
    else if (S_ISDIR(info.st_mode))
        target.kind = OutputTarget::Kind::Folder;
    else
        target.kind = OutputTarget::Kind::Other;
    return target;
}

bool MayReplace(const OutputFolder& folder, const std::string& name, const OutputTarget& target)
{
    // A file without any write permission bit stays: root may replace any file, and the
    // folder's permission alone would let anyone replace it.
    return (target.mode & 0222) != 0 &&
           ::faccessat(folder.fd(), name.c_str(), W_OK, AT_EACCESS) == 0;
}

std::optional<FileId> FileIdOf(const std::string& path)
{
    struct stat info = {};
    if (::stat(path.c_str(), &info) != 0)
        return std::nullopt;
    return idFromStat(info);
}

OutputFolder::OutputFolder(const std::string& path)
    : fd_(retried([&path] { return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); })),
      path_(path)
{}

OutputFolder::OutputFolder(const OutputFolder& parent, const std::string& name)
    : fd_(openFolderIn(parent.fd(), name)), path_(parent.path_ + '/' + name)
{}

bool OutputFolder::sync() const
{
    return ::syncfs(fd_.get()) == 0;
}

std::optional<Outcome> NamedOutput::openDevice(bool link)
{
    // Opened without truncating: should the link lead to a file after all, it is refused before
    // anything of it has changed.
    device_ = UniqueFd(retried(
        [&] { return ::openat(folder_->fd(), name_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC); }));
    struct stat info = {};
    std::optional<Outcome> refusal;
    if (!device_.isOpen())
        refusal = Outcome{link ? OutputResult::Link : OutputResult::CannotCreate};
    else if (::fstat(device_.get(), &info) != 0 || S_ISDIR(info.st_mode))
        refusal = Outcome{OutputResult::CannotCreate};
    else if (S_ISREG(info.st_mode))
        refusal = Outcome{OutputResult::Link};
    if (refusal)
        device_.reset();
    return refusal;
}

namespace os {

bool isSeparator(char c)
{
    return c == '/';
}

std::uint64_t currentProcess()
{
    return std::uint64_t(::getpid());
}

bool processIsGone(std::uint64_t process)
{
    return process <= std::uint64_t(INT_MAX) && ::kill(pid_t(process), 0) != 0 && errno == ESRCH;
}

NewFile createExclusive(const OutputFolder& folder, const std::string& name, FileUse)
{
    NewFile file;
    file.fd = UniqueFd(retried([&] {
        return ::openat(folder.fd(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                        kNewFileMode);
    }));
    file.made = file.fd.isOpen() ? Made::Created : errno == EEXIST ? Made::Exists : Made::Failed;
    return file;
}

bool killedRunsLeaveTemporaries()
{
    return true;
}

UniqueFd createAnonymous(const OutputFolder& folder)
{
    return UniqueFd(retried([&folder] {
        return ::openat(folder.fd(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, kNewFileMode);
    }));
}

Rename linkAnonymous(int fd, const OutputFolder& folder, const std::string& name)
{
    // linkat() with AT_EMPTY_PATH needs a privilege; the descriptor's name in /proc does not.
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    int result = ::linkat(AT_FDCWD, self.c_str(), folder.fd(), name.c_str(), AT_SYMLINK_FOLLOW);
    if (result != 0 && errno == ENOENT)
        result = ::linkat(fd, "", folder.fd(), name.c_str(), AT_EMPTY_PATH);
    return result == 0 ? Rename::Done : errno == EEXIST ? Rename::Exists : Rename::Failed;
}

bool renamesOpenFiles()
{
    return false;
}

Rename renameTemporary(const OutputFolder& folder, int, const std::string& from,
                       const std::string& to, bool replace)
{
    const int fd = folder.fd();
    if (replace)
        return ::renameat(fd, from.c_str(), fd, to.c_str()) == 0 ? Rename::Done : Rename::Failed;
    if (::renameat2(fd, from.c_str(), fd, to.c_str(), RENAME_NOREPLACE) == 0)
        return Rename::Done;
    if (errno == EEXIST)
        return Rename::Exists;
    if (errno != EINVAL && errno != ENOSYS)
        return Rename::Failed;
    // No rename that refuses to replace: a second name, then the temporary one taken away.
    if (::linkat(fd, from.c_str(), fd, to.c_str(), 0) == 0) {
        ::unlinkat(fd, from.c_str(), 0);
        return Rename::Done;
    }
    if (errno == EEXIST)
        return Rename::Exists;
    if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS)
        return Rename::Failed;
    return Rename::Unsupported;
}

void keepMode(const OutputFolder& folder, const std::string& name, mode_t mode)
{
    [[maybe_unused]] const int kept = ::fchmodat(folder.fd(), name.c_str(), mode & 0777, 0);
}

void removeFile(const OutputFolder& folder, const std::string& name)
{
    ::unlinkat(folder.fd(), name.c_str(), 0);
}

bool syncFile(int fd)
{
    return ::fdatasync(fd) == 0;
}

std::optional<FileId> idOf(int fd)
{
    struct stat info = {};
    if (::fstat(fd, &info) != 0)
        return std::nullopt;
    return idFromStat(info);
}

void lock(int fd)
{
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
}

bool tryLock(int fd)
{
    return ::flock(fd, LOCK_EX | LOCK_NB) == 0;
}

bool leadsTo(const OutputFolder& folder, const std::string& name, int fd)
{
    struct stat opened = {};
    struct stat named = {};
    return ::fstat(fd, &opened) == 0 &&
           ::fstatat(folder.fd(), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

Opened openLeftover(const OutputFolder& folder, const std::string& name, Leftover kind)
{
    Opened opened;
    if (kind == Leftover::Folder) {
        opened.fd = openFolderIn(folder.fd(), name);
        opened.missing = !opened.fd.isOpen() && errno == ENOENT;
        return opened;
    }
    opened.fd = UniqueFd(::openat(folder.fd(), name.c_str(),
                                  O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    opened.missing = !opened.fd.isOpen() && errno == ENOENT;
    struct stat info = {};
    if (opened.fd.isOpen() && (::fstat(opened.fd.get(), &info) != 0 || !S_ISREG(info.st_mode)))
        opened.fd.reset();
    return opened;
}

bool removeFolder(const OutputFolder& parent, const std::string& name, UniqueFd folder)
{
    const int fd = folder.get();
    DIR* entries = ::fdopendir(fd);
    if (entries == nullptr)
        return false;
    folder.release(); // the listing's now
    while (const dirent* entry = ::readdir(entries)) {
        const std::string_view file = entry->d_name;
        if (file != "." && file != "..")
            ::unlinkat(fd, entry->d_name, 0);
    }
    ::closedir(entries);
    return ::unlinkat(parent.fd(), name.c_str(), AT_REMOVEDIR) == 0;
}

void forEachName(const OutputFolder& folder, const std::function<bool(const std::string&)>& each)
{
    // A descriptor of its own, which the listing closes.
    const int own = ::openat(folder.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* entries = own >= 0 ? ::fdopendir(own) : nullptr;
    if (entries == nullptr) {
        if (own >= 0)
            ::close(own);
        return;
    }
    std::string name;
    while (const dirent* entry = ::readdir(entries)) {
        name = entry->d_name;
        if (name != "." && name != ".." && !each(name))
            break;
    }
    ::closedir(entries);
}

Made makeFolder(const OutputFolder& parent, const std::string& name, FolderUse use)
{
    if (::mkdirat(parent.fd(), name.c_str(), use == FolderUse::Hidden ? 0700 : 0777) == 0)
        return Made::Created;
    return errno == EEXIST ? Made::Exists : Made::Failed;
}

void removeEmptyFolder(const OutputFolder& parent, const std::string& name)
{
    ::unlinkat(parent.fd(), name.c_str(), AT_REMOVEDIR);
}

bool showFolder(const OutputFolder& folder)
{
    // A file system that keeps no modes (FAT through FUSE answers ENOSYS) leaves the folder as
    // it made it: no reason to lose the ads.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    [[maybe_unused]] const int modeSet = ::fchmod(folder.fd(), 0777 & ~mask);
    return true;
}

bool locksFoldersByFile()
{
    return true;
}

UniqueFd openLockFile(const OutputFolder& parent, const std::string& name)
{
    return UniqueFd(retried([&] {
        return ::openat(parent.fd(), name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    }));
}

Rename renameFolder(const OutputFolder& parent, const std::string& from, const std::string& to,
                    UniqueFd&)
{
    const int fd = parent.fd();
    if (::renameat2(fd, from.c_str(), fd, to.c_str(), RENAME_NOREPLACE) == 0)
        return Rename::Done;
    if (errno == EEXIST || errno == ENOTEMPTY)
        return Rename::Exists;
    return errno == EINVAL || errno == ENOSYS ? Rename::Unsupported : Rename::Failed;
}

bool moveFile(const OutputFolder& from, const std::string& name, const OutputFolder& to)
{
    return ::renameat(from.fd(), name.c_str(), to.fd(), name.c_str()) == 0;
}

bool syncFolder(const OutputFolder& folder)
{
    return ::fsync(folder.fd()) == 0;
}

UniqueFd openFileSystem(const OutputFolder& folder)
{
    return UniqueFd(::openat(folder.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

bool syncFileSystem(int fd)
{
    return ::syncfs(fd) == 0;
}

} // namespace os
