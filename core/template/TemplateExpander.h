#pragma once

#include "core/ByteStream.h"
#include "core/Messages.h"
#include "core/template/TemplateKeys.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The template is read in chunks of this many bytes; chunk boundaries never change the result.
inline constexpr std::size_t kTemplateChunkSize = 49998;
// A field name keeps at most this many bytes; the rest of a longer one is dropped.
inline constexpr std::size_t kFieldNameLimit = 50000;

// What an output buffer holds before it writes.
inline constexpr std::size_t kOutputBufferSize = std::size_t{256} * 1024;

// Collects output and hands it to a writer in large writes. After a failed write it drops
// everything and remembers the failure until reset.
class OutputBuffer
{
public:
    // Writes all of the bytes; false when it could not.
    using Writer = std::function<bool(std::string_view)>;

    explicit OutputBuffer(ByteSink& sink, std::size_t capacity = kOutputBufferSize);
    explicit OutputBuffer(Writer writer, std::size_t capacity = kOutputBufferSize);
    ~OutputBuffer() = default;
    OutputBuffer(const OutputBuffer&) = delete;
    OutputBuffer& operator=(const OutputBuffer&) = delete;

    void append(std::string_view bytes)
    {
        // Inline: a dense template appends a few bytes twice for every placeholder.
        if (bytes.size() <= capacity_ - used_) {
            copyInto(buffer_.get() + used_, bytes);
            used_ += bytes.size();
        } else {
            appendBeyondBuffer(bytes);
        }
    }
    // Writes what is buffered; false once any write has failed.
    bool flush();
    bool failed() const { return failed_; }
    // Drops what is buffered and any failure, so that the buffer can serve the next output.
    void reset()
    {
        used_ = 0;
        failed_ = false;
    }

private:
    // A run of up to 16 bytes in two copies that may overlap, with no call of memcpy: most of
    // what a dense template appends is that short.
    static void copyInto(char* to, std::string_view bytes)
    {
        const char* from = bytes.data();
        const std::size_t size = bytes.size();
        if (size >= 8 && size <= 16) {
            copyWord<8>(to, from);
            copyWord<8>(to + size - 8, from + size - 8);
        } else if (size >= 4 && size < 8) {
            copyWord<4>(to, from);
            copyWord<4>(to + size - 4, from + size - 4);
        } else {
            std::memcpy(to, from, size);
        }
    }
    template <std::size_t N>
    static void copyWord(char* to, const char* from)
    {
        char word[N];
        std::memcpy(word, from, N);
        std::memcpy(to, word, N);
    }
    void appendBeyondBuffer(std::string_view bytes);
    void write(std::string_view bytes);

    Writer writer_;
    // Not value-initialised: a buffer made for every ad must not be zero-filled each time.
    std::unique_ptr<char[]> buffer_;
    std::size_t capacity_;
    std::size_t used_ = 0;
    bool failed_ = false;
};

// What a field name stands for once its "}" has arrived.
struct FieldName
{
    enum Kind : std::uint8_t { Value, Condition, EndIf };
    Kind kind;
    std::uint8_t key; // for Value and Condition
};

// The scanner of the template language, without its output: literal bytes, field names and
// over-long names go to the sink as they are found. Its state carries over from one chunk to the
// next, so chunk boundaries never change what the sink receives but for how literal runs are cut.
class TemplateTokenizer
{
public:
    TemplateTokenizer();

    // Sink has literal(std::string_view), field(FieldName) and fieldNameTooLong(). A sink that
    // has placeholder(std::string_view name, std::optional<FieldName>) is given every closed
    // placeholder instead of field(), known or not, its name cut at kFieldNameLimit.
    template <class Sink>
    void feed(std::string_view chunk, Sink& sink);

    // Whether a "{" is open, and where the last one was, counted over everything fed.
    bool inPlaceholder() const { return inPlaceholder_; }
    std::size_t placeholderOffset() const { return placeholderOffset_; }

private:
    // The part of bytes that still fits the field name held so far.
    template <class Sink>
    std::string_view withinLimit(std::string_view bytes, Sink& sink);
    template <class Sink>
    void evaluate(std::string_view name, Sink& sink);

    // The names met last and what each stands for: a dense template repeats a few names
    // thousands of times, and a name found here needs no lookup.
    struct CachedName
    {
        std::uint8_t size = 0; // 0: empty, as no name that is looked up here is
        bool isField = false;
        FieldName field{};
        char bytes[32];
    };
    // The entry for the name, filled when it held another.
    const CachedName& cachedReading(std::string_view name);

    std::array<CachedName, 16> cache_{};
    std::string fieldName_;
    std::size_t fed_ = 0;
    std::size_t placeholderOffset_ = 0;
    bool inPlaceholder_ = false;
    bool tooLongReported_ = false;
};

