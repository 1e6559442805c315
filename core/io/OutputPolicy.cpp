#include "core/io/FileStreams.h"
#include "core/io/FileTags.h"
#include "core/io/OutputFile.h"
#include "core/io/OutputSystem.h"
#include "core/io/OutputTarget.h"

#include <algorithm>
#include <chrono>
#include <unistd.h>
#include <utility>

// The output policy, written once over the few calls of each system (OutputSystem.h).

namespace {

// The spelling with the case of every ASCII letter turned.
std::string otherCase(std::string_view name)
{
    std::string turned(name);
    for (char& c : turned) {
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
        else if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return turned;
}

// A name as FAT compares it (through FUSE, which takes ASCII names only).
std::string folded(std::string_view name)
{
    std::string upper(name);
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; });
    return upper;
}

// A name as a key of FileTags: two hashes of 64 bits, which two names share about once in 2^128.
FileId nameKey(std::string_view name)
{
    std::uint64_t fnv = 0xCBF29CE484222325u; // FNV-1a
    for (const char c : name) {
        fnv ^= std::uint8_t(c);
        fnv *= 0x100000001B3u;
    }
    return {fnv, std::uint64_t(std::hash<std::string_view>{}(name))};
}

} // namespace

std::optional<Outcome> RefusalOf(const OutputTarget& target, const OutputFolder& folder,
                                 const std::string& name, const OutputPolicy& policy,
                                 DeviceRule devices)
{
    using Kind = OutputTarget::Kind;
    if (target.kind == Kind::Missing)
        return std::nullopt;
    if (policy.written != nullptr) {
        if (const auto tag = policy.written->find(target.id, name)) {
            Outcome written(OutputResult::WrittenAlready);
            written.writtenAs = *tag;
            return written;
        }
    }
    if (target.kind == Kind::Regular && policy.inputs != nullptr) {
        if (const auto what = policy.inputs->find(target.id)) {
            Outcome input(OutputResult::IsInput);
            input.input = *what;
            return input;
        }
    }
    switch (target.kind) {
    case Kind::Missing:
        break;
    case Kind::Folder:
        return Outcome{OutputResult::CannotCreate};
    case Kind::Link:
        if (devices == DeviceRule::Refuse)
            return Outcome{OutputResult::Link};
        break;
    case Kind::Other:
        if (devices == DeviceRule::Refuse)
            return Outcome{OutputResult::NotRegular};
        break;
    case Kind::Regular:
        if (!MayReplace(folder, name, target))
            return Outcome{OutputResult::CannotCreate};
        break;
    }
    return std::nullopt;
}

bool IsValidName(const std::string& name)
{
    return !name.empty() && name != "." && name != "..";
}

void OutputInputs::add(const std::string& path, std::string_view what)
{
    if (const auto id = FileIdOf(path))
        files_.emplace_back(*id, what);
}

std::optional<std::string_view> OutputInputs::find(FileId id) const
{
    for (const auto& [input, what] : files_) {
        if (input == id)
            return what;
    }
    return std::nullopt;
}

WrittenFiles::WrittenFiles()
    : byFile_(std::make_unique<FileTags>()), byName_(std::make_unique<FileTags>())
{}

WrittenFiles::~WrittenFiles() = default;

bool WrittenFiles::needsFileNumber(const OutputFolder& folder) const
{
    // Where no one else writes, a name is taken only by the run's own file of that name, or,
    // where the spellings of a name are one file with a number each, of that folded name.
    return folder.placing_ != OutputFolder::Placing::Directly ||
           (folding_ != Folding::Apart && folding_ != Folding::HiddenByFile);
}

