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
// bears the cost of the system clearing fresh pages (for a large ad, as much as checking it).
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
};