// A name as the language reads it, or nothing when it is no key, no condition on a key and no
// ENDIF. A NUL ends the name.
std::optional<FieldName> ReadFieldName(std::string_view name);

// The template language: literal bytes are copied, "{KEY}" writes the key's value, "{IF KEY}"
// turns the output off when the value is empty, "{ENDIF}" turns it on again, and every other
// braced text vanishes. The scanner keeps its state from one chunk to the next.
class TemplateScanner
{
public:
    // onFieldNameTooLong is called once for each field name that outgrows kFieldNameLimit.
    TemplateScanner(const ValueList& values, OutputBuffer& out,
                    std::function<void()> onFieldNameTooLong);

    void feed(std::string_view chunk);

    // The sink's side, for the tokenizer.
    void literal(std::string_view bytes)
    {
        if (outputOn_)
            out_.append(bytes);
    }
    void field(FieldName name);
    void fieldNameTooLong() { onFieldNameTooLong_(); }

private:
    const ValueList& values_;
    OutputBuffer& out_;
    std::function<void()> onFieldNameTooLong_;
    TemplateTokenizer tokenizer_;
    bool outputOn_ = true;
};

// A template scanned once, for expanding it for many ads: its literal runs and its field names in
// order. Expanding it writes exactly what TemplateScanner writes for the same bytes, and reports
// the same over-long field names.
class CompiledTemplate
{
public:
    CompiledTemplate();

    // The template's bytes, in chunks of any size, then finish().
    void feed(std::string_view chunk);
    // A placeholder still open at the end is dropped, as ExpandTemplate drops it.
    void finish();

    void expand(const ValueList& values, OutputBuffer& out,
                const std::function<void()>& onFieldNameTooLong) const;

    // The sink's side, for the tokenizer.
    void literal(std::string_view bytes);
    void field(FieldName name);
    void fieldNameTooLong();

private:
    struct Step
    {
        enum Kind : std::uint8_t { Literal, Field, NameTooLong };
        Kind kind;
        FieldName field;    // of a Field step
        std::size_t offset; // of a literal run in literals_
        std::size_t size;
    };

    std::string literals_;
    std::vector<Step> steps_;
    TemplateTokenizer tokenizer_;
};

enum class ExpandStatus { Ok, ReadFailed, WriteFailed };

// Streams the template from its source into the sink; memory stays bounded whatever the size. A
// placeholder still open at the end of the template is dropped.
ExpandStatus ExpandTemplate(const ValueList& values, ByteSource& templateFile, ByteSink& out,
                            const std::function<void()>& onFieldNameTooLong);

// Expands the template into out and says what went wrong in the words the user sees: nothing
// when the ad is written. The caller has tried to open both, in its own order (Generate Ad opens
// the template, then out.htm; bidloom-cli its output, then the template); a null one could not
// be opened. outPath names out in the messages; none for out.htm, which the window names in its
// own words. A field name that outgrows kFieldNameLimit is told to onNotice when it is met; the
// work goes on.
std::optional<Message> ExpandTemplateFile(const ValueList& values, ByteSource* templateFile,
                                          std::string_view templatePath, ByteSink* out,
                                          std::optional<std::string_view> outPath,
                                          const std::function<void(const Message&)>& onNotice);

// The tokenizer is defined here, so that any sink can use it: the scanner, the compiled
// template and the template checker.

