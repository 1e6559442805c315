#pragma once

#include "core/ByteStream.h"
#include "core/io/BoundedPipeline.h"

#include <cstddef>
#include <memory>
#include <optional>

// Reads a large template file from a thread of its own, ahead of the engine, so that the
// system's copy of the next part is made while the engine expands this one (with WriteBehind, a
// dense template's run takes about what its engine alone takes). A few blocks of kBlockSize,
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
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    std::optional<std::size_t> read(char* buffer, std::size_t size) override;

private:
    // Half the ring, a MiB, is read between two wake-ups of the engine, which met the reading
    // thread at every 256 KiB before (bench/THREADS.md).
    static constexpr std::size_t kBlockSize = std::size_t{512} * 1024;
    static constexpr PipelineShape kShape{4, 2, 2, 0};

    struct Block
    {
        std::unique_ptr<char[]> bytes = std::make_unique_for_overwrite<char[]>(kBlockSize);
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
    Block* current_ = nullptr; // the block being taken from
    std::size_t taken_ = 0;    // of it
    bool ended_ = false;
    bool failed_ = false;
    std::optional<BoundedPipeline<Block>> pipeline_; // last: its thread reads into the rest
};
