#pragma once

// Every file the program writes follows one policy (Save Ad, generate -o, batch):
// - Whole or nothing: the bytes go into a file that has no name in the folder yet (or a hidden
//   temporary one), which takes its name only once every byte is in it; a failure leaves the
//   name as it was and nothing behind.
// - Never through a symbolic link, never over a folder, a device or a file without any write
//   permission bit.
// - Never over an input (the template, the ad file, the CSV file, by whichever name they are
//   reached) nor over a file that the same run wrote already.
// - A device or a pipe that the user named (generate -o /dev/stdout) is written directly, where
//   the policy allows it.
// out.htm alone is rewritten in place, under its lock: see RewriteInPlace.

#include "core/ByteStream.h"
#include "core/io/FileSystem.h"
#include "core/io/UniqueFd.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <thread>
#include <unordered_map>
#include <vector>

class FileTags;
struct OutputTarget;

// A file as the file system knows it, by whichever name it is reached.
struct FileId
{
    std::uint64_t device = 0; // the volume's serial number on Windows
    std::uint64_t inode = 0;  // the file's index on Windows
    friend bool operator==(const FileId&, const FileId&) = default;
};

struct FileIdHash
{
    std::size_t operator()(const FileId& id) const noexcept
    {
        return std::size_t(id.inode) * 31 + std::size_t(id.device);
    }
};

// The file a path leads to, links followed; nothing when there is none.
std::optional<FileId> FileIdOf(const std::string& path);

// What came of an output.
enum class OutputResult {
    Written,
    CannotCreate,   // no folder, no permission, a folder under the name, no file could be made
    Link,           // the name is a symbolic link
    NotRegular,     // a device, a pipe or a socket, where only files may be written
    IsInput,        // the name reaches one of the inputs
    WrittenAlready, // the name reaches a file that this run wrote
    Unwritten,      // not every byte reached the file, so nothing was put in place
    PlaceFailed,    // every byte was written, but the disk or the folder did not take the file
};

struct Outcome
{
    explicit Outcome(OutputResult result, FileId id = {}) : result(result), id(id) {}

    OutputResult result;
    FileId id;                 // of Written, to a policy with written files: the file placed
    std::string_view input;    // of IsInput: what the file is, such as "the template"
    std::size_t writtenAs = 0; // of WrittenAlready: the tag it was written with
};

// The inputs of a command, which no output replaces.
class OutputInputs
{
public:
    // what names the input in messages ("the template") and must outlive this. A path that
    // leads to nothing is left out.
    void add(const std::string& path, std::string_view what);
    std::optional<std::string_view> find(FileId id) const;

private:
    std::vector<std::pair<FileId, std::string_view>> files_;
};

// The folder that outputs go into, held open, so that every name is resolved within it.
class OutputFolder
{
public:
    explicit OutputFolder(const std::string& path);
    // The folder under the name in parent, never reached through a link; on Windows its handle
    // keeps it from being removed or moved while it is open.
    OutputFolder(const OutputFolder& parent, const std::string& name);
    OutputFolder(const OutputFolder&) = delete;
    OutputFolder& operator=(const OutputFolder&) = delete;

    bool isOpen() const { return fd_.isOpen(); }
    int fd() const { return fd_.get(); }
    const std::string& path() const { return path_; }
    // Everything written into the folder's file system is on disk; false when it could not be.
    bool sync() const;

private:
    friend class PendingFile;
    friend class StagedFolder;
    friend class WrittenFiles;
    // ByReplacing: the folder's file system can give a file a name only by replacing what
    // stands under it, having neither anonymous files, nor a rename that refuses to replace,
    // nor links (FAT through FUSE); known once a free name has been given. Directly: the folder
    // is seen by no one but this program until it is put in place whole (StagedFolder), so a
    // file is written under its name at once.
    enum class Placing { Unknown, ByReplacing, Directly };
    friend class NamedOutput;
    friend OutputTarget LookAt(const OutputFolder& folder, const std::string& name);

