#pragma once

#include "core/ByteStream.h"

#include <cstddef>
#include <optional>
#include <string_view>

// The core's ByteSource and ByteSink over a descriptor of the file system.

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
