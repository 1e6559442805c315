#pragma once

#include "core/ByteStream.h"
#include "core/Messages.h"
#include "core/template/SharedTexts.h"
#include "core/template/TemplateKeys.h"

#include <algorithm>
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

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
            copyInto(buffer_ + used_, bytes);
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
    // A run of up to 64 bytes in copies of words that may overlap, with no call of memcpy: most
    // of what a dense template appends, its short literal runs and values, is that short. (Up to
    // 16 bytes only, the dense template took 1.07 times as long in bench/expand_memory.)
    static void copyInto(char* to, std::string_view bytes)
    {
        const char* from = bytes.data();
        const std::size_t size = bytes.size();
        if (size > 64) {
            std::memcpy(to, from, size);
        } else if (size >= 16) {
            for (std::size_t offset = 0; offset + 16 < size; offset += 16)
                copyWord<16>(to + offset, from + offset);
            copyWord<16>(to + size - 16, from + size - 16);
        } else if (size >= 8) {
            copyWord<8>(to, from);
            copyWord<8>(to + size - 8, from + size - 8);
        } else if (size >= 4) {
            copyWord<4>(to, from);
            copyWord<4>(to + size - 4, from + size - 4);
        } else if (size >= 2) {
            copyWord<2>(to, from);
            copyWord<2>(to + size - 2, from + size - 2);
        } else if (size == 1) {
            *to = *from;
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
    // The sink, when it may lend its own buffers (ByteSink::lend).
    ByteSink* sink_ = nullptr;
    // Not value-initialised: a buffer made for every ad must not be zero-filled each time.
    std::unique_ptr<char[]> own_;
    char* buffer_; // own_, or the sink's buffer lent after the last write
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
    // Of a shared text, "{TEXT name}" (a Value) or "{IF TEXT name}" (a Condition): where the
    // text's name begins in the field name; 0 for a key. (key is then 0, and means nothing.)
    std::uint8_t text = 0;
};

// The words that name a shared text: "{TEXT name}", "{IF TEXT name}". No template before them
// could hold such a name to any effect: it vanished, as every name that is no key does.
inline constexpr std::string_view kSharedTextWord = "TEXT ";

// The name of the shared text that a field name read as one names.
inline std::string_view SharedTextName(std::string_view fieldName, FieldName field)
{
    return fieldName.substr(0, fieldName.find('\0')).substr(field.text);
}

// The scanner of the template language, without its output: literal bytes, field names and
// over-long names go to the sink as they are found. Its state carries over from one chunk to the
// next, so chunk boundaries never change what the sink receives but for how literal runs are cut.
class TemplateTokenizer
{
public:
    TemplateTokenizer();

    // Sink has literal(std::string_view), field(FieldName) and fieldNameTooLong(), and is given
    // a shared text's placeholder through sharedText(FieldName, std::string_view textName) when
    // it has that (else through field()). A sink that has placeholder(std::string_view name,
    // std::optional<FieldName>) is given every closed placeholder instead, known or not, its
    // name cut at kFieldNameLimit.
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
    template <class Sink>
    static void known(std::string_view name, FieldName field, Sink& sink);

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
    // onFieldNameTooLong is called once for each field name that outgrows kFieldNameLimit. texts
    // are the shared texts that "{TEXT name}" puts in; none: there are none.
    TemplateScanner(const ValueList& values, OutputBuffer& out,
                    std::function<void()> onFieldNameTooLong, SharedTexts* texts = nullptr);

    void feed(std::string_view chunk);

    // The sink's side, for the tokenizer.
    void literal(std::string_view bytes)
    {
        if (outputOn_)
            out_.append(bytes);
    }
    void field(FieldName name);
    void sharedText(FieldName name, std::string_view textName);
    void fieldNameTooLong() { onFieldNameTooLong_(); }

    // The first shared text that the ad needed and did not get (none of the name, or one that
    // cannot be used), in the user's words. The expansion goes on without it, as without an
    // unknown placeholder.
    const std::optional<Message>& textProblem() const { return textProblem_; }

private:
    const ValueList& values_;
    OutputBuffer& out_;
    std::function<void()> onFieldNameTooLong_;
    SharedTexts* texts_;
    std::optional<Message> textProblem_;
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

    // What TemplateScanner::textProblem() gives for the same expansion: nothing when every
    // shared text the ad needed was there.
    std::optional<Message> expand(const ValueList& values, OutputBuffer& out,
                                  const std::function<void()>& onFieldNameTooLong,
                                  SharedTexts* texts = nullptr) const;

    // The sink's side, for the tokenizer.
    void literal(std::string_view bytes);
    void field(FieldName name);
    void sharedText(FieldName name, std::string_view textName);
    void fieldNameTooLong();

private:
    struct Step
    {
        enum Kind : std::uint8_t { Literal, Field, Text, NameTooLong };
        Kind kind;
        FieldName field;    // of a Field or Text step
        std::size_t offset; // of a literal run, or a text's name, in literals_
        std::size_t size;
    };

    std::string literals_;
    std::vector<Step> steps_;
    TemplateTokenizer tokenizer_;
};

// TextMissing: the ad is written whole, but a shared text it needed was not there.
enum class ExpandStatus { Ok, ReadFailed, WriteFailed, TextMissing };

// Streams the template from its source into the sink; memory stays bounded whatever the size. A
// placeholder still open at the end of the template is dropped. textProblem, when given, receives
// what TemplateScanner::textProblem() says of a TextMissing.
ExpandStatus ExpandTemplate(const ValueList& values, ByteSource& templateFile, ByteSink& out,
                            const std::function<void()>& onFieldNameTooLong,
                            SharedTexts* texts = nullptr,
                            std::optional<Message>* textProblem = nullptr);

// Expands the template into out and says what went wrong in the words the user sees: nothing
// when the ad is written. The caller has tried to open both, in its own order (Generate Ad opens
// the template, then out.htm; bidloom-cli its output, then the template); a null one could not
// be opened. outPath names out in the messages; none for out.htm, which the window names in its
// own words. A field name that outgrows kFieldNameLimit is told to onNotice when it is met; the
// work goes on. A shared text that the ad needs and texts lack is the message once the rest is
// written.
std::optional<Message> ExpandTemplateFile(const ValueList& values, ByteSource* templateFile,
                                          std::string_view templatePath, ByteSink* out,
                                          std::optional<std::string_view> outPath,
                                          const std::function<void(const Message&)>& onNotice,
                                          SharedTexts* texts = nullptr);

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

// Finds the braces of a chunk, from where the last one was found on.
class BraceScan
{
public:
    explicit BraceScan(std::string_view chunk) : end_(chunk.data() + chunk.size())
    {
#if defined(__SSE2__)
        load(chunk.data());
#endif
    }

    // The first '{' (Brace '{') or '}' at or after from, or the chunk's end when none follows.
    template <char Brace>
    const char* next(const char* from);

private:
#if defined(__SSE2__)
    // Where the machine compares sixteen bytes at once (every x86-64), both braces of 64 bytes
    // are found in one pass into two masks: a dense template has several in every 64 bytes, and
    // each is then found by a shift and a bit count. A block without the brace looked for hands
    // the rest of the chunk to the library's search, so that long literal runs go as fast as
    // memchr takes them. (bench/expand_memory over the dense template of bench/expand_vs_cat.py,
    // 64 MiB: 0.86 of the time of the search below; the same masks made of eight-byte words took
    // 1.28 times as long as it.)
    static constexpr std::size_t kBlock = 64;

    template <char Brace>
    std::uint64_t mask() const
    {
        return Brace == '{' ? open_ : close_;
    }

    // The block that begins at at: bit i of each mask for byte i, none past the chunk's end.
    void load(const char* at)
    {
        block_ = at;
        if (std::size_t(end_ - at) >= kBlock) {
            find(at);
        } else {
            char tail[kBlock] = {};
            std::copy(at, end_, tail);
            find(tail);
        }
    }

    void find(const char* bytes)
    {
        const __m128i open = _mm_set1_epi8('{');
        const __m128i close = _mm_set1_epi8('}');
        open_ = 0;
        close_ = 0;
        for (std::size_t offset = 0; offset < kBlock; offset += 16) {
            __m128i part;
            std::memcpy(&part, bytes + offset, sizeof part);
            open_ |= std::uint64_t(std::uint16_t(_mm_movemask_epi8(_mm_cmpeq_epi8(part, open))))
                     << offset;
            close_ |= std::uint64_t(std::uint16_t(_mm_movemask_epi8(_mm_cmpeq_epi8(part, close))))
                      << offset;
        }
    }

    const char* block_ = nullptr;
    std::uint64_t open_ = 0;
    std::uint64_t close_ = 0;
#endif
    const char* end_;
};

#if defined(__SSE2__)
template <char Brace>
inline const char* BraceScan::next(const char* from)
{
    static_assert(Brace == '{' || Brace == '}');
    if (std::size_t(from - block_) >= kBlock)
        load(from);
    const std::uint64_t here = mask<Brace>() >> std::size_t(from - block_);
    if (here != 0)
        return from + std::countr_zero(here);
    if (std::size_t(end_ - block_) <= kBlock)
        return end_;
    const char* const following = block_ + kBlock;
    load(following);
    if (const std::uint64_t there = mask<Brace>(); there != 0)
        return following + std::countr_zero(there);
    if (std::size_t(end_ - following) <= kBlock)
        return end_;
    const char* const rest = following + kBlock;
    const void* found = std::memchr(rest, Brace, std::size_t(end_ - rest));
    return found != nullptr ? static_cast<const char*>(found) : end_;
}
#else
// Elsewhere, the library's search after a look at the first sixteen bytes in two word loads: in
// a dense template most runs between braces are that short, and memchr's call costs more than
// they do.
template <char Brace>
inline const char* BraceScan::next(const char* from)
{
    static_assert(Brace == '{' || Brace == '}');
    const std::size_t size = std::size_t(end_ - from);
    std::size_t offset = 0;
    if constexpr (std::endian::native == std::endian::little) {
        constexpr std::uint64_t ones = 0x0101010101010101;
        constexpr std::uint64_t pattern = ones * std::uint8_t(Brace);
        for (; offset < 16 && offset + 8 <= size; offset += 8) {
            // The lowest byte that is the brace sets the lowest high bit; a borrow only sets
            // bits above it.
            const std::uint64_t x = detail::load<std::uint64_t>(from + offset) ^ pattern;
            const std::uint64_t found = (x - ones) & ~x & (ones << 7);
            if (found != 0)
                return from + offset + std::size_t(std::countr_zero(found)) / 8;
        }
    }
    const void* found = std::memchr(from + offset, Brace, size - offset);
    return found != nullptr ? static_cast<const char*>(found) : end_;
}
#endif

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
    const char* const end = start + chunk.size();
    const std::size_t base = fed_;
    fed_ += chunk.size();
    detail::BraceScan braces(chunk);
    const char* at = start; // where the literal run or the name begins
    if (inPlaceholder_) {
        const char* const close = braces.next<'}'>(at);
        fieldName_.append(withinLimit({at, std::size_t(close - at)}, sink));
        if (close == end)
            return;
        evaluate(fieldName_, sink);
        // Kept empty outside a placeholder, so that a name met whole needs no clear.
        fieldName_.clear();
        inPlaceholder_ = false;
        at = close + 1;
    }
    while (at != end) {
        const char* const open = braces.next<'{'>(at);
        if (open != at)
            sink.literal({at, std::size_t(open - at)});
        if (open == end)
            return;
        placeholderOffset_ = base + std::size_t(open - start);
        at = open + 1;
        tooLongReported_ = false;
        const char* const close = braces.next<'}'>(at);
        if (close == end) {
            fieldName_.append(withinLimit({at, std::size_t(end - at)}, sink));
            inPlaceholder_ = true;
            return;
        }
        // The whole name lies in this chunk: it is looked up where it stands, uncopied.
        evaluate(withinLimit({at, std::size_t(close - at)}, sink), sink);
        at = close + 1;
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
            known(name, *field, sink);
    } else if (const CachedName& entry = cachedReading(name); entry.isField) {
        known(name, entry.field, sink);
    }
}

template <class Sink>
void TemplateTokenizer::known(std::string_view name, FieldName field, Sink& sink)
{
    if constexpr (requires { sink.sharedText(field, name); }) {
        if (field.text != 0) [[unlikely]] {
            sink.sharedText(field, SharedTextName(name, field));
            return;
        }
    }
    sink.field(field);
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

inline void TemplateScanner::sharedText(FieldName name, std::string_view textName)
{
    // Looked up only where the ad takes it: a text the output leaves out is not needed.
    if (name.kind == FieldName::Value && !outputOn_)
        return;
    const SharedTextFound found =
        texts_ != nullptr ? texts_->find(textName)
                          : SharedTextFound{nullptr, messages::noSharedText(textName), true};
    const bool problem = found.text == nullptr && (name.kind == FieldName::Value || !found.absent);
    if (problem && !textProblem_)
        textProblem_ = found.problem;
    if (name.kind == FieldName::Condition) {
        if (found.text == nullptr || found.text->empty())
            outputOn_ = false;
    } else if (found.text != nullptr) {
        out_.append(*found.text);
    }
}