void WrittenFiles::add(const OutputFolder& folder, std::string_view name, const Outcome& placed,
                       std::size_t tag)
{
    if (needsFileNumber(folder))
        byFile_->add(placed.id, tag);
    else if (folding_ == Folding::Apart)
        byName_->add(nameKey(name), tag);
    if (folding_ == Folding::Unknown) {
        // Asked once, of a name that has letters: does its other spelling reach a file too, and
        // is that file this one by its number? In a folder that only this run writes to, no
        // other spelling stands there unless it is this file's.
        const std::string other = otherCase(name);
        if (other != name) {
            const OutputTarget target = LookAt(folder, other);
            const bool missing = target.kind == OutputTarget::Kind::Missing;
            folding_ = missing && folder.placing_ == OutputFolder::Placing::Directly
                           ? Folding::Apart
                       : missing || target.id == placed.id ? Folding::ShownByFile
                                                           : Folding::HiddenByFile;
        }
    }
    if (folding_ == Folding::ShownByFile || folding_ == Folding::Apart)
        byFoldedName_.clear();
    else
        byFoldedName_.emplace(folded(name), tag);
}

std::optional<std::size_t> WrittenFiles::find(FileId id, std::string_view name) const
{
    if (const auto written = byFile_->find(id))
        return written;
    if (byName_->size() != 0) {
        if (const auto written = byName_->find(nameKey(name)))
            return written;
    }
    if (!byFoldedName_.empty()) {
        if (const auto written = byFoldedName_.find(folded(name)); written != byFoldedName_.end())
            return written->second;
    }
    return std::nullopt;
}

PendingFile::PendingFile(PendingFile&& other) noexcept
    : folder_(other.folder_), fd_(std::move(other.fd_)),
      temporary_(std::exchange(other.temporary_, {})), named_(std::exchange(other.named_, {})),
      failed_(other.failed_), id_(other.id_)
{}

PendingFile::~PendingFile()
{
    discard();
}

bool PendingFile::write(std::string_view bytes)
{
    failed_ = failed_ || !fd_.isOpen() || !WriteAll(fd_.get(), bytes);
    return !failed_;
}

NamedOutput::NamedOutput(const std::string& path, const OutputPolicy& policy) : policy_(policy)
{
    auto [folderPath, name] = SplitPath(path);
    name_ = std::move(name);
    folder_ = std::make_unique<OutputFolder>(folderPath);
    if (!folder_->isOpen() || !IsValidName(name_)) {
        refusal_ = Outcome{OutputResult::CannotCreate};
        return;
    }
    const OutputTarget target = LookAt(*folder_, name_);
    // Not the run's own files: a named output is the only one.
    OutputPolicy looked = policy_;
    looked.written = nullptr;
    if ((refusal_ = RefusalOf(target, *folder_, name_, looked, policy_.devices)))
        return;
    if (target.kind == OutputTarget::Kind::Link || target.kind == OutputTarget::Kind::Other) {
        refusal_ = openDevice(target.kind == OutputTarget::Kind::Link);
        return;
    }
    pending_.emplace(*folder_, name_);
    if (!pending_->began())
        refusal_ = Outcome{OutputResult::CannotCreate};
}

bool NamedOutput::write(std::string_view bytes)
{
    if (pending_)
        return pending_->write(bytes);
    deviceFailed_ = deviceFailed_ || !device_.isOpen() || !WriteAll(device_.get(), bytes);
    return !deviceFailed_;
}

Outcome NamedOutput::finish() &&
{
    if (refusal_)
        return *refusal_;
    if (pending_)
        return std::move(*pending_).place(name_, policy_);
    const bool closed = ::close(device_.release()) == 0;
    return Outcome(deviceFailed_ || !closed ? OutputResult::PlaceFailed : OutputResult::Written);
}

namespace {

constexpr std::string_view kTemporaryPrefix = ".bidloom-";
constexpr std::string_view kTemporarySuffix = ".tmp";
constexpr std::string_view kStagingMark = ".bidloom-";
constexpr std::string_view kLockSuffix = ".lock";
constexpr std::size_t kMostProcessDigits = 10;
constexpr std::chrono::milliseconds kBackgroundSyncInterval{500};

std::optional<std::uint64_t> processNumber(std::string_view digits)
{
    if (digits.empty() || digits.size() > kMostProcessDigits)
        return std::nullopt;
    std::uint64_t process = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        process = process * 10 + std::uint64_t(c - '0');
    }
    return process;
}

