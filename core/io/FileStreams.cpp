#include "core/io/FileStreams.h"

#include <algorithm>
#include <cerrno>
#include <unistd.h>

std::optional<std::size_t> FdSource::read(char* buffer, std::size_t size)
{
    for (;;) {
        const ssize_t got = ::read(fd_, buffer, size);
        if (got >= 0)
            return std::size_t(got);
        if (errno != EINTR)
            return std::nullopt;
    }
}

bool WriteAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t wrote = ::write(fd, bytes.data(), bytes.size());
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return false;
        bytes.remove_prefix(std::size_t(wrote));
    }
    return true;
}

bool FdSink::write(std::string_view bytes)
{
    return WriteAll(fd_, bytes);
}

std::optional<std::string> ReadUpTo(int fd, std::size_t size)
{
    std::string bytes(size, '\0');
    FdSource source(fd);
    std::size_t have = 0;
    if (!ReadFill(source, bytes.data(), size, have))
        return std::nullopt;
    bytes.resize(have);
    return bytes;
}

std::optional<std::string> ReadToEnd(int fd)
{
    // Read in place into room for the whole file, as its size says (and one byte more, to see
    // the end): appending chunk by chunk copied a large template twice over and faulted in
    // each new buffer. For a pipe, or a file that grows meanwhile, the room grows by half.
    constexpr std::size_t kChunk = std::size_t{64} * 1024;
    std::string bytes;
    const std::size_t expected = std::size_t(SizeOf(fd).value_or(0));
    ReserveLarge(bytes, expected + 1);
    std::size_t have = 0;
    FdSource source(fd);
    do {
        bytes.resize(have + std::max(kChunk, have == 0 ? expected + 1 : have / 2));
        if (!ReadFill(source, bytes.data(), bytes.size(), have))
            return std::nullopt;
    } while (have == bytes.size());
    bytes.resize(have);
    return bytes;
}
