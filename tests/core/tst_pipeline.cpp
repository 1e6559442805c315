// BoundedPipeline, the one hand-over between two threads that ReadAhead, WriteBehind, batch and
// the shop use: every block in order, draining, stopping from either side, the thread's
// exception thrown on in the caller, and the weight limit. A hand-off whose wake-up is lost
// leaves a side waiting for good, so a watchdog ends the run with a message instead of a hang.
// Built with no Qt, for Linux and for Windows (run under Wine, whose threads have no futex).
#define DOCTEST_CONFIG_IMPLEMENT
#include "core/io/BoundedPipeline.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <doctest/doctest.h>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

constexpr auto kNoAnswer = std::chrono::seconds(60);

struct Numbered
{
    std::size_t number = 0;
};

// Many small hand-offs through rings of every shape the program uses, and the smallest.
const std::vector<PipelineShape> kShapes = {
    {2, 1, 1, 0},   // ReadAhead's and WriteBehind's of old
    {4, 2, 2, 0},   // ReadAhead
    {8, 4, 4, 0},   // WriteBehind
    {64, 1, 32, 0}, // batch
    {64, 1, 1, 40}, // the shop, by bytes
    {1, 1, 1, 0},
};
constexpr std::size_t kBlocksPassed = 20000;

std::string shapeName(const PipelineShape& shape)
{
    return std::to_string(shape.blocks) + " blocks, consumed at " +
           std::to_string(shape.consumeAt) + ", produced at " + std::to_string(shape.produceAt) +
           ", weight limit " + std::to_string(shape.weightLimit);
}

} // namespace

TEST_CASE("every block reaches a consumer thread once, in order")
{
    for (const PipelineShape& shape : kShapes) {
        CAPTURE(shapeName(shape));
        BoundedPipeline<Numbered> pipeline(shape);
        std::vector<std::size_t> seen;
        REQUIRE(pipeline.startConsumer([&] {
            while (Numbered* block = pipeline.next()) {
                seen.push_back(block->number);
                pipeline.release();
            }
        }));
        for (std::size_t i = 0; i < kBlocksPassed; ++i) {
            Numbered* block = pipeline.acquire(i % 16);
            REQUIRE(block != nullptr);
            block->number = i;
            pipeline.publish();
        }
        pipeline.join();
        REQUIRE(seen.size() == kBlocksPassed);
        for (std::size_t i = 0; i < kBlocksPassed; ++i)
            REQUIRE(seen[i] == i);
    }
}

TEST_CASE("every block of a producer thread reaches the caller once, in order, then the end")
{
    for (const PipelineShape& shape : kShapes) {
        CAPTURE(shapeName(shape));
        BoundedPipeline<Numbered> pipeline(shape);
        REQUIRE(pipeline.startProducer([&] {
            for (std::size_t i = 0; i < kBlocksPassed; ++i) {
                Numbered* block = pipeline.acquire();
                if (block == nullptr)
                    return;
                block->number = i;
                pipeline.publish();
            }
        }));
        std::size_t expected = 0;
        while (Numbered* block = pipeline.next()) {
            REQUIRE(block->number == expected);
            ++expected;
            pipeline.release();
        }
        REQUIRE(expected == kBlocksPassed);
        pipeline.join();
    }
}

TEST_CASE("a consumer that waits for one block is woken for each, with room left in the ring")
{
    // The producer waits for the consumer's answer to each block, so only the wake-up of the
    // block's own hand-over can end the consumer's wait: none comes from a full ring.
    for (const std::size_t blocks : {2, 4, 64}) {
        CAPTURE(blocks);
        BoundedPipeline<Numbered> pipeline({blocks, 1, 1, 0});
        std::mutex mutex;
        std::condition_variable answered;
        std::size_t answer = 0;
        REQUIRE(pipeline.startConsumer([&] {
            while (Numbered* block = pipeline.next()) {
                {
                    const std::lock_guard lock(mutex);
                    answer = block->number;
                }
                answered.notify_one();
                pipeline.release();
            }
        }));
        for (std::size_t i = 1; i <= 5000; ++i) {
            Numbered* block = pipeline.acquire();
            REQUIRE(block != nullptr);
            block->number = i;
            pipeline.publish();
            std::unique_lock lock(mutex);
            answered.wait(lock, [&] { return answer == i; });
        }
        pipeline.join();
    }
}

TEST_CASE("drain returns once the consumer has released every block published")
{
    for (const PipelineShape& shape : kShapes) {
        CAPTURE(shapeName(shape));
        BoundedPipeline<Numbered> pipeline(shape);
        std::atomic<std::size_t> released = 0;
        REQUIRE(pipeline.startConsumer([&] {
            while (pipeline.next() != nullptr) {
                released.fetch_add(1);
                pipeline.release();
            }
        }));
        // A few blocks, fewer than a waiting consumer waits for, then a drain: the consumer
        // must be woken for them all the same.
        std::size_t published = 0;
        for (std::size_t round = 1; round <= 200; ++round) {
            for (std::size_t i = 0; i < round % 3 + 1; ++i) {
                REQUIRE(pipeline.acquire() != nullptr);
                pipeline.publish();
                ++published;
            }
            REQUIRE(pipeline.drain());
            REQUIRE(released.load() == published);
        }
    }
}

