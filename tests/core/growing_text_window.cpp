// GrowingText's window: a writer that runs ahead of its reader waits once it holds
// GrowingText::kAhead bytes past what the reader released, and goes on when the reader waits for
// more (a token longer than the window) or reads no more. Every byte read is the one written. A
// writer or reader that waits for good ends the run with a message instead of a hang. Built with
// no Qt, for Linux and for Windows.
// usage: growing_text_window
#include "core/io/AddressSpace.h"
#include "core/io/GrowingText.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

constexpr std::size_t kTextSize = std::size_t{48} << 20;
constexpr std::size_t kPiece = std::size_t{64} << 10;
constexpr auto kNoAnswer = std::chrono::seconds(30);

char byteAt(std::size_t offset)
{
    return char('a' + offset % 23);
}

[[noreturn]] void fail(const char* what, std::size_t figure)
{
    std::fprintf(stderr, "%s (%zu)\n", what, figure);
    std::fflush(stderr);
    std::_Exit(1);
}

enum class Reader { Releasing, Holding, Leaving };

// One text written in pieces on a thread while this one reads it as reader says; returns the
// most the writer held past what the reader had released, after any of its appends.
std::size_t run(Reader reader)
{
    GrowingText text(kTextSize);
    if (!text.reserved())
        fail("no address space for the text", kTextSize);
    std::atomic<std::size_t> released = 0;
    std::atomic<bool> done = false;
    std::size_t aheadMost = 0;
    std::thread writer([&] {
        const std::string piece = [] {
            std::string bytes(kPiece, ' ');
            for (std::size_t i = 0; i < kPiece; ++i)
                bytes[i] = byteAt(i);
            return bytes;
        }();
        for (std::size_t written = 0; written < kTextSize; written += kPiece) {
            if (!text.append(piece))
                fail("the text refused a piece at", written);
            aheadMost = std::max(aheadMost, written + kPiece - released.load());
        }
        text.complete();
    });
    std::thread watchdog([&] {
        const auto until = std::chrono::steady_clock::now() + kNoAnswer;
        while (!done.load()) {
            if (std::chrono::steady_clock::now() > until)
                fail("no answer: the writer or the reader still waits, seconds",
                     std::size_t(kNoAnswer.count()));
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });

    std::size_t read = 0;
    while (true) {
        const std::string_view seen = text.waitPast(read);
        if (seen.size() <= read)
            break;
        // A piece at a time: a reader slower than its writer.
        const std::size_t upTo = std::min(seen.size(), read + kPiece);
        for (std::size_t i = read; i < upTo; i += 4093) {
            if (seen[i] != byteAt(i % kPiece))
                fail("a byte read is not the one written, at", i);
        }
        read = upTo;
        if (reader == Reader::Leaving) {
            text.readerDone();
            break;
        }
        if (reader == Reader::Releasing) {
            // It keeps its last piece.
            std::this_thread::sleep_for(std::chrono::microseconds(100));
            const std::size_t before = read - std::min(read, kPiece);
            released.store(std::max(released.load(), before));
            text.release(before);
        }
    }
    if (reader != Reader::Leaving && read != kTextSize)
        fail("the reader saw fewer bytes than were written", read);
    writer.join();
    done.store(true);
    watchdog.join();
    return aheadMost;
}

} // namespace

int main()
{
    const std::size_t ahead = run(Reader::Releasing);
    // What the writer may hold: the window, the large page the release stops in, and a piece.
    const std::size_t most = GrowingText::kAhead + kCommitStep + kPiece;
    if (ahead > most)
        fail("the writer ran ahead of the reader's release by bytes", ahead);
    run(Reader::Holding);
    run(Reader::Leaving);
    std::printf("a writer at most %zu KiB ahead of a reader of %zu MiB\n", ahead >> 10,
                kTextSize >> 20);
    return 0;
}
