#include "core/io/ReadAhead.h"

#include "core/io/ReadBytes.h"

#include <algorithm>
#include <cstring>

ReadAhead::ReadAhead(ByteSource& in, int fd) : in_(in), fd_(fd) {}

std::optional<std::size_t> ReadAhead::read(char* buffer, std::size_t size)
{
    if (!pipeline_) {
        if (++reads_ != 3 || !SizeOf(fd_))
            return in_.read(buffer, size);
        pipeline_.emplace(kShape);
        if (!pipeline_->startProducer([this] { readAll(); })) {
            pipeline_.reset();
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
    if (current_ == nullptr) {
        current_ = pipeline_->next();
        if (current_ == nullptr) {
            // Stopped: no thread stops it but this one's destructor.
            ended_ = true;
            return false;
        }
    }
    // The block is no one else's until it is released.
    const std::size_t n = std::min(size, current_->size - taken_);
    std::memcpy(buffer, current_->bytes.get() + taken_, n);
    taken_ += n;
    have += n;
    if (taken_ == current_->size) {
        taken_ = 0;
        ended_ = current_->last;
        failed_ = current_->failed;
        current_ = nullptr;
        pipeline_->release();
    }
    return true;
}

void ReadAhead::readAll()
{
    while (Block* block = pipeline_->acquire()) {
        block->size = 0;
        block->failed = !ReadFill(in_, block->bytes.get(), kBlockSize, block->size);
        block->last = block->failed || block->size < kBlockSize;
        const bool last = block->last;
        pipeline_->publish();
        if (last)
            return;
    }
}