TEST_CASE("a consumer that stops ends the producer's waits and gives no block any more")
{
    BoundedPipeline<Numbered> pipeline({2, 1, 1, 0});
    REQUIRE(pipeline.startConsumer([&] {
        if (pipeline.next() != nullptr)
            pipeline.release();
        pipeline.stop();
    }));
    Numbered* block = pipeline.acquire();
    REQUIRE(block != nullptr);
    pipeline.publish();
    // The ring has room for two, but the consumer has stopped: sooner or later none is given.
    std::size_t given = 0;
    while (pipeline.acquire() != nullptr) {
        pipeline.publish();
        REQUIRE(++given <= 2);
    }
    CHECK(pipeline.stopped());
    CHECK_FALSE(pipeline.drain());
    pipeline.join();
}

TEST_CASE("a producer stopped by the caller ends, and the pipeline gives no block after")
{
    BoundedPipeline<Numbered> pipeline({2, 1, 1, 0});
    REQUIRE(pipeline.startProducer([&] {
        while (Numbered* block = pipeline.acquire()) {
            block->number = 1;
            pipeline.publish();
        }
    }));
    REQUIRE(pipeline.next() != nullptr);
    pipeline.release();
    pipeline.stop();
    CHECK(pipeline.next() == nullptr);
    pipeline.join();
}

TEST_CASE("what the thread throws is thrown on in the caller")
{
    SUBCASE("a consumer thread's, from acquire and from join")
    {
        BoundedPipeline<Numbered> pipeline({4, 1, 2, 0});
        REQUIRE(pipeline.startConsumer([&] {
            while (Numbered* block = pipeline.next()) {
                if (block->number == 3)
                    throw std::runtime_error("no memory");
                pipeline.release();
            }
        }));
        const auto passAll = [&] {
            for (std::size_t i = 0; i < 100; ++i) {
                Numbered* block = pipeline.acquire();
                REQUIRE(block != nullptr);
                block->number = i;
                pipeline.publish();
            }
        };
        CHECK_THROWS_WITH_AS(passAll(), "no memory", std::runtime_error);
        CHECK_THROWS_WITH_AS(pipeline.join(), "no memory", std::runtime_error);
    }
    SUBCASE("a producer thread's, from next")
    {
        BoundedPipeline<Numbered> pipeline({2, 1, 1, 0});
        REQUIRE(pipeline.startProducer([&] {
            Numbered* block = pipeline.acquire();
            if (block != nullptr)
                pipeline.publish();
            throw std::runtime_error("unreadable");
        }));
        const auto takeAll = [&] {
            while (pipeline.next() != nullptr)
                pipeline.release();
        };
        CHECK_THROWS_WITH_AS(takeAll(), "unreadable", std::runtime_error);
    }
    SUBCASE("from drain")
    {
        BoundedPipeline<Numbered> pipeline({4, 4, 1, 0});
        REQUIRE(pipeline.startConsumer([&] {
            if (pipeline.next() != nullptr)
                throw std::runtime_error("no memory");
        }));
        REQUIRE(pipeline.acquire() != nullptr);
        pipeline.publish();
        CHECK_THROWS_WITH_AS(pipeline.drain(), "no memory", std::runtime_error);
    }
}

TEST_CASE("the blocks queued weigh no more than the limit, but for a single heavier one")
{
    constexpr std::size_t kLimit = 25;
    BoundedPipeline<Numbered> pipeline({16, 1, 1, kLimit});
    std::atomic<std::size_t> published = 0;
    std::size_t mostQueued = 0;
    std::size_t heavySeenAlone = 0;
    REQUIRE(pipeline.startConsumer([&] {
        std::size_t released = 0;
        while (Numbered* block = pipeline.next()) {
            // Held, not yet released: at least published - released are queued now.
            const std::size_t queued = published.load() - released;
            mostQueued = std::max(mostQueued, queued);
            if (block->number == 100 && queued <= 1)
                ++heavySeenAlone;
            std::this_thread::yield();
            ++released;
            pipeline.release();
        }
    }));
    for (std::size_t i = 0; i < 2000; ++i) {
        // Blocks of 10, and now and then one of 100, more than the limit on its own.
        const std::size_t weight = i % 50 == 49 ? 100 : 10;
        Numbered* block = pipeline.acquire(weight);
        REQUIRE(block != nullptr);
        block->number = weight;
        pipeline.publish();
        published.fetch_add(1);
    }
    pipeline.join();
    CHECK(mostQueued <= kLimit / 10);
    CHECK(heavySeenAlone == 40);
}

int main(int argc, char** argv)
{
    std::atomic<bool> done = false;
    std::thread watchdog([&done] {
        const auto end = std::chrono::steady_clock::now() + kNoAnswer;
        while (!done.load()) {
            if (std::chrono::steady_clock::now() > end) {
                std::fprintf(stderr, "no answer in %lld s: a side of a pipeline still waits\n",
                             static_cast<long long>(kNoAnswer.count()));
                std::fflush(stderr);
                std::_Exit(1);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    doctest::Context context(argc, argv);
    const int status = context.run();
    done = true;
    watchdog.join();
    return status;
}
