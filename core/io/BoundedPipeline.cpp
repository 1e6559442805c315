#include "core/io/BoundedPipeline.h"

#include <algorithm>
#include <system_error>
#include <utility>

PipelineControl::PipelineControl(const PipelineShape& shape)
    : shape_(shape), weights_(shape.blocks, 0)
{}

PipelineControl::~PipelineControl()
{
    endThread();
}

bool PipelineControl::startProducer(std::function<void()> work)
{
    return start(std::move(work), true);
}

bool PipelineControl::startConsumer(std::function<void()> work)
{
    return start(std::move(work), false);
}

bool PipelineControl::start(std::function<void()> work, bool producer)
{
    threadProduces_ = producer;
    try {
        thread_ = std::thread([this, producer, work = std::move(work)] {
            try {
                work();
            } catch (...) {
                {
                    const std::lock_guard lock(mutex_);
                    error_ = std::current_exception();
                }
                stop();
                return;
            }
            if (producer)
                close();
            else
                stop();
        });
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void PipelineControl::endThread()
{
    if (!thread_.joinable())
        return;
    if (threadProduces_)
        stop();
    else
        close();
    thread_.join();
}

void PipelineControl::join()
{
    endThread();
    rethrow();
}

void PipelineControl::rethrow() const
{
    if (error_)
        std::rethrow_exception(error_);
}

bool PipelineControl::producerMayGo(bool waited) const
{
    if (stopped_)
        return true;
    if (producerWaits_ == Waiting::Drain)
        return queued_ == 0;
    const std::size_t free = shape_.blocks - queued_;
    if (free < (waited ? std::max<std::size_t>(shape_.produceAt, 1) : 1))
        return false;
    return queued_ == 0 || shape_.weightLimit == 0 ||
           queuedWeight_ + wantedWeight_ <= shape_.weightLimit;
}

bool PipelineControl::consumerMayGo(bool waited) const
{
    if (stopped_ || closed_)
        return true;
    if (queued_ == 0)
        return false;
    return !waited || queued_ >= shape_.consumeAt || producerWaits_ != Waiting::None;
}

void PipelineControl::wakeConsumer()
{
    if (consumerWaits_ && consumerMayGo(true))
        consumerWakes_.notify_one();
}

void PipelineControl::wakeProducer()
{
    if (producerWaits_ != Waiting::None && producerMayGo(true))
        producerWakes_.notify_one();
}

std::optional<std::size_t> PipelineControl::acquire(std::size_t weight)
{
    std::unique_lock lock(mutex_);
    wantedWeight_ = weight;
    if (!producerMayGo(false)) {
        producerWaits_ = Waiting::Block;
        // The consumer may be waiting for more blocks than it will now be given.
        wakeConsumer();
        producerWakes_.wait(lock, [this] { return producerMayGo(true); });
        producerWaits_ = Waiting::None;
    }
    if (stopped_) {
        rethrow();
        return std::nullopt;
    }
    return (first_ + queued_) % shape_.blocks;
}

void PipelineControl::publish()
{
    const std::lock_guard lock(mutex_);
    weights_[(first_ + queued_) % shape_.blocks] = wantedWeight_;
    queuedWeight_ += wantedWeight_;
    ++queued_;
    wakeConsumer();
}

void PipelineControl::close()
{
    const std::lock_guard lock(mutex_);
    closed_ = true;
    consumerWakes_.notify_one();
}

bool PipelineControl::drain()
{
    std::unique_lock lock(mutex_);
    producerWaits_ = Waiting::Drain;
    wakeConsumer();
    producerWakes_.wait(lock, [this] { return producerMayGo(true); });
    producerWaits_ = Waiting::None;
    rethrow();
    return !stopped_;
}

std::optional<std::size_t> PipelineControl::next()
{
    std::unique_lock lock(mutex_);
    if (!consumerMayGo(false)) {
        consumerWaits_ = true;
        consumerWakes_.wait(lock, [this] { return consumerMayGo(true); });
        consumerWaits_ = false;
    }
    if (stopped_) {
        rethrow();
        return std::nullopt;
    }
    if (queued_ == 0)
        return std::nullopt; // closed, and every block handed over
    return first_;
}

void PipelineControl::release()
{
    const std::lock_guard lock(mutex_);
    queuedWeight_ -= weights_[first_];
    first_ = (first_ + 1) % shape_.blocks;
    --queued_;
    wakeProducer();
}

void PipelineControl::stop()
{
    const std::lock_guard lock(mutex_);
    stopped_ = true;
    producerWakes_.notify_one();
    consumerWakes_.notify_one();
}

bool PipelineControl::stopped()
{
    const std::lock_guard lock(mutex_);
    return stopped_;
}
