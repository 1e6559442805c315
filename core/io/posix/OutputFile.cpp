#include "core/io/OutputFile.h"

#include "core/io/OutputTarget.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h> // renameat2
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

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

OutputTarget LookAt(const OutputFolder& folder, const std::string& name)
{
    struct stat info = {};
    if (::fstatat(folder.fd(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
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
    return idOf(info);
}

OutputFolder::OutputFolder(const std::string& path)
    : fd_(retried([&path] { return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }))
{}

bool OutputFolder::sync() const
{
    return ::syncfs(fd_.get()) == 0;
}

PendingFile::PendingFile(OutputFolder& folder, const std::string& name)
    // Without a name until it is complete, so that nothing is left behind should the program
    // die while writing; file systems without anonymous files (FAT) get a named one at once.
    : folder_(&folder)
{
    if (folder.placing_ == OutputFolder::Placing::Directly) {
        fd_ = UniqueFd(retried([&] {
            return ::openat(folder.fd(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                            kNewFileMode);
        }));
        if (fd_.isOpen()) {
            named_ = name;
            return;
        }
    }
    fd_ = UniqueFd(retried([&folder] {
        return ::openat(folder.fd(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, kNewFileMode);
    }));
    if (!fd_.isOpen() && folder.isOpen())
        nameTemporary();
}

Outcome PendingFile::place(const std::string& name, const OutputPolicy& policy) &&
{
    Outcome outcome(OutputResult::PlaceFailed);
    struct stat info = {};
    // The file's number only for a run that keeps the files it wrote: a call less an ad.
    const bool ready = fd_.isOpen() && !failed_ &&
                       (policy.durability == Durability::Later || ::fdatasync(fd_.get()) == 0) &&
                       (policy.written == nullptr || ::fstat(fd_.get(), &info) == 0);
    id_ = idOf(info);
    if (!named_.empty()) {
        // Under its name already, in a folder that no one else sees.
        const bool placed = ready && named_ == name && closeFile();
        if (!placed)
            ::unlinkat(folder_->fd(), named_.c_str(), 0);
        named_.clear();
        discard();
        return Outcome(placed    ? OutputResult::Written
                       : failed_ ? OutputResult::Unwritten
                                 : OutputResult::PlaceFailed,
                       id_);
    }
    // A free name takes the file in one call, without a look at it first (batch writes
    // thousands); a name found taken is looked at, and the file replaces what stands there
    // when the policy allows. Should the name change hands meanwhile, it is looked at again.
    Free free = ready ? placeIfFree(name) : Free::Taken;
    for (int attempt = 0; attempt < 100 && free != Free::Placed && free != Free::Failed;
         ++attempt) {
        const OutputTarget target = LookAt(*folder_, name);
        if (const auto refusal = RefusalOf(target, *folder_, name, policy, DeviceRule::Refuse)) {
            outcome = *refusal;
            break;
        }
        if (!began()) {
            outcome.result = OutputResult::CannotCreate;
            break;
        }
        if (failed_ || !ready) {
            outcome.result = failed_ ? OutputResult::Unwritten : OutputResult::PlaceFailed;
            break;
        }
        if (target.kind != OutputTarget::Kind::Missing) {
            outcome = replace(name, target.mode);
            break;
        }
        free = placeIfFree(name);
        if (free == Free::Unsupported) {
            // Nothing stood under the name just now: as close to a free name as this file
            // system lets a program come.
            outcome = replace(name, 0);
            break;
        }
    }
    if (free == Free::Placed)
        outcome = Outcome(OutputResult::Written, id_);
    discard();
    return outcome;
}

PendingFile::Free PendingFile::placeIfFree(const std::string& name)
{
    const int folder = folder_->fd();
    if (temporary_.empty()) {
        if (!linkAs(name))
            return errno == EEXIST ? Free::Taken : Free::Failed;
        // A file system may report a failed write only when the file is closed.
        if (closeFile())
            return Free::Placed;
        ::unlinkat(folder, name.c_str(), 0); // the name was free: it is again
        return Free::Failed;
    }
    if (!closeFile())
        return Free::Failed;
    if (folder_->placing_ == OutputFolder::Placing::ByReplacing)
        return Free::Unsupported;
    if (::renameat2(folder, temporary_.c_str(), folder, name.c_str(), RENAME_NOREPLACE) == 0) {
        temporary_.clear();
        return Free::Placed;
    }
    if (errno == EEXIST)
        return Free::Taken;
    if (errno != EINVAL && errno != ENOSYS)
        return Free::Failed;
    // No rename that refuses to replace: a second name, then the temporary one taken away.
    if (::linkat(folder, temporary_.c_str(), folder, name.c_str(), 0) == 0) {
        ::unlinkat(folder, temporary_.c_str(), 0);
        temporary_.clear();
        return Free::Placed;
    }
    if (errno == EEXIST)
        return Free::Taken;
    if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS)
        return Free::Failed;
    folder_->placing_ = OutputFolder::Placing::ByReplacing;
    return Free::Unsupported;
}

Outcome PendingFile::replace(const std::string& name, mode_t mode)
{
    const int folder = folder_->fd();
    if (temporary_.empty() && !nameTemporary())
        return Outcome(OutputResult::PlaceFailed);
    // The umask applies only to new files: a replaced file keeps the permissions it had, where
    // the file system keeps permissions at all (FAT through FUSE has none to set).
    if (mode != 0) [[maybe_unused]]
        const int kept = ::fchmodat(folder, temporary_.c_str(), mode & 0777, 0);
    const bool ok =
        closeFile() && ::renameat(folder, temporary_.c_str(), folder, name.c_str()) == 0;
    if (!ok)
        return Outcome(OutputResult::PlaceFailed);
    temporary_.clear();
    return Outcome(OutputResult::Written, id_);
}

// Gives the file a temporary name in the folder, creating it when it is not open yet.
bool PendingFile::nameTemporary()
{
    static unsigned counter = 0;
    const std::string prefix = ".bidloom-" + std::to_string(::getpid()) + '-';
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = prefix + std::to_string(counter++) + ".tmp";
        bool named = false;
        if (!fd_.isOpen()) {
            fd_ = UniqueFd(retried([&] {
                return ::openat(folder_->fd(), candidate.c_str(),
                                O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kNewFileMode);
            }));
            named = fd_.isOpen();
        } else {
            named = linkAs(candidate);
        }
        if (named) {
            temporary_ = std::move(candidate);
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

bool PendingFile::linkAs(const std::string& name)
{
    // linkat() with AT_EMPTY_PATH needs a privilege; the descriptor's name in /proc does not.
    const std::string self = "/proc/self/fd/" + std::to_string(fd_.get());
    int result = ::linkat(AT_FDCWD, self.c_str(), folder_->fd(), name.c_str(), AT_SYMLINK_FOLLOW);
    if (result != 0 && errno == ENOENT)
        result = ::linkat(fd_.get(), "", folder_->fd(), name.c_str(), AT_EMPTY_PATH);
    return result == 0;
}

bool PendingFile::closeFile()
{
    if (!fd_.isOpen())
        return true;
    // A file system may report a failed write only when the file is closed.
    const bool ok = ::close(fd_.release()) == 0;
    failed_ = failed_ || !ok;
    return ok;
}

void PendingFile::discard()
{
    fd_.reset();
    if (!named_.empty())
        ::unlinkat(folder_->fd(), named_.c_str(), 0);
    named_.clear();
    if (!temporary_.empty())
        ::unlinkat(folder_->fd(), temporary_.c_str(), 0);
    temporary_.clear();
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

BackgroundSync::BackgroundSync(const OutputFolder& folder)
    // A descriptor of its own: a write error reported to this one's syncs is still reported to
    // the folder's own sync at the end.
    : fd_(::openat(folder.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC))
{
    if (!fd_.isOpen())
        return;
    thread_ = std::jthread([this](const std::stop_token& stop) {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait_for(lock, stop, kBackgroundSyncInterval, [] { return false; });
            if (stop.stop_requested())
                return;
            ::syncfs(fd_.get());
        }
    });
}

BackgroundSync::~BackgroundSync()
{
    if (thread_.joinable()) {
        thread_.request_stop();
        thread_.join();
    }
}

namespace {

constexpr std::string_view kStagingMark = ".bidloom-";

// The hidden folder in which a run of this process makes the folder name.
std::string stagingName(const std::string& name, pid_t process)
{
    return "." + name + std::string(kStagingMark) + std::to_string(process);
}

// Removes a hidden folder of a run and the files in it; false when it could not.
bool removeFolder(int parent, const std::string& name)
{
    const int fd = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    DIR* folder = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (folder == nullptr) {
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    while (const dirent* entry = ::readdir(folder)) {
        const std::string_view file = entry->d_name;
        if (file != "." && file != "..")
            ::unlinkat(fd, entry->d_name, 0);
    }
    ::closedir(folder);
    return ::unlinkat(parent, name.c_str(), AT_REMOVEDIR) == 0;
}

// The process a hidden folder of a run is named for, when the name is one.
std::optional<pid_t> stagingProcess(std::string_view entry, const std::string& name)
{
    const std::string prefix = "." + name + std::string(kStagingMark);
    if (!entry.starts_with(prefix) || entry.size() == prefix.size() ||
        entry.size() > prefix.size() + 10)
        return std::nullopt;
    pid_t process = 0;
    for (const char c : entry.substr(prefix.size())) {
        if (c < '0' || c > '9')
            return std::nullopt;
        process = process * 10 + (c - '0');
    }
    return process;
}

} // namespace

StagedFolder::StagedFolder(const std::string& path)
{
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.pop_back();
    const std::pair<std::string, std::string> split = SplitPath(trimmed);
    const std::string& parentPath = split.first;
    parentPath_ = parentPath == "." && !trimmed.starts_with("./") ? std::string() : parentPath;
    name_ = split.second;
    parent_ = UniqueFd(
        retried([&] { return ::open(parentPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
    if (!parent_.isOpen() || !IsValidName(name_))
        return;

    // What runs killed before their end left here, once their process is gone.
    if (const int fd = ::openat(parent_.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); fd >= 0) {
        if (DIR* entries = ::fdopendir(fd)) {
            std::vector<std::string> leftovers;
            while (const dirent* entry = ::readdir(entries)) {
                const auto process = stagingProcess(entry->d_name, name_);
                if (process && *process != ::getpid() && ::kill(*process, 0) != 0 && errno == ESRCH)
                    leftovers.emplace_back(entry->d_name);
            }
            ::closedir(entries);
            for (const std::string& leftover : leftovers) {
                if (removeFolder(parent_.get(), leftover))
                    removed_.push_back(parentPath_.empty()  ? leftover
                                       : parentPath_ == "/" ? "/" + leftover
                                                            : parentPath_ + '/' + leftover);
            }
        } else {
            ::close(fd);
        }
    }

    const std::string staging = stagingName(name_, ::getpid());
    if (::mkdirat(parent_.get(), staging.c_str(), 0700) != 0)
        return;
    staging_ = staging;
    folder_ = std::make_unique<OutputFolder>(parentPath + '/' + staging);
    folder_->placing_ = OutputFolder::Placing::Directly;
}

StagedFolder::~StagedFolder()
{
    removeStaging();
}

void StagedFolder::removeStaging()
{
    if (!staging_.empty())
        removeFolder(parent_.get(), staging_);
    staging_.clear();
}

Outcome StagedFolder::putInPlace()
{
    if (!isOpen() || staging_.empty())
        return Outcome(OutputResult::PlaceFailed);
    // Made as mkdir makes a folder, now that it is whole.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    const bool ok = ::fchmod(folder_->fd(), 0777 & ~mask) == 0;
    OutputResult result = OutputResult::PlaceFailed;
    if (ok) {
        const int parent = parent_.get();
        int renamed =
            ::renameat2(parent, staging_.c_str(), parent, name_.c_str(), RENAME_NOREPLACE);
        if (renamed != 0 && (errno == EINVAL || errno == ENOSYS)) {
            // No rename that refuses to replace here: the name looked at just before.
            struct stat info = {};
            renamed = ::fstatat(parent, name_.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0
                          ? (errno = EEXIST, -1)
                          : ::renameat(parent, staging_.c_str(), parent, name_.c_str());
        }
        if (renamed == 0) {
            staging_.clear();
            result = ::fsync(parent) == 0 ? OutputResult::Written : OutputResult::PlaceFailed;
        } else if (errno == EEXIST || errno == ENOTEMPTY) {
            result = OutputResult::CannotCreate;
        }
    }
    removeStaging();
    return Outcome(result);
}
