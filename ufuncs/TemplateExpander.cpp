#include "TemplateExpander.h"

#include <QIODevice>

#include <cstring>

OutputBuffer::OutputBuffer(QIODevice& device, std::size_t capacity)
    : device_(device), buffer_(capacity)
{
}

void OutputBuffer::append(std::string_view bytes)
{
    if (failed_)
        return;
    if (used_ + bytes.size() > buffer_.size())
        flush();
    if (bytes.size() >= buffer_.size()) {
        write(bytes);
        return;
    }
    std::memcpy(buffer_.data() + used_, bytes.data(), bytes.size());
    used_ += bytes.size();
}

bool OutputBuffer::flush()
{
    write({buffer_.data(), used_});
    used_ = 0;
    return !failed_;
}

void OutputBuffer::write(std::string_view bytes)
{
    if (failed_ || bytes.empty())
        return;
    const auto size = static_cast<qint64>(bytes.size());
    failed_ = device_.write(bytes.data(), size) != size;
}

TemplateScanner::TemplateScanner(const ValueList& values, OutputBuffer& out,
                                 std::function<void()> onFieldNameTooLong)
    : values_(values), out_(out), onFieldNameTooLong_(std::move(onFieldNameTooLong))
{
    fieldName_.reserve(kFieldNameLimit);
}

void TemplateScanner::feed(std::string_view chunk)
{
    while (!chunk.empty()) {
        const char wanted = inPlaceholder_ ? '}' : '{';
        const std::size_t at = chunk.find(wanted);
        const std::string_view run = chunk.substr(0, at);
        if (inPlaceholder_)
            appendToFieldName(run);
        else if (outputOn_)
            out_.append(run);
        if (at == std::string_view::npos)
            return;
        chunk.remove_prefix(at + 1);
        if (inPlaceholder_) {
            inPlaceholder_ = false;
            evaluateFieldName();
        } else {
            inPlaceholder_ = true;
            fieldName_.clear();
            tooLongReported_ = false;
        }
    }
}

void TemplateScanner::appendToFieldName(std::string_view bytes)
{
    const std::size_t room = kFieldNameLimit - fieldName_.size();
    if (bytes.size() > room) {
        // Once per field name: a brace left open in a large template must not raise a box for
        // every byte that follows it.
        if (!tooLongReported_) {
            tooLongReported_ = true;
            onFieldNameTooLong_();
        }
        bytes = bytes.substr(0, room);
    }
    fieldName_.append(bytes);
}

void TemplateScanner::evaluateFieldName()
{
    std::string_view name = fieldName_;
    name = name.substr(0, name.find('\0'));
    if (name == "ENDIF")
        outputOn_ = true;
    const bool condition = name.starts_with("IF ");
    const auto key = FindTemplateKey(condition ? name.substr(3) : name);
    if (!key)
        return;
    const std::string& value = values_[*key];
    if (condition) {
        if (value.empty())
            outputOn_ = false;
    } else if (outputOn_) {
        out_.append(value);
    }
}

ExpandStatus ExpandTemplate(const ValueList& values, QIODevice& templateFile, QIODevice& out,
                            const std::function<void()>& onFieldNameTooLong)
{
    OutputBuffer output(out);
    TemplateScanner scanner(values, output, onFieldNameTooLong);
    std::vector<char> chunk(kTemplateChunkSize);
    for (;;) {
        const qint64 got = templateFile.read(chunk.data(), qint64(chunk.size()));
        if (got < 0) {
            output.flush();
            return ExpandStatus::ReadFailed;
        }
        if (got == 0)
            break;
        scanner.feed({chunk.data(), std::size_t(got)});
        if (output.failed())
            return ExpandStatus::WriteFailed;
    }
    return output.flush() ? ExpandStatus::Ok : ExpandStatus::WriteFailed;
}