    UniqueFd fd_;
    std::string path_; // as opened; Windows names every file by its whole path
    Placing placing_ = Placing::Unknown;
    // The temporary files that killed runs left here are removed once, when the first pending
    // file of this run needs a name (where anonymous files exist, only a kill between naming a
    // file and placing it leaves one).
    bool temporariesSwept_ = false;
};

// A folder that does not exist yet, made whole: its files are written into a hidden sibling
// folder (mode 0700, named for the process), which takes the folder's name with one rename that
// never replaces, once every file is in it and on disk. A run killed leaves only the hidden
// folder, which the next run into the same place removes once its process is gone. The run
// holds a lock on its hidden folder (and, on POSIX, on a lock file beside it) while it lives: a
// process gone by its number may be one of another PID namespace or machine, so a hidden folder
// whose lock is held, or where no lock can be taken, is never removed.
class StagedFolder
{
public:
    // path names the folder to make; its parent exists.
    explicit StagedFolder(const std::string& path);
    ~StagedFolder();
    StagedFolder(const StagedFolder&) = delete;
    StagedFolder& operator=(const StagedFolder&) = delete;

    bool isOpen() const { return folder_ && folder_->isOpen(); }
    OutputFolder& folder() { return *folder_; }
    // The hidden folders of runs that ended before their time, removed, as paths.
    const std::vector<std::string>& removedLeftovers() const { return removed_; }

    // Gives the folder its name, once the caller has synced its files, the files it placed there
    // (PlaceFailed when fewer are there now); the folder is spent. Written, CannotCreate (the
    // name is taken now) or PlaceFailed; on failure the hidden folder is removed. A folder never
    // put in place is removed when this ends.
    Outcome putInPlace(std::size_t files);

private:
    void removeLeftovers();
    bool removeLeftover(const std::string& staging);
    void removeStaging();

    std::unique_ptr<OutputFolder> parent_;
    UniqueFd lock_; // the lock file beside the hidden folder, held while the run lives
    std::string parentPath_;
    std::string name_;
    std::string staging_; // the hidden folder's name in the parent; empty once placed
    std::unique_ptr<OutputFolder> folder_;
    std::vector<std::string> removed_;
};

// The files a run has written into one folder, each with the caller's tag, so that no later
// output of the run replaces one: told apart by the file each name reaches, and, in a folder
// whose names are compared without regard to case but that gives every spelling a file number
// of its own (FAT through FUSE), by the name as such a folder folds it. In a folder that only
// this run writes to (a StagedFolder's) and that keeps every spelling of a name apart, a name
// is taken only by the file the run wrote under that very name: there the files are told apart
// by their names alone, and place() asks no file for its number.
class WrittenFiles
{
public:
    WrittenFiles();
    ~WrittenFiles();
    WrittenFiles(const WrittenFiles&) = delete;
    WrittenFiles& operator=(const WrittenFiles&) = delete;

    // Whether the next file placed in the folder is told apart by its number (Outcome::id).
    bool needsFileNumber(const OutputFolder& folder) const;
    // The file that place() put under name in the folder, with what came of it; added before
    // the next file is placed there.
    void add(const OutputFolder& folder, std::string_view name, const Outcome& placed,
             std::size_t tag);
    std::optional<std::size_t> find(FileId id, std::string_view name) const;

private:
    // Whether two spellings of one name reach files of one number where they are one file; in
    // a folder that no one else writes to, Apart: they are never one file.
    enum class Folding { Unknown, Apart, ShownByFile, HiddenByFile };

    std::unique_ptr<FileTags> byFile_;
    std::unique_ptr<FileTags> byName_; // where the names alone tell the files apart
    std::unordered_map<std::string, std::size_t> byFoldedName_; // while Folding may be hidden
    Folding folding_ = Folding::Unknown;
};

enum class DeviceRule { WriteDirectly, Refuse };
// OnDisk: the bytes are on the disk before the file takes its name. Later: the caller syncs the
// folder's file system once for many files.
enum class Durability { OnDisk, Later };

