#include "core/io/WriteBehind.h"

#include "core/template/TemplateExpander.h"

#include <algorithm>
#include <cstring>
#include <system_error>

WriteBehind::WriteBehind(ByteSink& out) : out_(out) {}

WriteBehind::~WriteBehind()
{
    if (!thread_.joinable())
        return;
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

ByteSource& WriteBehind::source(ByteSource& in)
{
    return source_.emplace(*this, in);
}

std::optional<std::size_t> WriteBehind::CountedSource::read(char* buffer, std::size_t size)
{
    {
        const std::lock_guard lock(owner_.mutex_);
        if (owner_.failedLocked())
            return 0;
    }
    const std::optional<std::size_t> got = in_.read(buffer, size);
    // Written one by one, the run would have stopped at the failed write, before this read.
    if (!got && !owner_.settle())
        return 0;
    ++owner_.reads_;
    return got;
}

void WriteBehind::fail(std::size_t read)
{
    if (!failedRead_)
        failedRead_ = read;
}

bool WriteBehind::write(std::string_view bytes)
{
    if (!thread_.joinable() && (writes_++ == 0 || !start()))
        return writeNow(bytes);
    while (!bytes.empty()) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return queued_ < kBuffers || failedLocked(); });
        if (failedLocked())
            return false;
        Piece& piece = pieces_[(first_ + queued_) % kBuffers];
        lock.unlock();
        // The piece is no one else's until it is queued.
        piece.size = std::min(bytes.size(), kOutputBufferSize);
        piece.read = reads_;
        std::memcpy(piece.bytes.get(), bytes.data(), piece.size);
        bytes.remove_prefix(piece.size);
        lock.lock();
        ++queued_;
        lock.unlock();
        changed_.notify_all();
    }
    return true;
}

bool WriteBehind::writeNow(std::string_view bytes)
{
    if (failedRead_)
        return false;
    if (out_.write(bytes))
        return true;
    const std::lock_guard lock(mutex_);
    fail(reads_);
    return false;
}

bool WriteBehind::start()
{
    if (failedRead_ || cannotStart_)
        return false;
    for (Piece& piece : pieces_)
        piece.bytes.reset(new char[kOutputBufferSize]);
    try {
        thread_ = std::thread([this] { writeAll(); });
    } catch (const std::system_error&) {
        // Written at once, as the first write was.
        cannotStart_ = true;
        return false;
    }
    return true;
}

void WriteBehind::writeAll()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return queued_ > 0 || stopping_; });
        if (queued_ == 0)
            return;
        const Piece& piece = pieces_[first_];
        bool ok = true;
        if (!failedLocked()) {
            lock.unlock();
            ok = out_.write({piece.bytes.get(), piece.size});
            lock.lock();
        }
        if (!ok)
            fail(piece.read);
        first_ = (first_ + 1) % kBuffers;
        --queued_;
        changed_.notify_all();
    }
}

bool WriteBehind::settle()
{
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return queued_ == 0; });
    return !failedLocked();
}

bool WriteBehind::settledInOrder()
{
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return queued_ == 0; });
    return !failedRead_ || *failedRead_ == reads_;
}