// Another run's process, which has ended.
bool isGone(std::uint64_t process)
{
    return process != os::currentProcess() && os::processIsGone(process);
}

// The process a temporary file is named for (".bidloom-PID-N.tmp"), when the name is one.
std::optional<std::uint64_t> temporaryProcess(std::string_view entry)
{
    if (!entry.starts_with(kTemporaryPrefix) || !entry.ends_with(kTemporarySuffix))
        return std::nullopt;
    entry = entry.substr(kTemporaryPrefix.size(),
                         entry.size() - kTemporaryPrefix.size() - kTemporarySuffix.size());
    const std::size_t dash = entry.find('-');
    if (dash == std::string_view::npos || !processNumber(entry.substr(dash + 1)))
        return std::nullopt;
    return processNumber(entry.substr(0, dash));
}

// Locks the file or folder just made under the name; false when the name no longer leads to it.
bool lockedUnder(int fd, const OutputFolder& folder, const std::string& name)
{
    os::lock(fd);
    return os::leadsTo(folder, name, fd);
}

// Removes the temporary files that runs killed while writing left in the folder (on a file
// system without anonymous files every pending file has a name; on Windows a killed run's go
// with it).
void removeLeftoverTemporaries(const OutputFolder& folder)
{
    std::vector<std::string> leftovers;
    os::forEachName(folder, [&leftovers](const std::string& entry) {
        if (const auto process = temporaryProcess(entry); process && isGone(*process))
            leftovers.push_back(entry);
        return true;
    });
    for (const std::string& leftover : leftovers) {
        // Only a regular file, and only while no writer holds its lock; the lock is held while
        // the name is taken away, and the name must still lead to the file locked.
        const os::Opened file = os::openLeftover(folder, leftover, os::Leftover::File);
        if (file.fd.isOpen() && os::tryLock(file.fd.get()) &&
            os::leadsTo(folder, leftover, file.fd.get()))
            os::removeFile(folder, leftover);
    }
}

} // namespace

PendingFile::PendingFile(OutputFolder& folder, const std::string& name)
    // Without a name until it is complete, so that nothing is left behind should the program
    // die while writing; file systems without anonymous files (FAT, Windows) get a named one at
    // once.
    : folder_(&folder)
{
    if (folder.placing_ == OutputFolder::Placing::Directly) {
        os::NewFile file = os::createExclusive(folder, name, os::FileUse::Named);
        if (file.fd.isOpen()) {
            fd_ = std::move(file.fd);
            named_ = name;
            return;
        }
    }
    fd_ = os::createAnonymous(folder);
    if (!fd_.isOpen() && folder.isOpen())
        nameTemporary();
}

