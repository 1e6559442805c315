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
    const std::string_view lookup = condition ? name.substr(3) : name;
    const auto kind = condition ? FieldName::Condition : FieldName::Value;
    if (const auto key = FindTemplateKey(lookup))
        return FieldName{kind, std::uint8_t(*key)};
    if (startsWith(lookup, "TEXT ") && IsSharedTextName(lookup.substr(kSharedTextWord.size())))
        return FieldName{kind, 0,
                         std::uint8_t(name.size() - lookup.size() + kSharedTextWord.size())};
    return std::nullopt;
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

TemplateTokenizer::TemplateTokenizer() = default;

TemplateScanner::TemplateScanner(const ValueList& values, OutputBuffer& out,
                                 std::function<void()> onFieldNameTooLong, SharedTexts* texts)
    : values_(values), out_(out), onFieldNameTooLong_(std::move(onFieldNameTooLong)), texts_(texts)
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

void CompiledTemplate::sharedText(FieldName name, std::string_view textName)
{
    // The name is kept with the literal runs, a step of its own between them.
    steps_.push_back({Step::Text, name, literals_.size(), textName.size()});
    literals_.append(textName);
}

void CompiledTemplate::fieldNameTooLong()
{
    steps_.push_back({Step::NameTooLong, {}, 0, 0});
}

std::optional<Message> CompiledTemplate::expand(const ValueList& values, OutputBuffer& out,
                                                const std::function<void()>& onFieldNameTooLong,
                                                SharedTexts* texts) const
{
    // Replayed into the streaming scanner, so the language's rules are written once.
    TemplateScanner scanner(values, out, onFieldNameTooLong, texts);
    for (const Step& step : steps_) {
        switch (step.kind) {
        case Step::Literal:
            scanner.literal({literals_.data() + step.offset, step.size});
            break;
        case Step::Field:
            scanner.field(step.field);
            break;
        case Step::Text:
            scanner.sharedText(step.field, {literals_.data() + step.offset, step.size});
            break;
        case Step::NameTooLong:
            scanner.fieldNameTooLong();
            break;
        }
    }
    return scanner.textProblem();
}

ExpandStatus ExpandTemplate(const ValueList& values, ByteSource& templateFile, ByteSink& out,
                            const std::function<void()>& onFieldNameTooLong, SharedTexts* texts,
                            std::optional<Message>* textProblem)
{
    OutputBuffer output(out);
    TemplateScanner scanner(values, output, onFieldNameTooLong, texts);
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
    if (!output.flush())
        return ExpandStatus::WriteFailed;
    if (!scanner.textProblem())
        return ExpandStatus::Ok;
    if (textProblem != nullptr)
        *textProblem = scanner.textProblem();
    return ExpandStatus::TextMissing;
}

std::optional<Message> ExpandTemplateFile(const ValueList& values, ByteSource* templateFile,
                                          std::string_view templatePath, ByteSink* out,
                                          std::optional<std::string_view> outPath,
                                          const std::function<void(const Message&)>& onNotice,
                                          SharedTexts* texts)
{
    if (templateFile == nullptr)
        return messages::unableToFind(templatePath);
    if (out == nullptr)
        return outPath ? messages::unableToCreate(*outPath) : messages::kUnableToCreateOut;
    std::optional<Message> textProblem;
    const auto status = ExpandTemplate(
        values, *templateFile, *out, [&onNotice] { onNotice(messages::kFieldNameTooLong); }, texts,
        &textProblem);
    if (status == ExpandStatus::TextMissing)
        return textProblem;
    if (status == ExpandStatus::ReadFailed)
        return messages::unableToRead(templatePath);
    if (status == ExpandStatus::WriteFailed)
        return outPath ? messages::unableToWrite(*outPath) : messages::kUnableToWriteOut;
    return std::nullopt;
}
