#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

// A file's bytes whole, mapped where they can be, and the guard against their being cut short
// meanwhile. Each system's, in posix/FileStreams.cpp and windows/FileStreams.cpp.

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