Outcome PendingFile::place(const std::string& name, const OutputPolicy& policy) &&
{
    Outcome outcome(OutputResult::PlaceFailed);
    // The file's number only for a run that tells the files it wrote apart by their numbers: a
    // call less an ad.
    std::optional<FileId> id;
    const bool ready = fd_.isOpen() && !failed_ &&
                       (policy.durability == Durability::Later || os::syncFile(fd_.get())) &&
                       (policy.written == nullptr || !policy.written->needsFileNumber(*folder_) ||
                        (id = os::idOf(fd_.get())));
    if (id)
        id_ = *id;
    if (!named_.empty()) {
        // Under its name already, in a folder that no one else sees.
        const bool placed = ready && named_ == name && closeFile();
        if (!placed) {
            fd_.reset();
            os::removeFile(*folder_, named_);
        }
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
    if (temporary_.empty()) {
        switch (os::linkAnonymous(fd_.get(), *folder_, name)) {
        case os::Rename::Done:
            break;
        case os::Rename::Exists:
            return Free::Taken;
        case os::Rename::Unsupported:
        case os::Rename::Failed:
            return Free::Failed;
        }
        if (closeFile())
            return Free::Placed;
        os::removeFile(*folder_, name); // the name was free: it is again
        return Free::Failed;
    }
    const bool byHandle = os::renamesOpenFiles();
    if (!byHandle && !closeFile())
        return Free::Failed;
    if (folder_->placing_ == OutputFolder::Placing::ByReplacing)
        return Free::Unsupported;
    switch (os::renameTemporary(*folder_, fd_.get(), temporary_, name, false)) {
    case os::Rename::Done:
        temporary_.clear();
        return !byHandle || closeFile() ? Free::Placed : Free::Failed;
    case os::Rename::Exists:
        return Free::Taken;
    case os::Rename::Unsupported:
        folder_->placing_ = OutputFolder::Placing::ByReplacing;
        return Free::Unsupported;
    case os::Rename::Failed:
        break;
    }
    return Free::Failed;
}

Outcome PendingFile::replace(const std::string& name, mode_t mode)
{
    if (temporary_.empty() && !nameTemporary())
        return Outcome(OutputResult::PlaceFailed);
    // The umask applies only to new files: a replaced file keeps the permissions it had, where
    // the file system keeps permissions at all (FAT through FUSE has none to set).
    if (mode != 0)
        os::keepMode(*folder_, temporary_, mode);
    const bool byHandle = os::renamesOpenFiles();
    if ((!byHandle && !closeFile()) ||
        os::renameTemporary(*folder_, fd_.get(), temporary_, name, true) != os::Rename::Done)
        return Outcome(OutputResult::PlaceFailed);
    temporary_.clear();
    if (byHandle && !closeFile())
        return Outcome(OutputResult::PlaceFailed);
    return Outcome(OutputResult::Written, id_);
}

// Gives the file a temporary name in the folder, creating it when it is not open yet. The file
// is locked while it is written, so that the temporary files of a run killed meanwhile can be
// told from those of runs that live (removeLeftoverTemporaries).
bool PendingFile::nameTemporary()
{
    static unsigned counter = 0;
    if (!folder_->temporariesSwept_ && os::killedRunsLeaveTemporaries()) {
        folder_->temporariesSwept_ = true;
        removeLeftoverTemporaries(*folder_);
    }
    const std::string prefix =
        std::string(kTemporaryPrefix) + std::to_string(os::currentProcess()) + '-';
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = prefix + std::to_string(counter++) + std::string(kTemporarySuffix);
        if (!fd_.isOpen()) {
            os::NewFile file = os::createExclusive(*folder_, candidate, os::FileUse::Temporary);
            if (file.made == os::Made::Exists)
                continue;
            if (!file.fd.isOpen())
                return false;
            // Taken for a leftover before it was locked: made again.
            if (!lockedUnder(file.fd.get(), *folder_, candidate))
                continue;
            fd_ = std::move(file.fd);
        } else {
            os::lock(fd_.get());
            const os::Rename linked = os::linkAnonymous(fd_.get(), *folder_, candidate);
            if (linked == os::Rename::Exists)
                continue;
            if (linked != os::Rename::Done)
                return false;
        }
        temporary_ = std::move(candidate);
        return true;
    }
    return false;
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
    // A temporary file marked for deletion (Windows) goes as it is closed.
    fd_.reset();
    if (!named_.empty())
        os::removeFile(*folder_, named_);
    named_.clear();
    if (!temporary_.empty())
        os::removeFile(*folder_, temporary_);
    temporary_.clear();
}

