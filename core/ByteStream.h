#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

// Where the core's bytes come from and go to: a file, a pipe, memory. The core reads and writes
// through these alone, so that it needs no file system of its own; core/io has the file system's.

class ByteSource
{
public:
    virtual ~ByteSource() = default;
    // Up to size bytes into buffer: how many were read, 0 at the end, nothing when reading
    // failed.
    virtual std::optional<std::size_t> read(char* buffer, std::size_t size) = 0;
};

class ByteSink
{
public:
    virtual ~ByteSink() = default;
    // Every one of the bytes, or false.
    virtual bool write(std::string_view bytes) = 0;
    // A sink that keeps what it is given may lend a buffer of size bytes to be filled and given
    // to its next write(), which then takes the bytes without a copy: good until the next write()
    // or lend(). None by default.
    virtual char* lend(std::size_t /*size*/) { return nullptr; }
};

// Reads from source into buffer until size bytes are there or the source ends, adding to have
// (the bytes already there): false when a read failed, have then counting what came before.
inline bool ReadFill(ByteSource& source, char* buffer, std::size_t size, std::size_t& have)
{
    while (have < size) {
        const std::optional<std::size_t> got = source.read(buffer + have, size - have);
        if (!got)
            return false;
        if (*got == 0)
            break;
        have += *got;
    }
    return true;
}

// Bytes held in memory, read from the start.
class StringSource final : public ByteSource
{
public:
    explicit StringSource(std::string_view bytes) : bytes_(bytes) {}
    std::optional<std::size_t> read(char* buffer, std::size_t size) override
    {
        const std::size_t n = std::min(size, bytes_.size());
        std::memcpy(buffer, bytes_.data(), n);
        bytes_.remove_prefix(n);
        return n;
    }

private:
    std::string_view bytes_;
};

// Collects what is written in a string.
class StringSink final : public ByteSink
{
public:
    bool write(std::string_view bytes) override
    {
        bytes_.append(bytes);
        return true;
    }
    const std::string& bytes() const { return bytes_; }

private:
    std::string bytes_;
};
