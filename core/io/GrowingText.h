#pragma once

#include "core/check/HtmlTokenizer.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string_view>

// Bytes that one thread writes while another reads them, as a large ad is checked while it is
// expanded. They lie in one block of address space taken at once, so what is written never moves;
// memory is taken from the system only as the writing reaches it, on the writer's thread, which so
// bears the cost of the system clearing fresh pages (for a large ad, as much as checking it), and
// given back as the reader releases it. The writer keeps at most kAhead bytes past what the
// reader released, unless the reader waits for more: memory stays the same whatever the size.
class GrowingText final : public HtmlTextInProgress
{
public:
    // Room for up to capacity bytes; reserved() is false when the system gave no address space.
    explicit GrowingText(std::size_t capacity);
    ~GrowingText() override;
    GrowingText(const GrowingText&) = delete;
    GrowingText& operator=(const GrowingText&) = delete;

    bool reserved() const { return base_ != nullptr; }

    // The writer's side. append is false, and writes nothing more, once the bytes would pass the
    // capacity or the system has no memory for them: overflowed() then says so. complete() says
    // no more bytes come; the reader waits for it, so the writer calls it on every path.
    bool append(std::string_view bytes);
    void complete();
    // Once the writer is done.
    bool overflowed() const { return overflowed_; }

    std::string_view waitPast(std::size_t read) override;
    void release(std::size_t before) override;
    // The reader reads no more, on every path: the writer no longer waits for it.
    void readerDone();

    // What the writer may hold past the reader's release.
    static constexpr std::size_t kAhead = std::size_t{4} << 20;

private:
    static constexpr std::size_t kWhole = std::size_t{1} << (sizeof(std::size_t) * 8 - 1);

    void publish(std::size_t published);

    char* base_ = nullptr;
    std::size_t capacity_ = 0;
    std::size_t written_ = 0;   // the writer's
    std::size_t committed_ = 0; // the writer's
    bool overflowed_ = false;   // the writer's
    // The bytes the reader may read, and kWhole once no more come. The reader looks at it
    // without a lock while it has bytes to read; it waits on the condition, whose mutex each
    // change is made under, so that a change between its look and its wait still wakes it.
    // (std::atomic's own wait loses that wake-up where it has no futex, as on Windows.)
    std::atomic<std::size_t> published_ = 0;
    std::mutex publishing_;
    std::condition_variable published_changed_;
    // Under publishing_: memory before released_ is given back; the writer waits on
    // released_changed_ while it is kAhead past it and the reader is not waiting.
    std::size_t released_ = 0;
    bool readerWaits_ = false;
    bool readerDone_ = false;
    std::size_t releasedByReader_ = 0; // the reader's
    std::condition_variable released_changed_;
};
