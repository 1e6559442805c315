#include "core/template/OutputBuffer.h"

#include <cstring>
#include <utility>

OutputBuffer::OutputBuffer(ByteSink& sink, std::size_t capacity)
    : OutputBuffer([&sink](std::string_view bytes) { return sink.write(bytes); }, capacity)
{
    sink_ = &sink;
}

OutputBuffer::OutputBuffer(Writer writer, std::size_t capacity)
    : writer_(std::move(writer)), own_(new char[capacity]), buffer_(own_.get()), capacity_(capacity)
{}

void OutputBuffer::appendBeyondBuffer(std::string_view bytes)
{
    flush();
    if (bytes.size() >= capacity_) {
        write(bytes);
        return;
    }
    std::memcpy(buffer_ + used_, bytes.data(), bytes.size());
    used_ += bytes.size();
}

bool OutputBuffer::flush()
{
    write({buffer_, used_});
    used_ = 0;
    return !failed_;
}

void OutputBuffer::write(std::string_view bytes)
{
    if (failed_ || bytes.empty())
        return;
    failed_ = !writer_(bytes);
    if (sink_ != nullptr) {
        char* const lent = sink_->lend(capacity_);
        buffer_ = lent != nullptr ? lent : own_.get();
    }
}
