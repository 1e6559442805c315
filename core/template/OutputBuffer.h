#pragma once

#include "core/ByteStream.h"

#include <cstddef>
#include <cstring>
#include <functional>
#include <memory>
#include <string_view>

// What an output buffer holds before it writes.
inline constexpr std::size_t kOutputBufferSize = std::size_t{256} * 1024;

// Collects output and hands it to a writer in large writes. After a failed write it drops
// everything and remembers the failure until reset.
class OutputBuffer
{
public:
    // Writes all of the bytes; false when it could not.
    using Writer = std::function<bool(std::string_view)>;

    explicit OutputBuffer(ByteSink& sink, std::size_t capacity = kOutputBufferSize);
    explicit OutputBuffer(Writer writer, std::size_t capacity = kOutputBufferSize);
    ~OutputBuffer() = default;
    OutputBuffer(const OutputBuffer&) = delete;
    OutputBuffer& operator=(const OutputBuffer&) = delete;

    void append(std::string_view bytes)
    {
        // Inline: a dense template appends a few bytes twice for every placeholder.
        if (bytes.size() <= capacity_ - used_) {
            copyInto(buffer_ + used_, bytes);
            used_ += bytes.size();
        } else {
            appendBeyondBuffer(bytes);
        }
    }
    // Writes what is buffered; false once any write has failed.
    bool flush();
    bool failed() const { return failed_; }
    // Drops what is buffered and any failure, so that the buffer can serve the next output.
    void reset()
    {
        used_ = 0;
        failed_ = false;
    }

private:
    // A run of up to 64 bytes in copies of words that may overlap, with no call of memcpy: most
    // of what a dense template appends, its short literal runs and values, is that short. (Up to
    // 16 bytes only, the dense template took 1.07 times as long in bench/expand_memory.)
    static void copyInto(char* to, std::string_view bytes)
    {
        const char* from = bytes.data();
        const std::size_t size = bytes.size();
        if (size > 64) {
            std::memcpy(to, from, size);
        } else if (size >= 16) {
            for (std::size_t offset = 0; offset + 16 < size; offset += 16)
                copyWord<16>(to + offset, from + offset);
            copyWord<16>(to + size - 16, from + size - 16);
        } else if (size >= 8) {
            copyWord<8>(to, from);
            copyWord<8>(to + size - 8, from + size - 8);
        } else if (size >= 4) {
            copyWord<4>(to, from);
            copyWord<4>(to + size - 4, from + size - 4);
        } else if (size >= 2) {
            copyWord<2>(to, from);
            copyWord<2>(to + size - 2, from + size - 2);
        } else if (size == 1) {
            *to = *from;
        }
    }
    template <std::size_t N>
    static void copyWord(char* to, const char* from)
    {
        char word[N];
        std::memcpy(word, from, N);
        std::memcpy(to, word, N);
    }
    void appendBeyondBuffer(std::string_view bytes);
    void write(std::string_view bytes);

    Writer writer_;
    // The sink, when it may lend its own buffers (ByteSink::lend).
    ByteSink* sink_ = nullptr;
    // Not value-initialised: a buffer made for every ad must not be zero-filled each time.
    std::unique_ptr<char[]> own_;
    char* buffer_; // own_, or the sink's buffer lent after the last write
    std::size_t capacity_;
    std::size_t used_ = 0;
    bool failed_ = false;
};
