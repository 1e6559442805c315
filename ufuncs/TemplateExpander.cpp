#include "ufuncs/TemplateExpander.h"

#include <QFile>
#include <QIODevice>

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Runs between placeholders are short as a rule: sixteen bytes compared at once find the end of
// a short one sooner than the set-up of a library search, which takes over for the long ones.
std::size_t findByte(std::string_view text, char byte)
{
    constexpr std::size_t kQuick = 64;
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i wanted = _mm_set1_epi8(byte);
    for (; i + 16 <= std::min(text.size(), kQuick); i += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
        if (const int hits = _mm_movemask_epi8(_mm_cmpeq_epi8(block, wanted)); hits != 0)
            return i + std::size_t(__builtin_ctz(unsigned(hits)));
    }
#endif
    if (text.size() - i <= kQuick) {
        for (; i < text.size(); ++i) {
            if (text[i] == byte)
                return i;
        }
        return std::string_view::npos;
    }
    const void* found = std::memchr(text.data() + i, byte, text.size() - i);
    return found != nullptr ? std::size_t(static_cast<const char*>(found) - text.data())
                            : std::string_view::npos;
}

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

} // namespace

OutputBuffer::OutputBuffer(QIODevice& device, std::size_t capacity)
    : device_(device), buffer_(capacity)
{}

void OutputBuffer::appendBeyondBuffer(std::string_view bytes)
{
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
        if (!inPlaceholder_) {
            const std::size_t open = findByte(chunk, '{');
            if (outputOn_)
                out_.append(chunk.substr(0, open));
            if (open == std::string_view::npos)
                return;
            chunk.remove_prefix(open + 1);
            inPlaceholder_ = true;
            fieldName_.clear();
            tooLongReported_ = false;
            continue;
        }
        const std::size_t close = findByte(chunk, '}');
        if (close == std::string_view::npos) {
            fieldName_.append(withinLimit(chunk));
            return;
        }
        if (fieldName_.empty()) {
            // The whole name lies in this chunk: it is looked up where it stands, uncopied.
            evaluateFieldName(withinLimit(chunk.substr(0, close)));
        } else {
            fieldName_.append(withinLimit(chunk.substr(0, close)));
            evaluateFieldName(fieldName_);
        }
        inPlaceholder_ = false;
        chunk.remove_prefix(close + 1);
    }
}

std::string_view TemplateScanner::withinLimit(std::string_view bytes)
{
    const std::size_t room = kFieldNameLimit - fieldName_.size();
    if (bytes.size() <= room)
        return bytes;
    // Once per field name: a brace left open in a large template must not raise a box for
    // every byte that follows it.
    if (!tooLongReported_) {
        tooLongReported_ = true;
        onFieldNameTooLong_();
    }
    return bytes.substr(0, room);
}

void TemplateScanner::evaluateFieldName(std::string_view name)
{
    // A NUL ends a name for the comparison. No key holds one, so a name that is recognised as it
    // stands needs no search for it.
    if (applyFieldName(name))
        return;
    if (const std::size_t nul = name.find('\0'); nul != std::string_view::npos)
        applyFieldName(name.substr(0, nul));
}

bool TemplateScanner::applyFieldName(std::string_view name)
{
    if (startsWith(name, "ENDIF") && name.size() == 5) {
        outputOn_ = true;
        return true;
    }
    const bool condition = startsWith(name, "IF ");
    const auto key = FindTemplateKey(condition ? name.substr(3) : name);
    if (!key)
        return false;
    const std::string& value = values_[*key];
    if (condition) {
        if (value.empty())
            outputOn_ = false;
    } else if (outputOn_) {
        out_.append(value);
    }
    return true;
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

bool OpenTemplateFile(QFile& templateFile, std::string_view templatePath)
{
    return !templatePath.empty() && templateFile.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

std::optional<Message> ExpandTemplateFile(const ValueList& values, QFile& templateFile,
                                          std::string_view templatePath, QIODevice& out,
                                          std::optional<std::string_view> outPath,
                                          const std::function<void(const Message&)>& onNotice)
{
    if (!templateFile.isOpen())
        return Message{messages::unableToFind(templatePath)};
    if (!out.isOpen())
        return Message{outPath ? messages::unableToCreate(*outPath)
                               : std::string(messages::kUnableToCreateOut)};
    const auto status = ExpandTemplate(values, templateFile, out, [&onNotice] {
        onNotice({std::string(messages::kFieldNameTooLong), messages::kOops});
    });
    if (status == ExpandStatus::ReadFailed)
        return Message{messages::unableToRead(templatePath)};
    if (status == ExpandStatus::WriteFailed)
        return Message{outPath ? messages::unableToWrite(*outPath)
                               : std::string(messages::kUnableToWriteOut)};
    return std::nullopt;
}
