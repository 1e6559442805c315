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
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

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

// The process a temporary file is named for (".bidloom-PID-N.tmp"), when the name is one.
std::optional<pid_t> temporaryProcess(std::string_view entry)
{
    constexpr std::string_view kPrefix = ".bidloom-";
    constexpr std::string_view kSuffix = ".tmp";
    if (!entry.starts_with(kPrefix) || !entry.ends_with(kSuffix))
        return std::nullopt;
    entry = entry.substr(kPrefix.size(), entry.size() - kPrefix.size() - kSuffix.size());
    const std::size_t dash = entry.find('-');
    const auto digits = [](std::string_view part) {
        return !part.empty() && part.size() <= 10 &&
               std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    if (dash == std::string_view::npos || !digits(entry.substr(0, dash)) ||
        !digits(entry.substr(dash + 1)))
        return std::nullopt;
    pid_t process = 0;
    for (const char c : entry.substr(0, dash))
        process = process * 10 + (c - '0');
    return process;
}

// Removes the temporary files that runs killed while writing left in the folder (on a file
// system without anonymous files every pending file has a name).
void removeLeftoverTemporaries(int folder)
{
    const int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* entries = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (entries == nullptr) {
        if (fd >= 0)
            ::close(fd);
        return;
    }
    std::vector<std::string> leftovers;
    while (const dirent* entry = ::readdir(entries)) {
        const auto process = temporaryProcess(entry->d_name);
        if (process && *process != ::getpid() && ::kill(*process, 0) != 0 && errno == ESRCH)
            leftovers.emplace_back(entry->d_name);
    }
    ::closedir(entries);
    for (const std::string& leftover : leftovers) {
        // Only a regular file, and only while no writer holds its lock; the lock is held while
        // the name is taken away, and the name must still lead to the file locked.
        const UniqueFd file(::openat(folder, leftover.c_str(),
                                     O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        struct stat opened = {};
        struct stat named = {};
        if (file.isOpen() && ::fstat(file.get(), &opened) == 0 && S_ISREG(opened.st_mode) &&
            ::flock(file.get(), LOCK_EX | LOCK_NB) == 0 &&
            ::fstatat(folder, leftover.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            named.st_dev == opened.st_dev && named.st_ino == opened.st_ino)
            ::unlinkat(folder, leftover.c_str(), 0);
    }
}

// Locks the file just made under name; false when the name no longer leads to it.
bool lockedUnder(int fd, int folder, const std::string& name)
{
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    struct stat made = {};
    struct stat named = {};
    return ::fstat(fd, &made) == 0 &&
           ::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           made.st_dev == named.st_dev && made.st_ino == named.st_ino;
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

// Gives the file a temporary name in the folder, creating it when it is not open yet. The file
// is locked while it is written, so that the temporary files of a run killed meanwhile can be
// told from those of runs that live (removeLeftoverTemporaries).
bool PendingFile::nameTemporary()
{
    static unsigned counter = 0;
    if (!folder_->temporariesSwept_) {
        folder_->temporariesSwept_ = true;
        removeLeftoverTemporaries(folder_->fd());
    }
    const std::string prefix = ".bidloom-" + std::to_string(::getpid()) + '-';
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = prefix + std::to_string(counter++) + ".tmp";
        bool named = false;
        if (!fd_.isOpen()) {
            fd_ = UniqueFd(retried([&] {
                return ::openat(folder_->fd(), candidate.c_str(),
                                O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kNewFileMode);
            }));
            named = fd_.isOpen() && lockedUnder(fd_.get(), folder_->fd(), candidate);
            if (fd_.isOpen() && !named) {
                // Taken for a leftover before it was locked: made again.
                fd_.reset();
                continue;
            }
        } else {
            while (::flock(fd_.get(), LOCK_EX) != 0 && errno == EINTR) {
            }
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

// Empties the open folder of a run, then removes it by its name; false when it could not.
bool removeFolder(int parent, const std::string& name, int fd)
{
    DIR* folder = ::fdopendir(fd);
    if (folder == nullptr) {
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

UniqueFd openFolderIn(int parent, const std::string& name)
{
    return UniqueFd(retried([&] {
        return ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }));
}

constexpr std::string_view kLockSuffix = ".lock";

// Removes the hidden folder of another run, which its locks show gone: a live run holds them as
// long as it writes there, whatever its process is called where this one runs (another PID
// namespace, another machine). The folder's own lock holds on this machine; the lock file's
// beside it, `.DIR.bidloom-PID.lock`, on a shared folder too where the file system keeps locks
// of files but not of folders (NFS). Where no lock can be taken at all, nothing is removed. The
// locks are held while the folder is emptied, and the lock file goes last. True when a folder
// was removed.
bool removeLeftover(int parent, const std::string& name)
{
    const std::string lockName = name + std::string(kLockSuffix);
    const UniqueFd lock(::openat(parent, lockName.c_str(),
                                 O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat info = {};
    if (lock.isOpen() ? ::fstat(lock.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
                            ::flock(lock.get(), LOCK_EX | LOCK_NB) != 0
                      : errno != ENOENT)
        return false;
    UniqueFd fd = openFolderIn(parent, name);
    bool removed = false;
    if (fd.isOpen()) {
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
            return false;
        removed = removeFolder(parent, name, fd.release());
        if (!removed)
            return false;
    } else if (errno != ENOENT) {
        return false;
    }
    if (lock.isOpen())
        ::unlinkat(parent, lockName.c_str(), 0);
    return removed;
}

// The names in the open folder.
std::vector<std::string> namesIn(int fd)
{
    std::vector<std::string> names;
    const int own = ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* folder = own >= 0 ? ::fdopendir(own) : nullptr;
    if (folder == nullptr) {
        if (own >= 0)
            ::close(own);
        return names;
    }
    while (const dirent* entry = ::readdir(folder)) {
        const std::string_view file = entry->d_name;
        if (file != "." && file != "..")
            names.emplace_back(file);
    }
    ::closedir(folder);
    return names;
}

// Makes the folder name in parent and moves every file of the open folder from into it; 0, or
// -1 with errno, when every file moved is moved back and the folder made is removed.
int moveFilesInto(int parent, int from, const std::string& name)
{
    if (::mkdirat(parent, name.c_str(), 0777) != 0)
        return -1;
    const UniqueFd to = openFolderIn(parent, name);
    const std::vector<std::string> names = namesIn(from);
    std::size_t moved = 0;
    if (to.isOpen()) {
        while (moved < names.size() &&
               ::renameat(from, names[moved].c_str(), to.get(), names[moved].c_str()) == 0)
            ++moved;
    }
    if (to.isOpen() && moved == names.size() && ::fsync(to.get()) == 0)
        return 0;
    const int error = errno;
    for (std::size_t i = 0; i < moved && to.isOpen(); ++i)
        ::renameat(to.get(), names[i].c_str(), from, names[i].c_str());
    ::unlinkat(parent, name.c_str(), AT_REMOVEDIR);
    errno = error == EEXIST || error == ENOTEMPTY ? EIO : error;
    return -1;
}

// Whether the files in the open folder number at least count.
bool holdsFiles(int fd, std::size_t count)
{
    const int own = ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* folder = own >= 0 ? ::fdopendir(own) : nullptr;
    if (folder == nullptr) {
        if (own >= 0)
            ::close(own);
        return false;
    }
    std::size_t found = 0;
    while (found < count) {
        const dirent* entry = ::readdir(folder);
        if (entry == nullptr)
            break;
        const std::string_view file = entry->d_name;
        if (file != "." && file != "..")
            ++found;
    }
    ::closedir(folder);
    return found >= count;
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
            std::vector<std::string> leftovers; // by the hidden folder's name
            while (const dirent* entry = ::readdir(entries)) {
                std::string_view found = entry->d_name;
                if (found.ends_with(kLockSuffix))
                    found.remove_suffix(kLockSuffix.size());
                const auto process = stagingProcess(found, name_);
                if (process && *process != ::getpid() && ::kill(*process, 0) != 0 &&
                    errno == ESRCH &&
                    std::find(leftovers.begin(), leftovers.end(), found) == leftovers.end())
                    leftovers.emplace_back(found);
            }
            ::closedir(entries);
            for (const std::string& leftover : leftovers) {
                if (removeLeftover(parent_.get(), leftover))
                    removed_.push_back(parentPath_.empty()  ? leftover
                                       : parentPath_ == "/" ? "/" + leftover
                                                            : parentPath_ + '/' + leftover);
            }
        } else {
            ::close(fd);
        }
    }

    const std::string staging = stagingName(name_, ::getpid());
    const std::string lockName = staging + std::string(kLockSuffix);
    for (int attempt = 0; attempt < 10 && !lock_.isOpen(); ++attempt) {
        UniqueFd lock(retried([&] {
            return ::openat(parent_.get(), lockName.c_str(),
                            O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        }));
        if (!lock.isOpen())
            return;
        if (lockedUnder(lock.get(), parent_.get(), lockName))
            lock_ = std::move(lock);
    }
    const std::string stagingPath = parentPath + '/' + staging;
    for (int attempt = 0; attempt < 10 && lock_.isOpen(); ++attempt) {
        if (::mkdirat(parent_.get(), staging.c_str(), 0700) != 0)
            return;
        auto folder = std::make_unique<OutputFolder>(stagingPath);
        if (!folder->isOpen())
            return;
        // Locked for as long as the run writes there. A run that took the folder for a leftover
        // between its making and the lock has removed it by the time the lock is had: then it is
        // made again. A file system without locks leaves it unlocked, and no run removes it.
        while (::flock(folder->fd(), LOCK_EX) != 0 && errno == EINTR) {
        }
        struct stat made = {};
        struct stat named = {};
        if (::fstat(folder->fd(), &made) == 0 &&
            ::fstatat(parent_.get(), staging.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            made.st_dev == named.st_dev && made.st_ino == named.st_ino) {
            staging_ = staging;
            folder_ = std::move(folder);
            folder_->placing_ = OutputFolder::Placing::Directly;
            return;
        }
    }
}

StagedFolder::~StagedFolder()
{
    removeStaging();
}

void StagedFolder::removeStaging()
{
    // Through a descriptor of its own, unlocked: this run holds the lock.
    if (!staging_.empty()) {
        if (UniqueFd fd = openFolderIn(parent_.get(), staging_); fd.isOpen())
            removeFolder(parent_.get(), staging_, fd.release());
    }
    staging_.clear();
    // The lock file last, once the hidden folder is gone.
    if (lock_.isOpen()) {
        const std::string lockName = stagingName(name_, ::getpid()) + std::string(kLockSuffix);
        ::unlinkat(parent_.get(), lockName.c_str(), 0);
        lock_.reset();
    }
}

Outcome StagedFolder::putInPlace(std::size_t files)
{
    if (!isOpen() || staging_.empty())
        return Outcome(OutputResult::PlaceFailed);
    // Made as mkdir makes a folder, now that it is whole. A file system that keeps no modes (FAT
    // through FUSE answers ENOSYS) leaves the folder as it made it: no reason to lose the ads.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    [[maybe_unused]] const int modeSet = ::fchmod(folder_->fd(), 0777 & ~mask);
    // Every file the run placed is still there, or the folder does not take the name.
    const bool ok = holdsFiles(folder_->fd(), files);
    OutputResult result = OutputResult::PlaceFailed;
    if (ok) {
        const int parent = parent_.get();
        int renamed =
            ::renameat2(parent, staging_.c_str(), parent, name_.c_str(), RENAME_NOREPLACE);
        const bool byFiles = renamed != 0 && (errno == EINVAL || errno == ENOSYS);
        if (byFiles) {
            // No rename that refuses to replace here (FAT through FUSE, whose rename of a folder
            // also loses what is in it): the folder is made under the name, which refuses to
            // replace, and the files are moved into it one by one.
            renamed = moveFilesInto(parent, folder_->fd(), name_);
        }
        if (renamed == 0) {
            if (byFiles)
                ::unlinkat(parent, staging_.c_str(), AT_REMOVEDIR);
            staging_.clear();
            result = ::fsync(parent) == 0 ? OutputResult::Written : OutputResult::PlaceFailed;
        } else if (errno == EEXIST || errno == ENOTEMPTY) {
            result = OutputResult::CannotCreate;
        }
    }
    removeStaging();
    return Outcome(result);
}
