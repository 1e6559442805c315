#include "core/io/GrowingText.h"

#include "core/io/AddressSpace.h"

#include <algorithm>
#include <cstring>

namespace {

std::size_t roundedUp(std::size_t size)
{
    return (size + kCommitStep - 1) / kCommitStep * kCommitStep;
}

} // namespace

GrowingText::GrowingText(std::size_t capacity)
    : base_(ReserveAddressSpace(roundedUp(capacity))), capacity_(roundedUp(capacity))
{}

GrowingText::~GrowingText()
{
    if (base_ != nullptr)
        ReleaseAddressSpace(base_, capacity_);
}

bool GrowingText::append(std::string_view bytes)
{
    if (overflowed_)
        return false;
    {
        std::unique_lock lock(publishing_);
        released_changed_.wait(
            lock, [this] { return written_ - released_ < kAhead || readerWaits_ || readerDone_; });
        // Past the window for a reader that waits, by one append each time it waits.
        if (written_ - released_ >= kAhead)
            readerWaits_ = false;
    }
    if (bytes.size() > capacity_ - written_) {
        overflowed_ = true;
        return false;
    }
    if (written_ + bytes.size() > committed_) {
        const std::size_t needed = roundedUp(written_ + bytes.size());
        if (!CommitAddressSpace(base_ + committed_, needed - committed_)) {
            overflowed_ = true;
            return false;
        }
        committed_ = needed;
    }
    std::memcpy(base_ + written_, bytes.data(), bytes.size());
    written_ += bytes.size();
    publish(written_);
    return true;
}

void GrowingText::complete()
{
    publish(written_ | kWhole);
}

void GrowingText::publish(std::size_t published)
{
    {
        std::lock_guard lock(publishing_);
        published_.store(published, std::memory_order_release);
    }
    published_changed_.notify_one();
}

std::string_view GrowingText::waitPast(std::size_t read)
{
    const auto ready = [read](std::size_t published) {
        return (published & ~kWhole) > read || (published & kWhole) != 0;
    };
    std::size_t published = published_.load(std::memory_order_acquire);
    if (!ready(published)) {
        std::unique_lock lock(publishing_);
        published = published_.load(std::memory_order_acquire);
        if (!ready(published)) {
            readerWaits_ = true;
            released_changed_.notify_one();
            published_changed_.wait(lock, [&] {
                published = published_.load(std::memory_order_acquire);
                return ready(published);
            });
            readerWaits_ = false;
        }
    }
    return {base_, published & ~kWhole};
}

void GrowingText::release(std::size_t before)
{
    // Whole steps only, below what was written: those are committed.
    const std::size_t until =
        std::min(before, published_.load(std::memory_order_acquire) & ~kWhole) / kCommitStep *
        kCommitStep;
    if (until <= releasedByReader_)
        return;
    DecommitAddressSpace(base_ + releasedByReader_, until - releasedByReader_);
    releasedByReader_ = until;
    {
        std::lock_guard lock(publishing_);
        released_ = until;
    }
    released_changed_.notify_one();
}

void GrowingText::readerDone()
{
    {
        std::lock_guard lock(publishing_);
        readerDone_ = true;
    }
    released_changed_.notify_one();
}
