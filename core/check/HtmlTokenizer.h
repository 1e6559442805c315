#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Splits HTML into tags and text as a browser's parser does (HTML § 13.2.5, "Tokenization"),
// with as much of the tree construction (HTML § 13.2.6) as decides what the browser builds of
// each tag: whether an element lands in HTML, SVG or MathML (foreign content and its
// integration points), which raw text and RCDATA elements switch the tokenizer where, CDATA
// sections inside foreign content, the content of <template> that never runs (unless a
// declarative shadow root takes it), and the first of two same-named attributes winning. It builds
// no tree and keeps only the stack of open elements' names: each tag and attribute is handed over
// as it ends, in one pass, so any input takes time in proportion to its size and memory in
// proportion to its nesting (capped).
enum class Namespace : std::uint8_t { Html, Svg, MathMl };

class HtmlTokenHandler
{
public:
    virtual ~HtmlTokenHandler() = default;

    // A tag begins at offset (its "<"); name is lower-case, as HTML compares it, and nameHash
    // its HtmlNameHash, made as it was read, for looking it up in an HtmlNameTable; ns is where
    // the element it opens (or closes) lives; inert is true inside <template> content, where
    // nothing runs, loads or is shown (not in one a declarative shadow root took).
    virtual void tagStart(std::string_view name, std::uint64_t nameHash, bool endTag,
                          std::size_t offset, Namespace ns, bool inert);
    // One attribute of the current tag, the first of its name only (lower-case, and nameHash
    // its HtmlNameHash); value as written, without its quotes, references undecoded (see
    // DecodeHtmlReferences). valueOffset is nameOffset when it has no value.
    virtual void attribute(std::string_view name, std::uint64_t nameHash, std::string_view value,
                           std::size_t nameOffset, std::size_t valueOffset);
    // A rel, type, href or src of a name the tag had before, which the tree builder drops; a
    // browser's preload scanner reads it all the same, the last of a name winning there.
    virtual void repeatedAttribute(std::string_view name, std::uint64_t nameHash,
                                   std::string_view value, std::size_t nameOffset);
    // The current tag ends: end is one past its ">", or the end of the input when it is never
    // closed (a browser then drops it, but pasted into a page, the page's markup closes it).
    virtual void tagEnd(std::size_t end, bool closed);
    // Text as written, references undecoded.
    virtual void text(std::size_t offset, std::size_t length, bool inert);
    // What follows the start tag of a raw text, RCDATA, script or plaintext element (HTML
    // § 13.2.6.2): text to its end tag, which closed says was found.
    virtual void elementText(std::string_view element, std::size_t offset, std::size_t length,
                             bool closed, bool inert);
    // A comment, a doctype or other markup declaration, from "<" to one past its ">"; closed is
    // false when the input ends inside it. A CDATA section in foreign content is text instead.
    virtual void comment(std::size_t offset, std::size_t end, bool closed);
    // A parse error that hides how a tag divides, such as a quote inside an unquoted value.
    virtual void oddQuoting(std::size_t offset);
};

void TokenizeHtml(std::string_view html, HtmlTokenHandler& handler);

// Text that is read while it is still being written, as a large ad is checked while it is
// expanded; its bytes stay where they were written.
class HtmlTextInProgress
{
public:
    virtual ~HtmlTextInProgress() = default;
    // The bytes written so far, from the first, once there are more than `read` of them or the
    // text is whole: a view of no more than `read` bytes says it is whole.
    virtual std::string_view waitPast(std::size_t read) = 0;
    // The reader reads no byte before `before` again, and a text may give their memory back.
    virtual void release(std::size_t /*before*/) {}
};

// The same tokens as of the whole text, each handed over once its bytes are there. Before it
// waits for more, the bytes before the token or text it is in are released: a handler reads
// the text only at the token it is handed.
void TokenizeHtml(HtmlTextInProgress& html, HtmlTokenHandler& handler);

// A table of lower-case names and what each stands for, looked up in constant time: a scan
// names every tag and attribute it meets, and most are in no table.
// FNV-1a, one byte at a time, so that a scanner can hash a name as it reads it.
constexpr std::uint64_t kHtmlNameHashBasis = 14695981039346656037ULL;
constexpr std::uint64_t HtmlNameHashStep(std::uint64_t hash, char c)
{
    return (hash ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
}
constexpr std::uint64_t HtmlNameHash(std::string_view name)
{
    std::uint64_t hash = kHtmlNameHashBasis;
    for (const char c : name)
        hash = HtmlNameHashStep(hash, c);
    return hash;
}

// Whether two names are the same. Names are short: a loop costs less than a call to memcmp.
constexpr bool HtmlSameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i])
            return false;
    }
    return true;
}

template <typename Value, std::size_t Slots = 256>
class HtmlNameTable
{
public:
    struct Entry
    {
        std::string_view name;
        Value value;
    };

    template <std::size_t N>
    consteval explicit HtmlNameTable(const Entry (&entries)[N])
    {
        static_assert(N * 2 <= Slots, "a table at most half full");
        for (const Entry& entry : entries) {
            const std::uint64_t hash = HtmlNameHash(entry.name);
            std::size_t slot = hash % Slots;
            while (!slots_[slot].entry.name.empty())
                slot = (slot + 1) % Slots;
            slots_[slot] = {entry, hash};
        }
    }

    // The name's value, or fallback for a name not in the table; hash is HtmlNameHash(name).
    constexpr Value find(std::string_view name, Value fallback = Value{}) const
    {
        return find(name, HtmlNameHash(name), fallback);
    }
    constexpr Value find(std::string_view name, std::uint64_t hash, Value fallback) const
    {
        for (std::size_t slot = hash % Slots;; slot = (slot + 1) % Slots) {
            const Slot& at = slots_[slot];
            if (at.entry.name.empty())
                return fallback;
            if (at.hash == hash && HtmlSameName(at.entry.name, name))
                return at.entry.value;
        }
    }

private:
    struct Slot
    {
        Entry entry;
        std::uint64_t hash;
    };
    Slot slots_[Slots]{};
};

// The value with its character references decoded as a browser decodes an attribute: every
// numeric one, and the named ones that hide the characters of an address. Others stay as they
// are written. A character past ASCII becomes one byte past ASCII, so that it is never taken
// for a control character (a NUL or U+FFFD is no blank to a URL parser).
std::string DecodeHtmlReferences(std::string_view value);
