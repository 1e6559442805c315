#pragma once

#include "core/ByteStream.h"

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <sys/types.h>
#include <thread>

// A file as the file system knows it, by whichever name it is reached.
struct FileId
{
    dev_t device = 0;
    ino_t inode = 0;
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
std::optional<FileId> FileIdOf(const char* path);

// What stands under a name in a folder. A link is looked at, not followed.
struct OutputTarget
{
    enum class Kind { Missing, Regular, Link, Folder, Other };
    Kind kind = Kind::Missing;
    FileId id;
    mode_t mode = 0;
};
OutputTarget LookAt(int folder, const char* name);

// The folder that outputs go into, held open, so that every name is resolved within it.
class OutputFolder
{
public:
    explicit OutputFolder(const char* path);
    ~OutputFolder();
    OutputFolder(const OutputFolder&) = delete;
    OutputFolder& operator=(const OutputFolder&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    // Everything written into the folder's file system is on disk; false when it could not be.
    bool sync() const;

private:
    int fd_ = -1;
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
    int fd_ = -1;
    std::mutex mutex_;
    std::condition_variable_any wake_;
    std::jthread thread_;
};

enum class OutputRefusal {
    None,
    CannotCreate,
    Link,       // the name is a symbolic link
    NotRegular, // a device, a pipe or a folder, where only files may be written
};

// An output file under its name in a folder. A regular file, or a name not taken yet, is written
// to a temporary file in the same folder that commit() renames into place, so that the file is
// either whole or untouched and no temporary file outlives a failure. A device or a pipe is
// written directly. Never written through a symbolic link to a file.
//
// A file may also be begun before its name is looked at, so that a name that is free takes the
// file in one call (batch writes thousands): begin(), write, then linkIfFree(), or else place()
// and commit().
class OutputFile final : public ByteSink
{
public:
    OutputFile() = default;
    ~OutputFile() override;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // target is LookAt()'s answer for the name. With devices, a device or a pipe (also reached
    // by a link) is opened for writing; without, it is refused as a link to a file always is.
    OutputRefusal create(int folder, const char* name, const OutputTarget& target, bool devices);

    // A file in the folder without a name yet; false when none can be made, and every write to
    // it then fails.
    bool begin(int folder);
    // Gives the file begun and written in full this name, when nothing stands under it, and
    // commits it. NotLinked leaves the file open: the name is taken, or could not be given.
    enum class Linked { Committed, NotLinked, Failed };
    Linked linkIfFree(const char* name);
    // Settles the name of the file begun, as create() does for a file not begun yet; devices are
    // refused.
    OutputRefusal place(const char* name, const OutputTarget& target);

    // Puts the file in place once every byte has been written: with durable, only after they
    // are on disk. False when a write or putting it in place failed; the temporary file is then
    // removed and the file under the name is as it was.
    bool commit(bool durable);

    // The file written, once committed.
    FileId id() const { return id_; }

    bool isOpen() const { return fd_ >= 0; }
    // Every byte, or false; after a failed write every later one fails too.
    bool write(std::string_view bytes) override;
    // Drops the file: the name stays as it was.
    void close();

private:
    // The checks of create() and place(), which a refused name fails before anything changes.
    OutputRefusal settle(const char* name, const OutputTarget& target, bool devices);
    OutputRefusal openDevice(const OutputTarget& target);
    bool openUnnamed();
    bool nameTemporary();
    // Gives the file that has no name yet this name in the folder; false when it cannot.
    bool linkAs(const char* name);
    // Closes the file once it is in place under name_; a failure then takes the name back.
    bool closeLinked();
    void discard();

    int folder_ = -1;
    int fd_ = -1;
    std::string name_;
    std::string temporary_; // empty while the file has no name in the folder
    bool direct_ = false;
    bool missing_ = false; // nothing stood under the name when the file was created
    bool failed_ = false;
    FileId id_;
};