BackgroundSync::BackgroundSync(const OutputFolder& folder)
    // A descriptor of its own: a write error reported to this one's syncs is still reported to
    // the folder's own sync at the end.
    : fd_(os::openFileSystem(folder))
{
    if (!fd_.isOpen())
        return;
    thread_ = std::jthread([this](const std::stop_token& stop) {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait_for(lock, stop, kBackgroundSyncInterval, [] { return false; });
            if (stop.stop_requested())
                return;
            os::syncFileSystem(fd_.get());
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

// The hidden folder in which a run of this process makes the folder name.
std::string stagingName(const std::string& name, std::uint64_t process)
{
    return "." + name + std::string(kStagingMark) + std::to_string(process);
}

// The process a hidden folder of a run is named for, when the name is one.
std::optional<std::uint64_t> stagingProcess(std::string_view entry, const std::string& name)
{
    const std::string prefix = "." + name + std::string(kStagingMark);
    if (!entry.starts_with(prefix))
        return std::nullopt;
    return processNumber(entry.substr(prefix.size()));
}

// Whether the files in the folder number at least count.
bool holdsFiles(const OutputFolder& folder, std::size_t count)
{
    std::size_t found = 0;
    if (count != 0) {
        os::forEachName(folder, [&found, count](const std::string&) { return ++found < count; });
    }
    return found >= count;
}

// Makes the folder name in parent and moves every file of the folder from into it; Done, or,
// with every file moved back and the folder made removed, Failed (Exists when the name is
// taken).
os::Rename moveFilesInto(const OutputFolder& parent, const OutputFolder& from,
                         const std::string& name)
{
    switch (os::makeFolder(parent, name, os::FolderUse::Shown)) {
    case os::Made::Created:
        break;
    case os::Made::Exists:
        return os::Rename::Exists;
    case os::Made::Failed:
        return os::Rename::Failed;
    }
    const OutputFolder to(parent, name);
    std::vector<std::string> names;
    os::forEachName(from, [&names](const std::string& file) {
        names.push_back(file);
        return true;
    });
    std::size_t moved = 0;
    if (to.isOpen()) {
        while (moved < names.size() && os::moveFile(from, names[moved], to))
            ++moved;
    }
    if (to.isOpen() && moved == names.size() && os::syncFolder(to))
        return os::Rename::Done;
    for (std::size_t i = 0; i < moved && to.isOpen(); ++i)
        os::moveFile(to, names[i], from);
    os::removeEmptyFolder(parent, name);
    return os::Rename::Failed;
}

// The path of a name in the folder, as the user named the folder.
std::string pathIn(const std::string& folder, const std::string& name)
{
    return folder.empty() ? name : folder == "/" ? "/" + name : folder + '/' + name;
}

} // namespace

StagedFolder::StagedFolder(const std::string& path)
{
    std::string trimmed = path;
    while (trimmed.size() > 1 && os::isSeparator(trimmed.back()))
        trimmed.pop_back();
    auto [parentPath, name] = SplitPath(trimmed);
    const bool fromHere = trimmed.size() > 1 && trimmed[0] == '.' && os::isSeparator(trimmed[1]);
    parentPath_ = parentPath == "." && !fromHere ? std::string() : parentPath;
    name_ = std::move(name);
    parent_ = std::make_unique<OutputFolder>(parentPath);
    if (!parent_->isOpen() || !IsValidName(name_))
        return;
    removeLeftovers();

    const std::string staging = stagingName(name_, os::currentProcess());
    if (os::locksFoldersByFile()) {
        const std::string lockName = staging + std::string(kLockSuffix);
        for (int attempt = 0; attempt < 10 && !lock_.isOpen(); ++attempt) {
            UniqueFd lock = os::openLockFile(*parent_, lockName);
            if (!lock.isOpen())
                return;
            if (lockedUnder(lock.get(), *parent_, lockName))
                lock_ = std::move(lock);
        }
        if (!lock_.isOpen())
            return;
    }
    for (int attempt = 0; attempt < 10; ++attempt) {
        if (os::makeFolder(*parent_, staging, os::FolderUse::Hidden) != os::Made::Created)
            return;
        auto folder = std::make_unique<OutputFolder>(*parent_, staging);
        if (!folder->isOpen()) {
            os::removeEmptyFolder(*parent_, staging);
            return;
        }
        // Locked for as long as the run writes there. A run that took the folder for a leftover
        // between its making and the lock has removed it by the time the lock is had: then it is
        // made again. A file system without locks leaves it unlocked, and no run removes it.
        if (lockedUnder(folder->fd(), *parent_, staging)) {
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

// What runs killed before their end left here, once their process is gone.
void StagedFolder::removeLeftovers()
{
    std::vector<std::string> leftovers; // by the hidden folder's name
    os::forEachName(*parent_, [this, &leftovers](const std::string& entry) {
        std::string_view found = entry;
        if (os::locksFoldersByFile() && found.ends_with(kLockSuffix))
            found.remove_suffix(kLockSuffix.size());
        if (const auto process = stagingProcess(found, name_);
            process && isGone(*process) &&
            std::find(leftovers.begin(), leftovers.end(), found) == leftovers.end())
            leftovers.emplace_back(found);
        return true;
    });
    for (const std::string& leftover : leftovers) {
        if (removeLeftover(leftover))
            removed_.push_back(pathIn(parentPath_, leftover));
    }
}

// Removes the hidden folder of another run, which its locks show gone: a live run holds them as
// long as it writes there, whatever its process is called where this one runs (another PID
// namespace, another machine). The folder's own lock holds on this machine; the lock file's
// beside it, `.DIR.bidloom-PID.lock`, on a shared folder too where the file system keeps locks
// of files but not of folders (NFS). Where no lock can be taken at all, nothing is removed. The
// locks are held while the folder is emptied, and the lock file goes last. True when a folder
// was removed.
bool StagedFolder::removeLeftover(const std::string& staging)
{
    const std::string lockName = staging + std::string(kLockSuffix);
    const os::Opened lock = os::locksFoldersByFile()
                                ? os::openLeftover(*parent_, lockName, os::Leftover::File)
                                : os::Opened{UniqueFd(), true};
    if (lock.fd.isOpen() ? !os::tryLock(lock.fd.get()) : !lock.missing)
        return false;
    os::Opened folder = os::openLeftover(*parent_, staging, os::Leftover::Folder);
    bool removed = false;
    if (folder.fd.isOpen()) {
        if (!os::tryLock(folder.fd.get()))
            return false;
        removed = os::removeFolder(*parent_, staging, std::move(folder.fd));
        if (!removed)
            return false;
    } else if (!folder.missing) {
        return false;
    }
    if (lock.fd.isOpen())
        os::removeFile(*parent_, lockName);
    return removed;
}

void StagedFolder::removeStaging()
{
    if (!staging_.empty()) {
        // The folder's own descriptor is a lock, which on Windows would keep the folder; the
        // lock file, where there is one, stays held until the folder is gone.
        if (folder_)
            folder_->fd_.reset();
        if (os::Opened folder = os::openLeftover(*parent_, staging_, os::Leftover::Folder);
            folder.fd.isOpen())
            os::removeFolder(*parent_, staging_, std::move(folder.fd));
    }
    staging_.clear();
    // The lock file last, once the hidden folder is gone.
    if (lock_.isOpen()) {
        os::removeFile(*parent_,
                       stagingName(name_, os::currentProcess()) + std::string(kLockSuffix));
        lock_.reset();
    }
}

Outcome StagedFolder::putInPlace(std::size_t files)
{
    if (!isOpen() || staging_.empty())
        return Outcome(OutputResult::PlaceFailed);
    OutputResult result = OutputResult::PlaceFailed;
    // Every file the run placed is still there, or the folder does not take the name. Shown as
    // a folder that mkdir made, now that it is whole.
    if (holdsFiles(*folder_, files) && os::showFolder(*folder_)) {
        os::Rename renamed = os::renameFolder(*parent_, staging_, name_, folder_->fd_);
        const bool byFiles = renamed == os::Rename::Unsupported;
        if (byFiles) {
            // No rename that refuses to replace here (FAT through FUSE, whose rename of a folder
            // also loses what is in it): the folder is made under the name, which refuses to
            // replace, and the files are moved into it one by one.
            renamed = moveFilesInto(*parent_, *folder_, name_);
        }
        if (renamed == os::Rename::Done) {
            if (byFiles)
                os::removeEmptyFolder(*parent_, staging_);
            staging_.clear();
            result = os::syncFolder(*parent_) ? OutputResult::Written : OutputResult::PlaceFailed;
        } else if (renamed == os::Rename::Exists) {
            result = OutputResult::CannotCreate;
        }
    }
    removeStaging();
    return Outcome(result);
}
