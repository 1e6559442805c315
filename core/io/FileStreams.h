#pragma once

#include "core/ByteStream.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

// A descriptor of the file system that closes itself.
class UniqueFd
{
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept
    {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    int get() const { return fd_; }
    // The descriptor, no longer closed by this.
    int release() { return std::exchange(fd_, -1); }
    void reset();

private:
    int fd_ = -1;
};

// Reads a descriptor from where it stands; a signal never cuts a read short.
class FdSource final : public ByteSource
{
public:
    explicit FdSource(int fd) : fd_(fd) {}
    std::optional<std::size_t> read(char* buffer, std::size_t size) override;

private:
    int fd_;
};

// Writes every byte to a descriptor, unbuffered, so that a short write (a full disk) shows in
// the result.
class FdSink final : public ByteSink
{
public:
    explicit FdSink(int fd) : fd_(fd) {}
    bool write(std::string_view bytes) override;

private:
    int fd_;
};

// Writes all of the bytes to fd; false when it could not.
bool WriteAll(int fd, std::string_view bytes);

// Opens a file to read it, whatever it is (a pipe or a device too, as a script may name one);
// never an empty path.
UniqueFd OpenForReading(const std::string& path);

// Opens a file to read it only if it is a regular file. A named pipe nobody writes to would
// hold the caller in open() for good, and a device such as /dev/zero never ends; so it is opened
// without waiting and looked at before it is read. flags go with O_RDONLY (O_NOFOLLOW, say).
UniqueFd OpenRegularFile(const std::string& path, int flags = 0);

// Opens a file to read it as OpenForReading does, but never a folder, which holds no bytes to
// read.
UniqueFd OpenFileForReading(const std::string& path);

// Up to size bytes from where fd stands, fewer only at the end; nothing when reading failed.
std::optional<std::string> ReadUpTo(int fd, std::size_t size);
// Reads fd to its end.
std::optional<std::string> ReadToEnd(int fd);
// Room for capacity bytes in text, which a large buffer asks of the system in large pages: a
// page fault for each 4 KiB, each page charged and cleared apart, costs more than reading a
// page-cached template or expanding it does.
void ReserveLarge(std::string& text, std::size_t capacity);
// A file's bytes, whole: of a regular file, mapped from the system's file cache, which spares
// reading them into fresh memory that the system clears first (for a large template, that
// costs more than checking it); of any other, read.
class FileBytes
{
public:
    explicit FileBytes(std::string bytes) : read_(std::move(bytes)) {}
    FileBytes(std::shared_ptr<const char> mapped, std::size_t size)
        : mapped_(std::move(mapped)), size_(size)
    {}
    std::string_view view() const
    {
        return mapped_ ? std::string_view(mapped_.get(), size_) : std::string_view(read_);
    }

private:
    std::string read_;
    std::shared_ptr<const char> mapped_;
    std::size_t size_ = 0;
};
// The bytes of fd from its start, as it was just opened, to its end; nothing when reading failed.
std::optional<FileBytes> ReadWhole(int fd);
// Mapped bytes that another program cuts from the file are gone, and reading them ends the
// process as a crash does. While a guard lives, reading them ends it with `line` on standard
// error and exit status `status` instead. One guard at a time.
class MappedBytesGuard
{
public:
    MappedBytesGuard(std::string_view bytes, std::string line, int status);
    ~MappedBytesGuard();
    MappedBytesGuard(const MappedBytesGuard&) = delete;
    MappedBytesGuard& operator=(const MappedBytesGuard&) = delete;

private:
    std::string line_;
};
// The size of an open file; nothing when it has none (a pipe).
std::optional<std::uint64_t> SizeOf(int fd);
// Up to size bytes at offset, fewer only at the end; nothing when reading failed.
std::optional<std::string> ReadAt(int fd, std::uint64_t offset, std::size_t size);

// A path cut before its last name: the folder ("." for none, "/" for the root) and the name.
std::pair<std::string, std::string> SplitPath(const std::string& path);
