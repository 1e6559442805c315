#pragma once

#include "core/ByteStream.h"
#include "core/io/BoundedPipeline.h"
#include "core/template/OutputBuffer.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>

// Writes into a sink from a thread of its own, so that the engine expands the next part of a
// large ad while the system copies the last one into the file: a dense template's run then takes
// about what the longer of the two takes, not their sum (bench/generate_vs_floor.py). The bytes
// go through a ring of buffers of kOutputBufferSize, reused, so memory stays flat whatever the
// size; once the thread runs, the engine's output buffer fills them in place (lend), so the ad
// is copied only by the system. The first write is made at once, in the caller's thread, and the
// thread starts only with the second: a small ad, written in one piece, never starts one.
//
// Everything the sink is given reaches it in the same order and in the same pieces (but for a
// write larger than a buffer, which it is given in buffer-sized parts), and nothing after a
// write that failed. A failure comes back from a later write, or from settle().
//
// So that a run stops where it stops when every write is made at once, the template's reads go
// through source(): they are counted, a write is known by the read its bytes were expanded
// from, and once a write has failed the template ends at the next read.
class WriteBehind final : public ByteSink
{
public:
    // out outlives this.
    explicit WriteBehind(ByteSink& out);
    WriteBehind(const WriteBehind&) = delete;
    WriteBehind& operator=(const WriteBehind&) = delete;

    bool write(std::string_view bytes) override;
    // The next piece, once the thread runs: what is written there is handed over uncopied.
    char* lend(std::size_t size) override;
    // Waits until every byte handed over is written: false when any write failed.
    bool settle();
    // Waits as settle() does: false when a write failed that was expanded from a read before the
    // latest, after which the run would have stopped reading, so that what comes of the latest
    // (a notice) is not to be told.
    bool settledInOrder();

    // The template, read through this.
    ByteSource& source(ByteSource& in);

private:
    // The writing thread is woken once half the ring is full, not for every piece.
    static constexpr PipelineShape kShape{8, 4, 4, 0};

    class CountedSource final : public ByteSource
    {
    public:
        explicit CountedSource(WriteBehind& owner, ByteSource& in) : owner_(owner), in_(in) {}
        std::optional<std::size_t> read(char* buffer, std::size_t size) override;

    private:
        WriteBehind& owner_;
        ByteSource& in_;
    };

    struct Piece
    {
        std::unique_ptr<char[]> bytes = std::make_unique_for_overwrite<char[]>(kOutputBufferSize);
        std::size_t size = 0;
        std::size_t read = 0; // the read the bytes were expanded from
    };

    // Writes in the caller's thread, before the thread starts or when none can.
    bool writeNow(std::string_view bytes);
    // Starts the thread; false when it does not.
    bool start();
    void writeAll();
    // Whether a write has failed, as far as is known now.
    bool failed();

    ByteSink& out_;
    std::optional<CountedSource> source_;
    std::size_t reads_ = 0;
    std::size_t writes_ = 0; // before the thread starts
    bool cannotStart_ = false;
    Piece* lent_ = nullptr; // acquired, not yet published
    // The read of the first write that failed: the caller's while no thread runs, else set by the
    // thread before it stops the pipeline, and read only once it has.
    std::optional<std::size_t> failedRead_;
    std::optional<BoundedPipeline<Piece>> pipeline_; // last: its thread writes from the rest
};