namespace detail {

template <typename Word>
inline Word load(const char* bytes)
{
    Word word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

// The library's search, after a look at the first sixteen bytes in two word loads: in a dense
// template most runs between braces are that short, and memchr's call costs more than they do.
// (A sixteen-byte SSE2 search of the short runs was 7% slower than memchr alone on the dense
// template, 64 MiB, 25 paired runs, bench/expand_vs_cat.py's dense kind.)
inline std::size_t findByte(std::string_view text, char byte)
{
    std::size_t offset = 0;
    if constexpr (std::endian::native == std::endian::little) {
        constexpr std::uint64_t ones = 0x0101010101010101;
        const std::uint64_t pattern = ones * std::uint8_t(byte);
        for (; offset < 16 && offset + 8 <= text.size(); offset += 8) {
            // The lowest byte that is byte sets the lowest high bit; a borrow only sets bits
            // above it.
            const std::uint64_t x = load<std::uint64_t>(text.data() + offset) ^ pattern;
            const std::uint64_t found = (x - ones) & ~x & (ones << 7);
            if (found != 0)
                return offset + std::size_t(std::countr_zero(found)) / 8;
        }
    }
    const void* found = std::memchr(text.data() + offset, byte, text.size() - offset);
    return found != nullptr ? std::size_t(static_cast<const char*>(found) - text.data())
                            : std::string_view::npos;
}

// Whether the first size bytes (1 to 32) of a and b are the same, in a few word compares that
// overlap rather than a call of memcmp: a dense template compares a name at every placeholder.
inline bool sameShortBytes(const char* a, const char* b, std::size_t size)
{
    if (size < 4) {
        for (std::size_t i = 0; i < size; ++i) {
            if (a[i] != b[i])
                return false;
        }
        return true;
    }
    if (size < 8)
        return load<std::uint32_t>(a) == load<std::uint32_t>(b) &&
               load<std::uint32_t>(a + size - 4) == load<std::uint32_t>(b + size - 4);
    bool same = load<std::uint64_t>(a) == load<std::uint64_t>(b) &&
                load<std::uint64_t>(a + size - 8) == load<std::uint64_t>(b + size - 8);
    for (std::size_t offset = 8; same && offset + 8 < size; offset += 8)
        same = load<std::uint64_t>(a + offset) == load<std::uint64_t>(b + offset);
    return same;
}

} // namespace detail

template <class Sink>
void TemplateTokenizer::feed(std::string_view chunk, Sink& sink)
{
    const char* const start = chunk.data();
    const std::size_t base = fed_;
    fed_ += chunk.size();
    if (inPlaceholder_) {
        const std::size_t close = detail::findByte(chunk, '}');
        fieldName_.append(withinLimit(chunk.substr(0, close), sink));
        if (close == std::string_view::npos)
            return;
        evaluate(fieldName_, sink);
        // Kept empty outside a placeholder, so that a name met whole needs no clear.
        fieldName_.clear();
        inPlaceholder_ = false;
        chunk.remove_prefix(close + 1);
    }
    while (!chunk.empty()) {
        const std::size_t open = detail::findByte(chunk, '{');
        if (open != 0)
            sink.literal(chunk.substr(0, open));
        if (open == std::string_view::npos)
            return;
        placeholderOffset_ = base + std::size_t(chunk.data() - start) + open;
        chunk.remove_prefix(open + 1);
        tooLongReported_ = false;
        const std::size_t close = detail::findByte(chunk, '}');
        if (close == std::string_view::npos) {
            fieldName_.append(withinLimit(chunk, sink));
            inPlaceholder_ = true;
            return;
        }
        // The whole name lies in this chunk: it is looked up where it stands, uncopied.
        evaluate(withinLimit(chunk.substr(0, close), sink), sink);
        chunk.remove_prefix(close + 1);
    }
}

template <class Sink>
std::string_view TemplateTokenizer::withinLimit(std::string_view bytes, Sink& sink)
{
    const std::size_t room = kFieldNameLimit - fieldName_.size();
    if (bytes.size() <= room)
        return bytes;
    // Once per field name: a brace left open in a large template must not raise a box for
    // every byte that follows it.
    if (!tooLongReported_) {
        tooLongReported_ = true;
        sink.fieldNameTooLong();
    }
    return bytes.substr(0, room);
}

template <class Sink>
void TemplateTokenizer::evaluate(std::string_view name, Sink& sink)
{
    if constexpr (requires { sink.placeholder(name, ReadFieldName(name)); }) {
        sink.placeholder(name, ReadFieldName(name));
    } else if (name.empty() || name.size() > sizeof(CachedName::bytes)) {
        if (const auto field = ReadFieldName(name))
            sink.field(*field);
    } else if (const CachedName& entry = cachedReading(name); entry.isField) {
        sink.field(entry.field);
    }
}

inline const TemplateTokenizer::CachedName& TemplateTokenizer::cachedReading(std::string_view name)
{
    const std::size_t size = name.size();
    CachedName& entry = cache_[(size * 7 + std::size_t(std::uint8_t(name[0])) +
                                std::size_t(std::uint8_t(name[size - 1])) * 3) %
                               cache_.size()];
    if (entry.size != size || !detail::sameShortBytes(entry.bytes, name.data(), size)) {
        entry.size = std::uint8_t(size);
        std::memcpy(entry.bytes, name.data(), size);
        const auto field = ReadFieldName(name);
        entry.isField = field.has_value();
        entry.field = field.value_or(FieldName{});
    }
    return entry;
}

inline void TemplateScanner::field(FieldName name)
{
    switch (name.kind) {
    case FieldName::EndIf:
        outputOn_ = true;
        break;
    case FieldName::Condition:
        if (values_[name.key].empty())
            outputOn_ = false;
        break;
    case FieldName::Value:
        if (outputOn_)
            out_.append(values_[name.key]);
        break;
    }
}
