#include "core/io/FileStreams.h"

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
    while (have < size) {
        const std::optional<std::size_t> got = source.read(bytes.data() + have, size - have);
        if (!got)
            return std::nullopt;
        if (*got == 0)
            break;
        have += *got;
    }
    bytes.resize(have);
    return bytes;
}

std::optional<std::string> ReadToEnd(int fd)
{
    constexpr std::size_t kChunk = std::size_t{64} * 1024;
    std::string bytes;
    for (;;) {
        const std::optional<std::string> chunk = ReadUpTo(fd, kChunk);
        if (!chunk)
            return std::nullopt;
        bytes += *chunk;
        if (chunk->size() < kChunk)
            return bytes;
    }
}
