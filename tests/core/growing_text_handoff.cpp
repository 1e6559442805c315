// GrowingText's hand-off between its writer and its reader, many times over: every round a
// writer thread appends a byte and says it is done while the reader waits for both. A wake-up
// the reader misses leaves it waiting for good, so a watchdog ends the run with a message
// instead of letting it hang. Built with no Qt, for Linux and for Windows (run under Wine, where
// a lost wake-up showed within a few thousand rounds).
// usage: growing_text_handoff [ROUNDS]
#include "core/io/AddressSpace.h"
#include "core/io/GrowingText.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace {

constexpr int kDefaultRounds = 5000;
constexpr auto kNoAnswer = std::chrono::seconds(20);

// What the reader and the writer tell each other between rounds, and what the watchdog reads:
// a plain mutex and condition, so that this side of the test loses no wake-up of its own.
class Rounds
{
public:
    explicit Rounds(int count) : count_(count) {}

    // The reader: a round's text is ready for the writer.
    void start(GrowingText* text)
    {
        {
            std::lock_guard lock(mutex_);
            text_ = text;
            ++started_;
        }
        changed_.notify_all();
    }
    // The writer: the text of the round after `round`.
    GrowingText* awaitStart(int round)
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return started_ > round; });
        return text_;
    }
    // The writer: done with this round's text; the reader may let it go once it read it whole.
    void writerDone()
    {
        {
            std::lock_guard lock(mutex_);
            ++writerDone_;
        }
        changed_.notify_all();
    }
    // The reader: the round's text read whole and let go.
    void readerDone()
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return writerDone_ == started_; });
        ++readerDone_;
        lock.unlock();
        changed_.notify_all();
    }
    // The watchdog: false when no round ended within the time.
    bool awaitProgress(std::chrono::seconds time)
    {
        std::unique_lock lock(mutex_);
        const int seen = readerDone_;
        return changed_.wait_for(lock, time,
                                 [&] { return readerDone_ != seen || readerDone_ == count_; });
    }
    int roundsDone()
    {
        std::lock_guard lock(mutex_);
        return readerDone_;
    }

private:
    const int count_;
    std::mutex mutex_;
    std::condition_variable changed_;
    GrowingText* text_ = nullptr;
    int started_ = 0;
    int writerDone_ = 0;
    int readerDone_ = 0;
};

} // namespace

int main(int argc, char** argv)
{
    const int roundCount = argc > 1 ? std::stoi(argv[1]) : kDefaultRounds;
    Rounds rounds(roundCount);
    std::thread watchdog([&rounds, roundCount] {
        while (rounds.roundsDone() < roundCount) {
            if (!rounds.awaitProgress(kNoAnswer)) {
                std::fprintf(stderr, "no answer in %lld s: the reader of round %d still waits\n",
                             static_cast<long long>(kNoAnswer.count()), rounds.roundsDone() + 1);
                std::fflush(stderr);
                std::_Exit(1);
            }
        }
    });
    std::thread writer([&rounds, roundCount] {
        for (int round = 0; round < roundCount; ++round) {
            GrowingText* text = rounds.awaitStart(round);
            text->append("x");
            text->complete();
            rounds.writerDone();
        }
    });

    for (int round = 0; round < roundCount; ++round) {
        GrowingText text(kCommitStep);
        if (!text.reserved()) {
            std::fprintf(stderr, "no address space for the text\n");
            std::_Exit(1);
        }
        rounds.start(&text);
        // The byte, then the word that no more come: waitPast returns nothing new only then.
        std::size_t read = 0;
        for (;;) {
            const std::string_view seen = text.waitPast(read);
            if (seen != std::string_view("x").substr(0, seen.size())) {
                std::fprintf(stderr, "round %d: the reader saw \"%.*s\"\n", round + 1,
                             static_cast<int>(seen.size()), seen.data());
                std::_Exit(1);
            }
            if (seen.size() == read)
                break;
            read = seen.size();
        }
        rounds.readerDone();
    }
    writer.join();
    watchdog.join();
    std::printf("%d hand-offs, none lost\n", roundCount);
    return 0;
}