struct OutputPolicy
{
    DeviceRule devices = DeviceRule::Refuse;
    Durability durability = Durability::OnDisk;
    const OutputInputs* inputs = nullptr;
    const WrittenFiles* written = nullptr;
};

// A file being written into a folder, without a name there yet (or under a hidden temporary one
// on a file system without anonymous files), then placed under its name once. A pending file
// that is never placed leaves nothing behind.
class PendingFile final : public ByteSink
{
public:
    // name is the one place() will be given: in a folder that no one else sees yet, the file is
    // written under it at once.
    PendingFile(OutputFolder& folder, const std::string& name);
    ~PendingFile() override;
    PendingFile(PendingFile&& other) noexcept;
    PendingFile& operator=(PendingFile&&) = delete;
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    // A file could be made in the folder; when none could, every write fails.
    bool began() const { return fd_.isOpen() || !temporary_.empty(); }
    // Every byte, or false; after a failed write every later one fails too.
    bool write(std::string_view bytes) override;

    // Gives the file its name in the folder, as the policy allows (devices are always refused
    // here): a free name at once, an existing file replaced whole. Whatever the outcome, the
    // pending file is spent; anything but Written leaves the name as it was.
    Outcome place(const std::string& name, const OutputPolicy& policy) &&;

private:
    enum class Free { Placed, Taken, Unsupported, Failed };

    Free placeIfFree(const std::string& name);
    Outcome replace(const std::string& name, mode_t mode);
    bool nameTemporary();
    bool closeFile();
    void discard();

    OutputFolder* folder_;
    UniqueFd fd_;
    std::string temporary_; // empty while the file has no name in the folder
    std::string named_;     // the name it was written under at once, if any
    bool failed_ = false;
    FileId id_;
};

// An output named by its path. What stands under the path is looked at first, so that a refused
// output is refused before anything is written; then it is a pending file placed under the name
// by finish(), or a device or a pipe written directly where the policy allows one.
class NamedOutput final : public ByteSink
{
public:
    NamedOutput(const std::string& path, const OutputPolicy& policy);

    // Why the output is refused; nothing when it can be written.
    const std::optional<Outcome>& refusal() const { return refusal_; }
    bool write(std::string_view bytes) override;
    // Puts the output in place. The output is spent.
    Outcome finish() &&;

private:
    // Opens the device or pipe under the name (a link, or no regular file), as the system does;
    // why not, when it cannot be written there.
    std::optional<Outcome> openDevice(bool link);

    OutputPolicy policy_;
    std::string name_;
    std::unique_ptr<OutputFolder> folder_;
    std::optional<PendingFile> pending_;
    UniqueFd device_;
    bool deviceFailed_ = false;
    std::optional<Outcome> refusal_;
};

// Writes the folder's file system to disk every so often while it lives, so that a sync at the
// end finds little left to do and the disk works while the program does.
class BackgroundSync
{
public:
    explicit BackgroundSync(const OutputFolder& folder);
    ~BackgroundSync();
    BackgroundSync(const BackgroundSync&) = delete;
    BackgroundSync& operator=(const BackgroundSync&) = delete;

private:
    UniqueFd fd_;
    std::mutex mutex_;
    std::condition_variable_any wake_;
    std::jthread thread_;
};

// out.htm, the one exception to the policy above: the design has it rewritten in place, emptied
// before the template is known to be readable, so that a failed Generate Ad never leaves an
// earlier ad behind to be mistaken for this one. The file is opened (created with newFileMode
// less the umask when missing), locked and emptied. Another instance of the program may be
// generating into the same file: emptied under it, the file would end up with both ads
// interleaved, so it is emptied only once the other is done, and the instance that generates
// last owns it. Only a regular file is rewritten: a folder, a device or a named pipe under the
// name (or where a link followed leads) is refused without waiting on it. Not open when the file
// cannot be opened or is refused.
UniqueFd RewriteInPlace(const std::string& path, LinkRule links, mode_t newFileMode);
