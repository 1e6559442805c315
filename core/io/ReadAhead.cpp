#include "core/io/ReadAhead.h"

#include "core/io/ReadBytes.h"
#include "core/template/TemplateExpander.h"

#include <algorithm>
#include <cstring>
#include <system_error>

ReadAhead::ReadAhead(ByteSource& in, int fd) : in_(in), fd_(fd) {}

ReadAhead::~ReadAhead()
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

std::optional<std::size_t> ReadAhead::read(char* buffer, std::size_t size)
{
    if (!thread_.joinable()) {
        if (++reads_ != 3 || !SizeOf(fd_))
            return in_.read(buffer, size);
        for (Block& block : blocks_)
            block.bytes.reset(new char[kOutputBufferSize]);
        try {
            thread_ = std::thread([this] { readAll(); });
        } catch (const std::system_error&) {
            return in_.read(buffer, size);
        }
    }
    std::size_t have = 0;
    while (have < size && take(buffer + have, size - have, have)) {
    }
    if (have == 0 && failed_)
        return std::nullopt;
    return have;
}

bool ReadAhead::take(char* buffer, std::size_t size, std::size_t& have)
{
    if (ended_)
        return false;
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return ready_ > 0; });
    const Block& block = blocks_[first_];
    lock.unlock();
    // The block is no one else's until it is handed back.
    const std::size_t n = std::min(size, block.size - taken_);
    std::memcpy(buffer, block.bytes.get() + taken_, n);
    taken_ += n;
    have += n;
    if (taken_ == block.size) {
        taken_ = 0;
        ended_ = block.last;
        failed_ = block.failed;
        lock.lock();
        first_ = (first_ + 1) % kBlocks;
        --ready_;
        lock.unlock();
        changed_.notify_all();
    }
    return true;
}

void ReadAhead::readAll()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return ready_ < kBlocks || stopping_; });
        if (stopping_)
            return;
        Block& block = blocks_[(first_ + ready_) % kBlocks];
        lock.unlock();
        block.size = 0;
        block.failed = !ReadFill(in_, block.bytes.get(), kOutputBufferSize, block.size);
        block.last = block.failed || block.size < kOutputBufferSize;
        const bool last = block.last;
        lock.lock();
        ++ready_;
        changed_.notify_all();
        if (last)
            return;
    }
}
