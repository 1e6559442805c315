#include "core/template/TemplateExpander.h"

#include <algorithm>
#include <cstring>

namespace {

// A prefix test the compiler can unroll, for the few fixed words of the template language.
template <std::size_t N>
bool startsWith(std::string_view text, const char (&prefix)[N])
{
    if (text.size() < N - 1)
        return false;
    for (std::size_t i = 0; i < N - 1; ++i) {
        if (text[i] != prefix[i])
            return false;
    }
    return true;
}

std::optional<FieldName> readWholeName(std::string_view name)
{
    if (startsWith(name, "ENDIF") && name.size() == 5)
        return FieldName{FieldName::EndIf, 0};
    const bool condition = startsWith(name, "IF ");
    const auto key = FindTemplateKey(condition ? name.substr(3) : name);
    if (!key)
        return std::nullopt;
    return FieldName{condition ? FieldName::Condition : FieldName::Value, std::uint8_t(*key)};
}

} // namespace

std::optional<FieldName> ReadFieldName(std::string_view name)
{
    // No key holds a NUL, so a name that is recognised as it stands needs no search for one.
    if (const auto field = readWholeName(name))
        return field;
    if (const std::size_t nul = name.find('\0'); nul != std::string_view::npos)
        return readWholeName(name.substr(0, nul));
    return std::nullopt;
}

OutputBuffer::OutputBuffer(ByteSink& sink, std::size_t capacity)
    : OutputBuffer([&sink](std::string_view bytes) { return sink.write(bytes); }, capacity)
{}

OutputBuffer::OutputBuffer(Writer writer, std::size_t capacity)
    : writer_(std::move(writer)), buffer_(new char[capacity]), capacity_(capacity)
{}

void OutputBuffer::appendBeyondBuffer(std::string_view bytes)
{
    flush();
    if (bytes.size() >= capacity_) {
        write(bytes);
        return;
    }
    std::memcpy(buffer_.get() + used_, bytes.data(), bytes.size());
    used_ += bytes.size();
}

bool OutputBuffer::flush()
{
    write({buffer_.get(), used_});
    used_ = 0;
    return !failed_;
}

void OutputBuffer::write(std::string_view bytes)
{
    if (failed_ || bytes.empty())
        return;
    failed_ = !writer_(bytes);
}

TemplateTokenizer::TemplateTokenizer() = default;

TemplateScanner::TemplateScanner(const ValueList& values, OutputBuffer& out,
                                 std::function<void()> onFieldNameTooLong)
    : values_(values), out_(out), onFieldNameTooLong_(std::move(onFieldNameTooLong))
{}

void TemplateScanner::feed(std::string_view chunk)
{
    tokenizer_.feed(chunk, *this);
}

CompiledTemplate::CompiledTemplate() = default;

void CompiledTemplate::feed(std::string_view chunk)
{
    tokenizer_.feed(chunk, *this);
}

void CompiledTemplate::finish()
{
    tokenizer_ = TemplateTokenizer();
}

void CompiledTemplate::literal(std::string_view bytes)
{
    // A run cut by a chunk boundary is joined again.
    if (!steps_.empty() && steps_.back().kind == Step::Literal)
        steps_.back().size += bytes.size();
    else
        steps_.push_back({Step::Literal, {}, literals_.size(), bytes.size()});
    literals_.append(bytes);
}

void CompiledTemplate::field(FieldName name)
{
    steps_.push_back({Step::Field, name, 0, 0});
}

void CompiledTemplate::fieldNameTooLong()
{
    steps_.push_back({Step::NameTooLong, {}, 0, 0});
}

void CompiledTemplate::expand(const ValueList& values, OutputBuffer& out,
                              const std::function<void()>& onFieldNameTooLong) const
{
    // Replayed into the streaming scanner, so the language's rules are written once.
    TemplateScanner scanner(values, out, onFieldNameTooLong);
    for (const Step& step : steps_) {
        switch (step.kind) {
        case Step::Literal:
            scanner.literal({literals_.data() + step.offset, step.size});
            break;
        case Step::Field:
            scanner.field(step.field);
            break;
        case Step::NameTooLong:
            scanner.fieldNameTooLong();
            break;
        }
    }
}

ExpandStatus ExpandTemplate(const ValueList& values, ByteSource& templateFile, ByteSink& out,
                            const std::function<void()>& onFieldNameTooLong)
{
    OutputBuffer output(out);
    TemplateScanner scanner(values, output, onFieldNameTooLong);
    const std::unique_ptr<char[]> chunk(new char[kTemplateChunkSize]);
    for (;;) {
        const std::optional<std::size_t> got = templateFile.read(chunk.get(), kTemplateChunkSize);
        if (!got) {
            output.flush();
            return ExpandStatus::ReadFailed;
        }
        if (*got == 0)
            break;
        scanner.feed({chunk.get(), *got});
        if (output.failed())
            return ExpandStatus::WriteFailed;
    }
    return output.flush() ? ExpandStatus::Ok : ExpandStatus::WriteFailed;
}

std::optional<Message> ExpandTemplateFile(const ValueList& values, ByteSource* templateFile,
                                          std::string_view templatePath, ByteSink* out,
                                          std::optional<std::string_view> outPath,
                                          const std::function<void(const Message&)>& onNotice)
{
    if (templateFile == nullptr)
        return messages::unableToFind(templatePath);
    if (out == nullptr)
        return outPath ? messages::unableToCreate(*outPath) : messages::kUnableToCreateOut;
    const auto status = ExpandTemplate(values, *templateFile, *out,
                                       [&onNotice] { onNotice(messages::kFieldNameTooLong); });
    if (status == ExpandStatus::ReadFailed)
        return messages::unableToRead(templatePath);
    if (status == ExpandStatus::WriteFailed)
        return outPath ? messages::unableToWrite(*outPath) : messages::kUnableToWriteOut;
    return std::nullopt;
}
