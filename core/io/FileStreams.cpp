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
