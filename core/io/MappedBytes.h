#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

// A file's bytes whole, mapped where they can be, and the guard against their being cut short
// meanwhile. Each system's, in posix/FileStreams.cpp and windows/FileStreams.cpp.

// Where the system maps files: the whole pages of a mapped file's bytes in [at, at + size) given
// back (as FileBytes::giveBack); elsewhere nothing.
void GiveBackFilePages(const char* at, std::size_t size);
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
    // A reading has passed [from, to), after [0, from): the memory of the mapped bytes before
    // `to` goes back to the file cache from the large page `from` is in, whole large pages only
    // (one taken in part the system maps whole again at the next touch), and a reading that
    // comes back to them has them mapped again from there. Bytes read into memory stay.
    void giveBack(std::size_t from, std::size_t to) const
    {
        if (!mapped_)
            return;
        constexpr std::uintptr_t kLargePage = std::uintptr_t{2} << 20;
        const auto base = reinterpret_cast<std::uintptr_t>(mapped_.get());
        const std::uintptr_t begin =
            std::max(base, (base + std::min(from, size_)) & ~(kLargePage - 1));
        const std::uintptr_t end = to >= size_ ? base + size_ : (base + to) & ~(kLargePage - 1);
        if (end > begin)
            GiveBackFilePages(reinterpret_cast<const char*>(begin), end - begin);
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
