#include "core/io/WriteBehind.h"

#include <algorithm>
#include <cstring>

WriteBehind::WriteBehind(ByteSink& out) : out_(out) {}

ByteSource& WriteBehind::source(ByteSource& in)
{
    return source_.emplace(*this, in);
}

std::optional<std::size_t> WriteBehind::CountedSource::read(char* buffer, std::size_t size)
{
    if (owner_.failed())
        return 0;
    const std::optional<std::size_t> got = in_.read(buffer, size);
    // Written one by one, the run would have stopped at the failed write, before this read.
    if (!got && !owner_.settle())
        return 0;
    ++owner_.reads_;
    return got;
}

bool WriteBehind::failed()
{
    return pipeline_ ? pipeline_->stopped() : failedRead_.has_value();
}

bool WriteBehind::write(std::string_view bytes)
{
    if (!pipeline_ && (writes_++ == 0 || !start()))
        return writeNow(bytes);
    while (!bytes.empty()) {
        Piece* piece = lent_ != nullptr ? lent_ : pipeline_->acquire();
        lent_ = nullptr;
        if (piece == nullptr)
            return false;
        // The piece is no one else's until it is published.
        piece->size = std::min(bytes.size(), kOutputBufferSize);
        piece->read = reads_;
        if (bytes.data() != piece->bytes.get())
            std::memcpy(piece->bytes.get(), bytes.data(), piece->size);
        bytes.remove_prefix(piece->size);
        pipeline_->publish();
    }
    return true;
}

char* WriteBehind::lend(std::size_t size)
{
    if (!pipeline_ || size > kOutputBufferSize)
        return nullptr;
    if (lent_ == nullptr)
        lent_ = pipeline_->acquire();
    return lent_ != nullptr ? lent_->bytes.get() : nullptr;
}

bool WriteBehind::writeNow(std::string_view bytes)
{
    if (failedRead_)
        return false;
    if (out_.write(bytes))
        return true;
    failedRead_ = reads_;
    return false;
}

bool WriteBehind::start()
{
    if (failedRead_ || cannotStart_)
        return false;
    pipeline_.emplace(kShape);
    if (!pipeline_->startConsumer([this] { writeAll(); })) {
        // Written at once, as the first write was.
        pipeline_.reset();
        cannotStart_ = true;
        return false;
    }
    return true;
}

void WriteBehind::writeAll()
{
    while (const Piece* piece = pipeline_->next()) {
        if (!out_.write({piece->bytes.get(), piece->size})) {
            // Nothing after a failed write reaches the sink.
            failedRead_ = piece->read;
            pipeline_->stop();
            return;
        }
        pipeline_->release();
    }
}

bool WriteBehind::settle()
{
    if (pipeline_)
        return pipeline_->drain();
    return !failedRead_;
}

bool WriteBehind::settledInOrder()
{
    if (pipeline_ && pipeline_->drain())
        return true;
    return !failedRead_ || *failedRead_ == reads_;
}
