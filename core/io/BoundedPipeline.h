#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

// How many blocks a pipeline holds, and how many of them a side that had to wait waits for:
// woken for every block, the two threads would meet at each one, and a wake-up costs about what a
// block of 256 KiB takes to copy.
struct PipelineShape
{
    std::size_t blocks = 2;
    // A consumer that found nothing waits until this many blocks are queued (or the producer
    // waits for it, or the run ends): 1 hands each block on at once, as a row read from a pipe
    // must be; more lets a file's bytes pass in bursts.
    std::size_t consumeAt = 1;
    // A producer that found the ring full waits until this many blocks are free again.
    std::size_t produceAt = 1;
    // With a weight limit, a producer also waits while the blocks queued weigh more than this
    // with the next one (but never when none is queued): bytes in flight, not only blocks.
    std::size_t weightLimit = 0;
};

// The thread side of a pipeline of one producer and one consumer: which block each holds, who
// waits for whom, stopping, the exception a side's thread ended with, and the join. Blocks are
// handed over in order, each owned by one side at a time; the mutex is held only to move a
// count, never while a block is filled or emptied. Every wait is on a condition whose mutex each
// change is made under, so a change between a look and a wait still wakes the waiter (an atomic's
// own wait loses that wake-up where it has no futex, as on Windows).
class PipelineControl
{
public:
    explicit PipelineControl(const PipelineShape& shape);
    // Ends and joins the thread: a consumer thread is given every block queued first (close()),
    // a producer thread is stopped.
    ~PipelineControl();
    PipelineControl(const PipelineControl&) = delete;
    PipelineControl& operator=(const PipelineControl&) = delete;

    // Runs one side on a thread of its own, the caller being the other side; false when no
    // thread could be started. The thread's side ends when work returns: a producer then closes
    // the pipeline, a consumer stops it. An exception out of work stops it and is thrown on in
    // the caller's next acquire(), next(), drain() or join().
    bool startProducer(std::function<void()> work);
    bool startConsumer(std::function<void()> work);

    // The producer's side. acquire() waits for a free block (weight counts against the limit
    // from now until the block is released) and gives its place in the ring, or none once the
    // pipeline stopped; publish() hands it over. close(): nothing more comes.
    std::optional<std::size_t> acquire(std::size_t weight = 0);
    void publish();
    void close();
    // Waits until the consumer has released every block published; false when it stopped first.
    bool drain();

    // The consumer's side. next() waits for the oldest block queued and gives its place, or none
    // once the pipeline is closed and empty, or stopped; release() hands it back.
    std::optional<std::size_t> next();
    void release();

    // Either side: the other's waits end, and no block is handed over any more.
    void stop();
    bool stopped();

    // Ends the thread as the destructor does, and throws on what it threw.
    void join();

private:
    enum class Waiting { None, Block, Drain };

    // Under the lock.
    bool producerMayGo(bool waited) const;
    bool consumerMayGo(bool waited) const;
    void wakeConsumer();
    void wakeProducer();
    bool start(std::function<void()> work, bool producer);
    void endThread();
    void rethrow() const;

    const PipelineShape shape_;
    std::mutex mutex_;
    std::condition_variable producerWakes_;
    std::condition_variable consumerWakes_;
    std::size_t first_ = 0;  // the oldest block queued
    std::size_t queued_ = 0; // published and not yet released
    std::vector<std::size_t> weights_;
    std::size_t queuedWeight_ = 0;
    std::size_t wantedWeight_ = 0; // of the block the producer waits for
    Waiting producerWaits_ = Waiting::None;
    bool consumerWaits_ = false;
    bool closed_ = false;
    bool stopped_ = false;
    std::exception_ptr error_;
    bool threadProduces_ = false;
    std::thread thread_;
};

// A pipeline of Blocks: made once, used again and again, so that memory stays flat however much
// passes. Its users state only what a block holds and what each side does with it.
template <typename Block>
class BoundedPipeline
{
public:
    // Each block is made of args.
    template <typename... Args>
    explicit BoundedPipeline(const PipelineShape& shape, Args&... args) : control_(shape)
    {
        for (std::size_t i = 0; i < shape.blocks; ++i)
            blocks_.push_back(std::make_unique<Block>(args...));
    }

    bool startProducer(std::function<void()> work)
    {
        return control_.startProducer(std::move(work));
    }
    bool startConsumer(std::function<void()> work)
    {
        return control_.startConsumer(std::move(work));
    }

    // As PipelineControl's, with the block itself.
    Block* acquire(std::size_t weight = 0) { return at(control_.acquire(weight)); }
    void publish() { control_.publish(); }
    void close() { control_.close(); }
    bool drain() { return control_.drain(); }
    Block* next() { return at(control_.next()); }
    void release() { control_.release(); }
    void stop() { control_.stop(); }
    bool stopped() { return control_.stopped(); }
    void join() { control_.join(); }

private:
    Block* at(std::optional<std::size_t> place) { return place ? blocks_[*place].get() : nullptr; }

    std::vector<std::unique_ptr<Block>> blocks_;
    PipelineControl control_; // last: its thread is joined before the blocks go
};
