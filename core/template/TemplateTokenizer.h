#pragma once

#include "core/template/BraceScan.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

// The template is read in chunks of this many bytes; chunk boundaries never change the result.
inline constexpr std::size_t kTemplateChunkSize = 49998;
// A field name keeps at most this many bytes; the rest of a longer one is dropped.
inline constexpr std::size_t kFieldNameLimit = 50000;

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

// The tokenizer is defined here, so that any sink can use it: the scanner, the compiled
// template and the template checker.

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
