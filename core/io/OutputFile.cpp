#include "core/io/OutputFile.h"

#include "core/io/FileStreams.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr mode_t kNewFileMode = 0666; // less the umask, as a shell's redirection creates it
constexpr std::chrono::milliseconds kBackgroundSyncInterval{500};

FileId idOf(const struct stat& info)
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

} // namespace

std::optional<FileId> FileIdOf(const char* path)
{
    struct stat info = {};
    if (::stat(path, &info) != 0)
        return std::nullopt;
    return idOf(info);
}

OutputTarget LookAt(int folder, const char* name)
{
    struct stat info = {};
    if (::fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) != 0)
        return {};
    OutputTarget target;
    target.id = idOf(info);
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

OutputFolder::OutputFolder(const char* path)
    : fd_(retried([path] { return ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC); }))
{}

OutputFolder::~OutputFolder()
{
    if (fd_ >= 0)
        ::close(fd_);
}

bool OutputFolder::sync() const
{
    return ::syncfs(fd_) == 0;
}

BackgroundSync::BackgroundSync(const OutputFolder& folder)
    // A descriptor of its own: a write error reported to this one's syncs is still reported to
    // the folder's own sync at the end.
    : fd_(::openat(folder.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC))
{
    if (fd_ < 0)
        return;
    thread_ = std::jthread([this](const std::stop_token& stop) {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait_for(lock, stop, kBackgroundSyncInterval, [] { return false; });
            if (stop.stop_requested())
                return;
            ::syncfs(fd_);
        }
    });
}

BackgroundSync::~BackgroundSync()
{
    if (thread_.joinable()) {
        thread_.request_stop();
        thread_.join();
    }
    if (fd_ >= 0)
        ::close(fd_);
}

OutputFile::~OutputFile()
{
    discard();
}

OutputRefusal OutputFile::create(int folder, const char* name, const OutputTarget& target,
                                 bool devices)
{
    discard();
    folder_ = folder;
    failed_ = false;
    return settle(name, target, devices);
}

bool OutputFile::begin(int folder)
{
    discard();
    folder_ = folder;
    failed_ = !openUnnamed();
    return !failed_;
}

OutputRefusal OutputFile::place(const char* name, const OutputTarget& target)
{
    return settle(name, target, false);
}

OutputRefusal OutputFile::settle(const char* name, const OutputTarget& target, bool devices)
{
    using Kind = OutputTarget::Kind;
    name_ = name;
    direct_ = false;
    missing_ = target.kind == Kind::Missing;
    const auto refuse = [this](OutputRefusal why) {
        discard();
        return why;
    };
    if (target.kind == Kind::Folder)
        return refuse(OutputRefusal::CannotCreate);
    if (!devices && target.kind == Kind::Link)
        return refuse(OutputRefusal::Link);
    if (!devices && target.kind == Kind::Other)
        return refuse(OutputRefusal::NotRegular);
    if (target.kind == Kind::Link || target.kind == Kind::Other)
        return openDevice(target);

    if (target.kind == Kind::Regular) {
        // A file without any write permission bit stays: root may replace any file, and the
        // folder's permission alone would let anyone replace it.
        if ((target.mode & 0222) == 0 || ::faccessat(folder_, name, W_OK, AT_EACCESS) != 0)
            return refuse(OutputRefusal::CannotCreate);
    }
    // A file begun that could not be made stays failed: nothing of the ad is in it.
    if (fd_ < 0 && (failed_ || !openUnnamed()))
        return refuse(OutputRefusal::CannotCreate);
    // The umask applies only to new files: a replaced file keeps the permissions it had.
    if (target.kind == Kind::Regular)
        ::fchmod(fd_, target.mode & 0777);
    return OutputRefusal::None;
}

