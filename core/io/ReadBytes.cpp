#include "core/io/ReadBytes.h"

#include "core/ByteStream.h"
#include "core/io/FileStreams.h"

#include <algorithm>

std::optional<std::string> ReadUpTo(int fd, std::size_t size)
{
    // Room as the file's size says, not as the limit does: a template's head is read this way,
    // and a megabyte of fresh memory cleared for a file of a few hundred bytes cost more than
    // the rest of its check. A file longer than it says, or a pipe, gets twice the room each
    // time it fills it.
    constexpr std::size_t kLeastRoom = 4096;
    const std::size_t expected = std::size_t(std::min<std::uint64_t>(SizeOf(fd).value_or(0), size));
    std::string bytes;
    std::size_t have = 0;
    FdSource source(fd);
    do {
        bytes.resize(std::min(size, have == 0 ? std::max(kLeastRoom, expected + 1) : 2 * have));
        if (!ReadFill(source, bytes.data(), bytes.size(), have))
            return std::nullopt;
    } while (have == bytes.size() && have < size);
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
