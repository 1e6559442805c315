#pragma once

#include "core/ByteStream.h"

#include <array>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

// Reads a large template file from a thread of its own, a block ahead of the engine, so that the
// system's copy of the next part is made while the engine expands this one (with WriteBehind, a
// dense template's run takes about what its engine alone takes). Two blocks of kOutputBufferSize,
// reused, so memory stays flat whatever the size. The thread starts only at the third read, and
// only for a regular file: a small template is read at once, and a pipe or a device, which may
// never answer, is never read but when the engine asks.
//
// Each read is filled as a regular file fills it, fewer bytes only at the end, so the engine
// meets the same chunks; every byte read before a failed read comes first, then the failure.
class ReadAhead final : public ByteSource
{
public:
    // in and the file fd that it reads outlive this.
    ReadAhead(ByteSource& in, int fd);
    ~ReadAhead() override;
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    std::optional<std::size_t> read(char* buffer, std::size_t size) override;

private:
    static constexpr std::size_t kBlocks = 2;

    struct Block
    {
        std::unique_ptr<char[]> bytes;
        std::size_t size = 0;
        bool last = false;   // the file ends after it
        bool failed = false; // and the read after it failed
    };

    // Moves bytes out of the oldest block read; false when the file is at its end (failed_ set
    // when it failed).
    bool take(char* buffer, std::size_t size, std::size_t& have);
    void readAll();

    ByteSource& in_;
    int fd_;
    std::size_t reads_ = 0;
    std::size_t taken_ = 0; // of the oldest block
    bool ended_ = false;
    bool failed_ = false;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::array<Block, kBlocks> blocks_; // a ring: first_ is the oldest of ready_
    std::size_t first_ = 0;
    std::size_t ready_ = 0;
    bool stopping_ = false;
    std::thread thread_; // last: started once the rest is made, joined before it goes
};