OutputRefusal OutputFile::openDevice(const OutputTarget& target)
{
    discard();
    // Opened without truncating: should the link lead to a file after all, it is refused before
    // anything of it has changed.
    fd_ =
        retried([&] { return ::openat(folder_, name_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC); });
    if (fd_ < 0)
        return target.kind == OutputTarget::Kind::Link ? OutputRefusal::Link
                                                       : OutputRefusal::CannotCreate;
    struct stat info = {};
    if (::fstat(fd_, &info) != 0 || S_ISREG(info.st_mode) || S_ISDIR(info.st_mode)) {
        const bool regular = S_ISREG(info.st_mode);
        discard();
        return regular ? OutputRefusal::Link : OutputRefusal::CannotCreate;
    }
    direct_ = true;
    id_ = idOf(info);
    return OutputRefusal::None;
}

bool OutputFile::openUnnamed()
{
    // Without a name until it is complete, so that nothing is left behind should the program
    // die while writing; file systems without anonymous files (FAT) get a named one at once.
    fd_ = retried(
        [&] { return ::openat(folder_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, kNewFileMode); });
    return fd_ >= 0 || nameTemporary();
}

// Gives the file a temporary name in the folder, creating it when it is not open yet.
bool OutputFile::nameTemporary()
{
    static unsigned counter = 0;
    const std::string prefix = ".bidloom-" + std::to_string(::getpid()) + '-';
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = prefix + std::to_string(counter++) + ".tmp";
        int result = 0;
        if (fd_ < 0) {
            result = fd_ = retried([&] {
                return ::openat(folder_, candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                                kNewFileMode);
            });
        } else {
            result = linkAs(candidate.c_str()) ? 0 : -1;
        }
        if (result >= 0) {
            temporary_ = std::move(candidate);
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

bool OutputFile::linkAs(const char* name)
{
    // linkat() with AT_EMPTY_PATH needs a privilege; the descriptor's name in /proc does not.
    const std::string self = "/proc/self/fd/" + std::to_string(fd_);
    int result = ::linkat(AT_FDCWD, self.c_str(), folder_, name, AT_SYMLINK_FOLLOW);
    if (result != 0 && errno == ENOENT)
        result = ::linkat(fd_, "", folder_, name, AT_EMPTY_PATH);
    return result == 0;
}

bool OutputFile::write(std::string_view bytes)
{
    failed_ = failed_ || fd_ < 0 || !WriteAll(fd_, bytes);
    return !failed_;
}

OutputFile::Linked OutputFile::linkIfFree(const char* name)
{
    // A file with a temporary name already (FAT) is renamed into place by commit().
    if (fd_ < 0 || failed_ || !temporary_.empty())
        return Linked::NotLinked;
    struct stat info = {};
    if (::fstat(fd_, &info) != 0 || !linkAs(name))
        return Linked::NotLinked;
    id_ = idOf(info);
    name_ = name;
    return closeLinked() ? Linked::Committed : Linked::Failed;
}

bool OutputFile::commit(bool durable)
{
    if (fd_ < 0 || failed_) {
        discard();
        return false;
    }
    bool ok = true;
    if (!direct_) {
        struct stat info = {};
        ok = (!durable || ::fdatasync(fd_) == 0) && ::fstat(fd_, &info) == 0;
        id_ = idOf(info);
        // A name that was free is given to the file at once: one change of the folder instead
        // of two (batch writes thousands), and still all or nothing. Should the name have been
        // taken meanwhile, the file goes through a temporary name and a rename as any other.
        if (ok && missing_ && temporary_.empty() && linkAs(name_.c_str()))
            return closeLinked();
        ok = ok && (!temporary_.empty() || nameTemporary());
    }
    // A file system may report a failed write only when the file is closed.
    ok = ::close(fd_) == 0 && ok;
    fd_ = -1;
    if (ok && !direct_)
        ok = ::renameat(folder_, temporary_.c_str(), folder_, name_.c_str()) == 0;
    if (!ok)
        discard();
    temporary_.clear();
    return ok;
}

bool OutputFile::closeLinked()
{
    // A file system may report a failed write only when the file is closed.
    const bool ok = ::close(fd_) == 0;
    fd_ = -1;
    if (!ok)
        ::unlinkat(folder_, name_.c_str(), 0); // the name was free: it is again
    return ok;
}

void OutputFile::close()
{
    discard();
}

void OutputFile::discard()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    if (!temporary_.empty())
        ::unlinkat(folder_, temporary_.c_str(), 0);
    temporary_.clear();
}
