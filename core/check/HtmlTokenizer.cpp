#include "core/check/HtmlTokenizer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <deque>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

void HtmlTokenHandler::tagStart(std::string_view, std::uint64_t, bool, std::size_t, Namespace, bool)
{}
void HtmlTokenHandler::attribute(std::string_view, std::uint64_t, std::string_view, std::size_t,
                                 std::size_t)
{}
void HtmlTokenHandler::repeatedAttribute(std::string_view, std::uint64_t, std::string_view,
                                         std::size_t)
{}
void HtmlTokenHandler::tagEnd(std::size_t, bool) {}
void HtmlTokenHandler::text(std::size_t, std::size_t, bool) {}
void HtmlTokenHandler::elementText(std::string_view, std::size_t, std::size_t, bool, bool) {}
void HtmlTokenHandler::comment(std::size_t, std::size_t, bool) {}
void HtmlTokenHandler::oddQuoting(std::size_t) {}

namespace {

// What each byte is to the scans of blanks and names, looked up rather than compared: the
// blanks (the input stream's preprocessing turns CR into LF, so CR separates like any blank),
// what ends a tag's name (HTML § 13.2.5.8) and an attribute's (§ 13.2.5.33), what is odd in a
// name, and the capitals a name is lowered from.
constexpr std::uint8_t kBlank = 1;
constexpr std::uint8_t kEndsTagName = 2;
constexpr std::uint8_t kEndsAttributeName = 4;
constexpr std::uint8_t kOddInName = 8;
constexpr std::uint8_t kCapital = 16;
constexpr auto kNameBytes = [] {
    std::array<std::uint8_t, 256> kinds{};
    for (const char c : {'\t', '\n', '\f', '\r', ' '})
        kinds[static_cast<unsigned char>(c)] = kBlank | kEndsTagName | kEndsAttributeName;
    for (const char c : {'/', '>'})
        kinds[static_cast<unsigned char>(c)] = kEndsTagName | kEndsAttributeName;
    kinds['='] = kEndsAttributeName;
    for (const char c : {'"', '\'', '<'})
        kinds[static_cast<unsigned char>(c)] = kOddInName;
    for (char c = 'A'; c <= 'Z'; ++c)
        kinds[static_cast<unsigned char>(c)] = kCapital;
    return kinds;
}();

bool isBlank(char c)
{
    return (kNameBytes[static_cast<unsigned char>(c)] & kBlank) != 0;
}

bool isAsciiAlpha(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isAsciiDigit(char c)
{
    return c >= '0' && c <= '9';
}

char lowered(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

bool startsWithNoCase(std::string_view text, std::string_view lowerPrefix)
{
    if (text.size() < lowerPrefix.size())
        return false;
    for (std::size_t i = 0; i < lowerPrefix.size(); ++i) {
        if (lowered(text[i]) != lowerPrefix[i])
            return false;
    }
    return true;
}

// What the tree builder makes of an element's name, as flags.
enum Role : std::uint16_t {
    // Popped as soon as inserted, or only merging attributes into the page's own (HTML
    // § 13.2.6.4.7, "in body").
    NeverOpen = 1 << 0,
    // Ends foreign content (HTML § 13.2.6.5, the rules for parsing tokens in foreign content);
    // <font> only with a color, face or size attribute.
    BreakOut = 1 << 1,
    BreakOutEndTag = 1 << 2, // </br> and </p> do too
    // What the tokenizer reads after the HTML start tag (HTML § 13.2.6.4.7 and § 13.2.6.4.4
    // hand these to the generic raw text and RCDATA element parsing algorithms, § 13.2.6.2):
    // RCDATA for textarea and title, script data for script, RAWTEXT for the rest (noscript
    // because scripting is on in every browser a listing is seen in), plaintext to the end.
    Text = 1 << 3,
    PlainText = 1 << 4,
    TemplateElement = 1 << 5,
    // HTML § 13.2.6.1: the HTML integration points of SVG and the MathML text integration
    // points, and the MathML elements that are none inside one.
    SvgIntegration = 1 << 6,
    MathText = 1 << 7,
    AnnotationXml = 1 << 8,
    MathOnly = 1 << 9,
    Font = 1 << 10,
    Image = 1 << 11,
    SvgElement = 1 << 12,
    MathElement = 1 << 13,
    // The DOM standard's valid shadow host names ("attach a shadow root"): the HTML elements
    // that can take a shadow root, besides custom ones.
    ShadowHost = 1 << 14,
};

constexpr HtmlNameTable<std::uint16_t> kRoles({
    {"area", NeverOpen},
    {"base", NeverOpen},
    {"basefont", NeverOpen},
    {"bgsound", NeverOpen},
    {"body", NeverOpen | BreakOut | ShadowHost},
    {"br", NeverOpen | BreakOut | BreakOutEndTag},
    {"col", NeverOpen},
    {"embed", NeverOpen | BreakOut},
    {"frame", NeverOpen},
    {"head", NeverOpen | BreakOut},
    {"hr", NeverOpen | BreakOut},
    {"html", NeverOpen},
    {"img", NeverOpen | BreakOut},
    {"input", NeverOpen},
    {"keygen", NeverOpen},
    {"link", NeverOpen},
    {"meta", NeverOpen | BreakOut},
    {"param", NeverOpen},
    {"source", NeverOpen},
    {"track", NeverOpen},
    {"wbr", NeverOpen},
    {"b", BreakOut},
    {"big", BreakOut},
    {"blockquote", BreakOut | ShadowHost},
    {"center", BreakOut},
    {"code", BreakOut},
    {"dd", BreakOut},
    {"div", BreakOut | ShadowHost},
    {"dl", BreakOut},
    {"dt", BreakOut},
    {"em", BreakOut},
    {"h1", BreakOut | ShadowHost},
    {"h2", BreakOut | ShadowHost},
    {"h3", BreakOut | ShadowHost},
    {"h4", BreakOut | ShadowHost},
    {"h5", BreakOut | ShadowHost},
    {"h6", BreakOut | ShadowHost},
    {"i", BreakOut},
    {"li", BreakOut},
    {"listing", BreakOut},
    {"menu", BreakOut},
    {"nobr", BreakOut},
    {"ol", BreakOut},
    {"pre", BreakOut},
    {"ruby", BreakOut},
    {"s", BreakOut},
    {"small", BreakOut},
    {"span", BreakOut | ShadowHost},
    {"strong", BreakOut},
    {"strike", BreakOut},
    {"sub", BreakOut},
    {"sup", BreakOut},
    {"table", BreakOut},
    {"tt", BreakOut},
    {"u", BreakOut},
    {"ul", BreakOut},
    {"var", BreakOut},
    {"p", BreakOut | BreakOutEndTag | ShadowHost},
    {"iframe", Text},
    {"noembed", Text},
    {"noframes", Text},
    {"noscript", Text},
    {"script", Text},
    {"style", Text},
    {"textarea", Text},
    {"xmp", Text},
    {"title", Text | SvgIntegration},
    {"plaintext", PlainText},
    {"template", TemplateElement},
    {"foreignobject", SvgIntegration},
    {"desc", SvgIntegration},
    {"mi", MathText},
    {"mo", MathText},
    {"mn", MathText},
    {"ms", MathText},
    {"mtext", MathText},
    {"annotation-xml", AnnotationXml},
    {"mglyph", MathOnly},
    {"malignmark", MathOnly},
    {"font", Font},
    {"image", Image},
    {"svg", SvgElement},
    {"math", MathElement},
    {"article", ShadowHost},
    {"aside", ShadowHost},
    {"footer", ShadowHost},
    {"header", ShadowHost},
    {"main", ShadowHost},
    {"nav", ShadowHost},
    {"section", ShadowHost},
});

// HTML § 4.13.3, a valid custom element name: a lower-case letter first, a hyphen somewhere, no
// capital (names here are lowered already), and none of the names SVG and MathML took first.
bool isCustomElementName(std::string_view name)
{
    if (name.empty() || name[0] < 'a' || name[0] > 'z' || name.find('-') == std::string_view::npos)
        return false;
    for (const std::string_view taken :
         {"annotation-xml", "color-profile", "font-face", "font-face-src", "font-face-uri",
          "font-face-format", "font-face-name", "missing-glyph"}) {
        if (name == taken)
            return false;
    }
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
               c == '_' || static_cast<unsigned char>(c) >= 0x80;
    });
}

// Past this depth, elements are no longer remembered (a page that deep is no ad); their end
// tags are then ignored, which can only leave foreign content open longer than a browser does.
constexpr std::size_t kMaxTrackedDepth = 4096;
// From this depth on, what an end tag closes is looked up in an index instead of walked to.
constexpr std::size_t kIndexedDepth = 32;

// An element on the stack of open elements, as far as it decides where later tags go.
struct OpenElement
{
    // HTML § 13.2.6.1: HTML integration points (svg foreignObject, desc, title; MathML
    // annotation-xml for HTML) and MathML text integration points (mi, mo, mn, ms, mtext).
    // A ShadowRoot is a <template> that a declarative shadow root took: its content is live.
    enum Kind : std::uint8_t {
        Plain,
        HtmlIntegration,
        MathText,
        AnnotationXml,
        Template,
        ShadowRoot
    };
    std::uint64_t hash;
    Namespace ns;
    Kind kind;
    bool canHostShadow = false; // an HTML element attachShadow() takes
    bool hasShadowRoot = false;
    // The entries below of the same name and namespace, HTML element and scope boundary
    // (integration point or template), -1 for none: an end tag finds what it closes at once.
    std::int32_t sameBelow = -1;
    std::int32_t htmlBelow = -1;
    std::int32_t boundaryBelow = -1;

    bool isBoundary() const
    {
        return kind == HtmlIntegration || kind == MathText || kind == Template ||
               kind == ShadowRoot;
    }
};

// The topmost open element of each name and namespace, by index into the stack: open
// addressing over a table at most a quarter full, grown as the stack grows (at most four times
// its limit), entries removed by backward shift.
class TopOfName
{
public:
    static std::uint64_t key(std::uint64_t hash, Namespace ns)
    {
        return hash ^ ((std::uint64_t(ns) + 1) * 0x9E3779B97F4A7C15ULL);
    }

    std::int32_t find(std::uint64_t key) const
    {
        for (std::size_t slot = key & mask();; slot = (slot + 1) & mask()) {
            if (slots_[slot].index < 0)
                return -1;
            if (slots_[slot].key == key)
                return slots_[slot].index;
        }
    }

    void set(std::uint64_t key, std::int32_t index)
    {
        std::size_t slot = key & mask();
        while (slots_[slot].index >= 0 && slots_[slot].key != key)
            slot = (slot + 1) & mask();
        if (slots_[slot].index < 0 && ++used_ * 4 > slots_.size()) {
            grow();
            set(key, index);
            return;
        }
        slots_[slot] = {key, index};
    }

    void erase(std::uint64_t key)
    {
        std::size_t slot = key & mask();
        while (slots_[slot].key != key || slots_[slot].index < 0) {
            if (slots_[slot].index < 0)
                return;
            slot = (slot + 1) & mask();
        }
        --used_;
        // Backward shift: move up every later entry of the run that may sit in the hole.
        for (std::size_t next = (slot + 1) & mask(); slots_[next].index >= 0;
             next = (next + 1) & mask()) {
            const std::size_t home = slots_[next].key & mask();
            if (((next - home) & mask()) >= ((next - slot) & mask())) {
                slots_[slot] = slots_[next];
                slot = next;
            }
        }
        slots_[slot].index = -1;
    }

private:
    struct Slot
    {
        std::uint64_t key = 0;
        std::int32_t index = -1;
    };

    std::size_t mask() const { return slots_.size() - 1; }

    void grow()
    {
        std::vector<Slot> old(slots_.size() * 2);
        old.swap(slots_);
        used_ = 0;
        for (const Slot& slot : old) {
            if (slot.index >= 0)
                set(slot.key, slot.index);
        }
    }

    std::vector<Slot> slots_ = std::vector<Slot>(64);
    std::size_t used_ = 0;
};

// The repeated attributes the preload scanner acts on: a tag of a thousand repeats of another
// name hands none of them over.
constexpr std::uint64_t kRelHash = HtmlNameHash("rel");
constexpr std::uint64_t kTypeHash = HtmlNameHash("type");
constexpr std::uint64_t kHrefHash = HtmlNameHash("href");
constexpr std::uint64_t kSrcHash = HtmlNameHash("src");

// Past this many distinct attribute names in one tag, a repeated name is handed over again
// instead of dropped: a finding may repeat, none is lost.
constexpr std::size_t kLinearNames = 16;
constexpr std::size_t kMaxTrackedNames = 65536;

// What ends an unquoted attribute value and what is odd in it (HTML § 13.2.5.38), and what each
// byte is to one, looked up rather than compared.
constexpr std::array kEndUnquoted = {'\t', '\n', '\f', '\r', ' ', '>'};
constexpr std::array kOddUnquoted = {'"', '\'', '<', '=', '`'};
constexpr std::uint8_t kEndsValue = 1;
constexpr std::uint8_t kOddInValue = 2;
constexpr auto kUnquoted = [] {
    std::array<std::uint8_t, 256> kinds{};
    for (const char c : kEndUnquoted)
        kinds[static_cast<unsigned char>(c)] = kEndsValue;
    for (const char c : kOddUnquoted)
        kinds[static_cast<unsigned char>(c)] = kOddInValue;
    return kinds;
}();

class Tokenizer
{
public:
    Tokenizer(std::string_view html, HtmlTokenHandler& handler,
              HtmlTextInProgress* inProgress = nullptr)
        : html_(html), handler_(handler), end_(html.size()), inProgress_(inProgress)
    {}

    void run()
    {
        std::size_t pos = 0;
        while (has(pos)) {
            // Tags that follow one another are the common case in a page's markup.
            const std::size_t lt = html_[pos] == '<' ? pos : find('<', pos);
            if (lt == std::string_view::npos)
                break;
            pos = afterLessThan(lt);
        }
        flushText(end_);
    }

private:
    // Whether the input has byte i. A text still being written is waited for; past its end,
    // end_ is the end of the whole input.
    bool has(std::size_t i) { return i < end_ || arrives(i); }
    [[gnu::noinline]] bool arrives(std::size_t i)
    {
        while (inProgress_ != nullptr) {
            // All but the text or token being read is done with.
            inProgress_->release(textStart_);
            const std::string_view now = inProgress_->waitPast(end_);
            if (now.size() <= end_) {
                inProgress_ = nullptr; // whole
                break;
            }
            html_ = now;
            end_ = now.size();
            if (i < end_)
                return true;
        }
        return false;
    }
    // The end of the whole input, once it is all there.
    std::size_t wholeEnd()
    {
        while (arrives(end_)) {
        }
        return end_;
    }
    // Whether the bytes at i are these.
    bool lookingAt(std::size_t i, std::string_view bytes)
    {
        return has(i + bytes.size() - 1) && html_.substr(i, bytes.size()) == bytes;
    }
    char at(std::size_t i) { return has(i) ? html_[i] : '\0'; }
    bool inert() const { return templates_ > 0; }
    const OpenElement* current() const { return stack_.empty() ? nullptr : &stack_.back(); }

    // Text runs on over a "<" that opens nothing, and is handed over when a token begins.
    void flushText(std::size_t until)
    {
        if (until > textStart_)
            handler_.text(textStart_, until - textStart_, inert());
        textStart_ = until;
    }

    std::size_t afterLessThan(std::size_t lt)
    {
        const char next = at(lt + 1);
        if (!has(lt + 1) || (next == '/' && !has(lt + 2)))
            return end_; // the text goes on to the end
        if (!opensMarkup(next))
            return passOver<false>(lt + 1);
        flushText(lt);
        std::size_t end = 0;
        if (next == '!')
            end = markupDeclaration(lt);
        else if (next == '/' && isAsciiAlpha(html_[lt + 2]))
            end = tag(lt, lt + 2, true);
        else if (next == '/' && html_[lt + 2] == '>')
            end = lt + 3; // "</>" is dropped
        else if (next == '/')
            end = bogusComment(lt, lt + 2);
        else if (next == '?')
            end = bogusComment(lt, lt + 1);
        else
            end = tag(lt, lt + 1, false);
        textStart_ = std::max(textStart_, end);
        return end;
    }

    // The first byte at or after from, or npos. Most runs of text and most values are shorter
    // than memchr's call costs: where the machine compares sixteen bytes at once (every
    // x86-64), the first 32 are looked at here.
    std::size_t find(char byte, std::size_t from)
    {
#if defined(__SSE2__)
        const __m128i pattern = _mm_set1_epi8(byte);
        for (int block = 0; block < 2 && from + 16 <= end_; ++block, from += 16) {
            const __m128i bytes =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(html_.data() + from));
            const auto found = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, pattern)));
            if (found != 0)
                return from + std::size_t(std::countr_zero(found));
        }
#endif
        while (has(from)) {
            const void* found = std::memchr(html_.data() + from, byte, end_ - from);
            if (found)
                return std::size_t(static_cast<const char*>(found) - html_.data());
            from = end_;
        }
        return std::string_view::npos;
    }

    // HTML § 13.2.5.6, the tag open state: after any other byte, the "<" is text.
    static bool opensMarkup(char next)
    {
        return next == '!' || next == '/' || next == '?' || isAsciiAlpha(next);
    }

    // The first "</" at or after from, or a "<" that ends the input; npos for none.
    std::size_t findEndTagOpen(std::size_t from)
    {
        while (true) {
            const std::size_t lt = find('<', from);
            if (lt == std::string_view::npos || !has(lt + 1) || html_[lt + 1] == '/')
                return lt;
            from = passOver<true>(lt + 1);
        }
    }

    // From from, past every block of sixteen bytes that holds no "<" of markup (with endTags,
    // no "</"), where the machine has SSE2 to look at sixteen at once: text full of "<" that open
    // nothing, and raw text full of tags, pass at the speed of a search.
    template <bool endTags>
    std::size_t passOver(std::size_t from) const
    {
#if defined(__SSE2__)
        const auto bytesAt = [this](std::size_t at) {
            return _mm_loadu_si128(reinterpret_cast<const __m128i*>(html_.data() + at));
        };
        const auto each = [](char c) { return _mm_set1_epi8(c); };
        for (; from + 17 <= end_; from += 16) {
            const __m128i next = bytesAt(from + 1);
            __m128i opens = _mm_cmpeq_epi8(next, each('/'));
            if constexpr (!endTags) {
                // A letter either way: bytes past ASCII are negative, so no letter.
                const __m128i folded = _mm_or_si128(next, each(0x20));
                const __m128i letter = _mm_and_si128(_mm_cmpgt_epi8(folded, each('a' - 1)),
                                                     _mm_cmplt_epi8(folded, each('z' + 1)));
                opens = _mm_or_si128(
                    _mm_or_si128(opens, letter),
                    _mm_or_si128(_mm_cmpeq_epi8(next, each('!')), _mm_cmpeq_epi8(next, each('?'))));
            }
            const __m128i found = _mm_and_si128(_mm_cmpeq_epi8(bytesAt(from), each('<')), opens);
            if (_mm_movemask_epi8(found) != 0)
                return from;
        }
#endif
        return from;
    }

    // From from, past the bytes of an unquoted value that neither end it nor are odd in it,
    // sixteen at a time where the machine has SSE2.
    std::size_t pastPlainValue(std::size_t from) const
    {
#if defined(__SSE2__)
        for (; from + 16 <= end_; from += 16) {
            const __m128i bytes =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(html_.data() + from));
            __m128i special = _mm_setzero_si128();
            for (const char c : kEndUnquoted)
                special = _mm_or_si128(special, _mm_cmpeq_epi8(bytes, _mm_set1_epi8(c)));
            for (const char c : kOddUnquoted)
                special = _mm_or_si128(special, _mm_cmpeq_epi8(bytes, _mm_set1_epi8(c)));
            if (const auto found = unsigned(_mm_movemask_epi8(special)); found != 0)
                return from + std::size_t(std::countr_zero(found));
        }
#endif
        return from;
    }

    // HTML § 13.2.5.41, the bogus comment state: to the first ">".
    std::size_t bogusComment(std::size_t lt, std::size_t from)
    {
        const std::size_t gt = find('>', from);
        const bool closed = gt != std::string_view::npos;
        const std::size_t end = closed ? gt + 1 : end_;
        handler_.comment(lt, end, closed);
        return end;
    }

    // HTML § 13.2.5.42, the markup declaration open state.
    std::size_t markupDeclaration(std::size_t lt)
    {
        const std::size_t open = lt + 2;
        constexpr std::string_view cdata = "[CDATA[";
        if (lookingAt(open, cdata) && current() && current()->ns != Namespace::Html)
            return cdataSection(open + cdata.size());
        if (at(open) != '-' || at(open + 1) != '-')
            // A doctype ends at its first ">" too, even inside quotes; so does <![CDATA[ in HTML.
            return bogusComment(lt, open);
        const std::size_t body = open + 2;
        // HTML § 13.2.5.43 and .44: "<!-->" and "<!--->" are closed at once.
        if (at(body) == '>') {
            handler_.comment(lt, body + 1, true);
            return body + 1;
        }
        if (at(body) == '-' && at(body + 1) == '>') {
            handler_.comment(lt, body + 2, true);
            return body + 2;
        }
        // HTML § 13.2.5.45 to .52: a comment ends at the first ">" after "--" or "--!".
        for (std::size_t gt = find('>', body); gt != std::string_view::npos;
             gt = find('>', gt + 1)) {
            const bool dashes = gt >= body + 2 && html_[gt - 1] == '-' && html_[gt - 2] == '-';
            const bool bang = gt >= body + 3 && html_[gt - 1] == '!' && html_[gt - 2] == '-' &&
                              html_[gt - 3] == '-';
            if (dashes || bang) {
                handler_.comment(lt, gt + 1, true);
                return gt + 1;
            }
        }
        handler_.comment(lt, end_, false);
        return end_;
    }

    // HTML § 13.2.5.69, the CDATA section state: text to "]]>".
    std::size_t cdataSection(std::size_t from)
    {
        std::size_t close = std::string_view::npos;
        for (std::size_t gt = find('>', from); gt != std::string_view::npos;
             gt = find('>', gt + 1)) {
            if (gt >= from + 2 && html_[gt - 1] == ']' && html_[gt - 2] == ']') {
                close = gt - 2;
                break;
            }
        }
        const std::size_t textEnd = close == std::string_view::npos ? end_ : close;
        if (textEnd > from)
            handler_.text(from, textEnd - from, inert());
        return close == std::string_view::npos ? end_ : close + 3;
    }

    // Hands each byte from p on to step until it returns false or the input ends; returns where
    // it stopped. The input's bounds are read once for each stretch that is there, not at each
    // byte: only waiting for more moves them.
    template <typename Step>
    std::size_t scan(std::size_t p, Step step)
    {
        do {
            const char* const data = html_.data();
            for (const std::size_t end = end_; p < end; ++p) {
                if (!step(data[p]))
                    return p;
            }
        } while (arrives(p));
        return p;
    }

    std::size_t skipBlanks(std::size_t p)
    {
        return scan(p, [](char c) { return isBlank(c); });
    }

    // A tag's or attribute's name, from start (scanned from from on) to the first byte of the
    // kind in ends; returns where it ends. The name is lower-cased as HTML compares names: where
    // it stands when it has no capital, else in copy. hash is HtmlNameHash of it, made in the
    // same pass. Each odd byte in it is handed over when reportOdd is set.
    std::size_t readName(std::size_t start, std::size_t from, std::uint8_t ends, bool reportOdd,
                         std::string_view& name, std::string& copy, std::uint64_t& hash)
    {
        std::uint64_t h = kHtmlNameHashBasis;
        for (std::size_t i = start; i < from; ++i)
            h = HtmlNameHashStep(h, lowered(html_[i]));
        std::uint8_t seen = 0;
        const std::size_t p = scan(from, [&](char c) {
            const std::uint8_t kind = kNameBytes[static_cast<unsigned char>(c)];
            if (kind & ends)
                return false;
            seen |= kind;
            h = HtmlNameHashStep(h, lowered(c));
            return true;
        });
        hash = h;
        name = html_.substr(start, p - start);
        if (seen & (kOddInName | kCapital)) [[unlikely]]
            unusualName(from, p, reportOdd && (seen & kOddInName), name, copy);
        return p;
    }

    // The rare part of readName, kept out of its loop: odd bytes told of, capitals lowered.
    void unusualName(std::size_t from, std::size_t end, bool reportOdd, std::string_view& name,
                     std::string& copy)
    {
        if (reportOdd) {
            for (std::size_t i = from; i < end; ++i) {
                if (kNameBytes[static_cast<unsigned char>(html_[i])] & kOddInName)
                    handler_.oddQuoting(i);
            }
        }
        if (std::any_of(name.begin(), name.end(), [](char c) { return c >= 'A' && c <= 'Z'; })) {
            copy.assign(name);
            for (char& c : copy)
                c = lowered(c);
            name = copy;
        }
    }

    // A lower-cased attribute name kept for the rest of the tag.
    std::string_view keep(std::string_view name)
    {
        kept_.emplace_back(name);
        return kept_.back();
    }

    bool startTagIsHtml() const
    {
        const OpenElement* node = current();
        if (!node || node->ns == Namespace::Html || node->kind == OpenElement::HtmlIntegration)
            return true;
        if (node->kind == OpenElement::MathText)
            return (roles_ & MathOnly) == 0;
        return node->kind == OpenElement::AnnotationXml && (roles_ & SvgElement) != 0;
    }

    // HTML § 13.2.6.5: pop until the current node is an HTML element or an integration point.
    void breakOut()
    {
        while (!stack_.empty() && stack_.back().ns != Namespace::Html &&
               stack_.back().kind != OpenElement::HtmlIntegration &&
               stack_.back().kind != OpenElement::MathText)
            pop();
    }

    void pop()
    {
        const OpenElement& node = stack_.back();
        if (node.kind == OpenElement::Template)
            --templates_;
        if (indexed_) {
            const std::uint64_t key = TopOfName::key(node.hash, node.ns);
            if (node.sameBelow < 0)
                topOfName_.erase(key);
            else
                topOfName_.set(key, node.sameBelow);
        }
        if (node.ns == Namespace::Html)
            topHtml_ = node.htmlBelow;
        if (node.isBoundary())
            topBoundary_ = node.boundaryBelow;
        stack_.pop_back();
        if (indexed_ && stack_.size() < kIndexedDepth / 2) {
            indexed_ = false;
            topOfName_ = TopOfName();
        }
    }

    // The topmost open element of this name and namespace, or -1.
    std::int32_t topOfName(std::uint64_t hash, Namespace ns) const
    {
        if (indexed_)
            return topOfName_.find(TopOfName::key(hash, ns));
        for (std::size_t i = stack_.size(); i-- > 0;) {
            if (stack_[i].hash == hash && stack_[i].ns == ns)
                return std::int32_t(i);
        }
        return -1;
    }

    void popTo(std::size_t index)
    {
        while (stack_.size() > index)
            pop();
    }

    // An end tag by the rules of HTML content (HTML § 13.2.6.4.7, "any other end tag" and the
    // elements "in scope"): it closes the nearest open HTML element of its name, but not across
    // an integration point or a template.
    void htmlEndTag(std::uint64_t hash)
    {
        const std::int32_t match = topOfName(hash, Namespace::Html);
        // HTML § 13.2.6.4.4: "</template>" closes the topmost template wherever it is, across
        // integration points too; it asks for no scope.
        if (match >= 0 && (topBoundary_ <= match || (roles_ & TemplateElement)))
            popTo(std::size_t(match));
    }

    // HTML § 13.2.6.5, an end tag in foreign content; returns the namespace of what it closes.
    Namespace foreignEndTag(std::uint64_t hash)
    {
        if (roles_ & BreakOutEndTag) {
            breakOut();
            htmlEndTag(hash);
            return Namespace::Html;
        }
        // The walk from the current node down through foreign elements (step 3 to 6) ends at
        // the topmost of this name above the topmost HTML element, or goes to HTML's rules.
        const std::int32_t match =
            std::max(topOfName(hash, Namespace::Svg), topOfName(hash, Namespace::MathMl));
        if (match >= 0 && match > topHtml_) {
            const Namespace ns = stack_[std::size_t(match)].ns;
            popTo(std::size_t(match));
            return ns;
        }
        htmlEndTag(hash);
        return Namespace::Html;
    }

    std::size_t tag(std::size_t lt, std::size_t nameStart, bool endTag)
    {
        std::size_t p =
            readName(nameStart, nameStart, kEndsTagName, false, name_, nameCopy_, hash_);
        roles_ = kRoles.find(name_, hash_, 0);

        Namespace ns = Namespace::Html;
        bool asHtml = true;
        if (endTag) {
            if (current() && current()->ns != Namespace::Html)
                ns = foreignEndTag(hash_);
            else
                htmlEndTag(hash_);
        } else {
            asHtml = startTagIsHtml();
            if (!asHtml && ((roles_ & BreakOut) || ((roles_ & Font) && fontBreaksOut(p)))) {
                breakOut();
                asHtml = true; // and processed again by the HTML rules
            }
            if (asHtml && (roles_ & Image)) {
                name_ = "img"; // HTML § 13.2.6.4.7: "image" is read as "img"
                named();
            }
            if (asHtml)
                ns = (roles_ & SvgElement)    ? Namespace::Svg
                     : (roles_ & MathElement) ? Namespace::MathMl
                                              : Namespace::Html;
            else
                ns = current()->ns;
        }
        handler_.tagStart(name_, hash_, endTag, lt, ns, inert());

        seenNames_ = 0;
        if (!kept_.empty())
            kept_.clear();
        if (!seenSet_.empty())
            seenSet_.clear();
        htmlEncoding_ = false;
        shadowRootMode_ = false;
        bool solidus = false;
        p = skipBlanks(p);
        if (!has(p) || html_[p] != '>')
            p = attributes(p, ns, solidus);
        if (!has(p)) {
            handler_.tagEnd(end_, false);
            return end_;
        }
        const bool selfClosing = solidus && html_[p - 1] == '/';
        const std::size_t end = p + 1;
        handler_.tagEnd(end, true);
        if (endTag)
            return end;
        if (!asHtml) {
            if (!selfClosing)
                push(ns, foreignKind(ns));
            return end;
        }
        return afterHtmlStartTag(ns, end);
    }

    // What a tag has after its name and blanks: attributes and "/", up to its ">", where the
    // result points, or the end of the input. Apart from tag(), which most tags leave at once,
    // so that attribute() can be inlined here without weighing on them.
    [[gnu::noinline]] std::size_t attributes(std::size_t p, Namespace ns, bool& solidus)
    {
        while (has(p) && html_[p] != '>') {
            // HTML § 13.2.5.40: "/" right before ">" makes the tag self-closing.
            solidus = html_[p] == '/';
            p = solidus ? p + 1 : attribute(p, true, ns);
            p = skipBlanks(p);
        }
        return p;
    }

    void named()
    {
        hash_ = HtmlNameHash(name_);
        roles_ = kRoles.find(name_, hash_, 0);
    }

    OpenElement::Kind foreignKind(Namespace ns) const
    {
        if (ns == Namespace::Svg)
            return (roles_ & SvgIntegration) ? OpenElement::HtmlIntegration : OpenElement::Plain;
        if (roles_ & MathText)
            return OpenElement::MathText;
        if (roles_ & AnnotationXml)
            return htmlEncoding_ ? OpenElement::HtmlIntegration : OpenElement::AnnotationXml;
        return OpenElement::Plain;
    }

    void push(Namespace ns, OpenElement::Kind kind)
    {
        if (stack_.size() >= kMaxTrackedDepth)
            return;
        if (kind == OpenElement::Template)
            ++templates_;
        const auto index = std::int32_t(stack_.size());
        if (!indexed_ && stack_.size() >= kIndexedDepth) {
            // Deep enough that walking the stack for each end tag would cost more.
            indexed_ = true;
            for (std::size_t i = 0; i < stack_.size(); ++i) {
                const std::uint64_t key = TopOfName::key(stack_[i].hash, stack_[i].ns);
                stack_[i].sameBelow = topOfName_.find(key);
                topOfName_.set(key, std::int32_t(i));
            }
        }
        // Filled in where it lies: a copy built byte by byte and then moved whole costs a
        // stalled load on every push.
        OpenElement& node = stack_.emplace_back();
        node.hash = hash_;
        node.ns = ns;
        node.kind = kind;
        node.canHostShadow =
            ns == Namespace::Html && ((roles_ & ShadowHost) || isCustomElementName(name_));
        if (indexed_) {
            const std::uint64_t key = TopOfName::key(hash_, ns);
            node.sameBelow = topOfName_.find(key);
            topOfName_.set(key, index);
        }
        if (ns == Namespace::Html) {
            node.htmlBelow = topHtml_;
            topHtml_ = index;
        }
        if (node.isBoundary()) {
            node.boundaryBelow = topBoundary_;
            topBoundary_ = index;
        }
    }

    std::size_t afterHtmlStartTag(Namespace ns, std::size_t end)
    {
        if (ns != Namespace::Html) {
            push(ns, OpenElement::Plain);
            return end;
        }
        if ((roles_ & (Text | PlainText)) == 0) {
            if ((roles_ & NeverOpen) == 0)
                push(ns, (roles_ & TemplateElement) ? templateKind() : OpenElement::Plain);
            return end;
        }
        const std::size_t contentEnd =
            (roles_ & PlainText) ? wholeEnd() : appropriateEndTag(end, name_);
        handler_.elementText(name_, end, contentEnd - end, contentEnd < end_, inert());
        return contentEnd;
    }

    // HTML § 13.2.6.4.4, a start tag "template" in head: with a shadowrootmode of open or
    // closed, outside inert content, on a host that attachShadow() takes and that has no shadow
    // root yet, the template's content becomes the host's shadow root and is live. Else it is a
    // template like any other. With nothing open, the host is the page's <body>, or the element
    // of the site's page that the pasted part lands in: both take one.
    OpenElement::Kind templateKind()
    {
        if (!shadowRootMode_ || inert())
            return OpenElement::Template;
        if (stack_.empty()) {
            if (std::exchange(pageHasShadowRoot_, true))
                return OpenElement::Template;
            return OpenElement::ShadowRoot;
        }
        OpenElement& host = stack_.back();
        if (!host.canHostShadow || host.hasShadowRoot)
            return OpenElement::Template;
        host.hasShadowRoot = true;
        return OpenElement::ShadowRoot;
    }

    // Whether a <font> start tag has a color, face or size attribute, read ahead. Only a <font>
    // in foreign content asks, so it stays out of tag().
    [[gnu::noinline]] bool fontBreaksOut(std::size_t p)
    {
        bool found = false;
        while (true) {
            p = skipBlanks(p);
            if (!has(p) || html_[p] == '>')
                break;
            if (html_[p] == '/') {
                ++p;
                continue;
            }
            p = attribute(p, false, Namespace::Html);
            found = found || attributeName_ == "color" || attributeName_ == "face" ||
                    attributeName_ == "size";
        }
        return found;
    }

    // HTML § 13.2.5.33: an attribute whose name the tag already has is dropped.
    bool firstOfItsName()
    {
        for (std::size_t i = 0; i < std::min(seenNames_, kLinearNames); ++i) {
            if (seenHash_[i] == attributeHash_ && HtmlSameName(seen_[i], attributeName_))
                return false;
        }
        if (seenNames_ < kLinearNames) {
            seenHash_[seenNames_] = attributeHash_;
            // A name with capitals is held by attributeCopy_ only until the next attribute.
            seen_[seenNames_++] = attributeName_.data() == attributeCopy_.data()
                                      ? keep(attributeName_)
                                      : attributeName_;
            return true;
        }
        if (seenSet_.size() >= kMaxTrackedNames)
            return true;
        ++seenNames_;
        return seenSet_.insert(std::string(attributeName_)).second;
    }

    // One attribute from its first character; returns where the next one may begin. Handed
    // over when emit is set (not when reading ahead). Inlined into the loops over a tag's
    // attributes: called, each attribute paid for the call and reloaded the tokenizer's state,
    // a fifth of the work on a tag of many attributes.
    [[gnu::always_inline]] std::size_t attribute(std::size_t p, bool emit, Namespace ns)
    {
        const std::size_t nameOffset = p;
        // HTML § 13.2.5.32: a "=" first is part of the name.
        p = readName(nameOffset, html_[p] == '=' ? p + 1 : p, kEndsAttributeName, emit,
                     attributeName_, attributeCopy_, attributeHash_);
        std::size_t q = skipBlanks(p);
        std::string_view value;
        std::size_t valueOffset = nameOffset;
        std::size_t next = q;
        std::optional<std::size_t> oddAfter;
        if (has(q) && html_[q] == '=') {
            q = skipBlanks(q + 1);
            next = q;
            if (has(q) && (html_[q] == '"' || html_[q] == '\'')) {
                valueOffset = q + 1;
                const std::size_t close = find(html_[q], valueOffset);
                const std::size_t valueEnd = close == std::string_view::npos ? end_ : close;
                value = html_.substr(valueOffset, valueEnd - valueOffset);
                next = valueEnd == end_ ? end_ : valueEnd + 1;
                // HTML § 13.2.5.39: no blank after the closing quote, reported after the value.
                if (has(next) && !isBlank(html_[next]) && html_[next] != '/' && html_[next] != '>')
                    oddAfter = next;
            } else if (has(q) && html_[q] != '>') {
                valueOffset = q;
                // HTML § 13.2.5.38: a blank or ">" ends it; a quote, "<", "=" or "`" is odd.
                for (std::size_t plain = 0; has(q);) {
                    const std::uint8_t kind = kUnquoted[static_cast<unsigned char>(html_[q])];
                    if (kind == kEndsValue)
                        break;
                    if (kind == kOddInValue && emit)
                        handler_.oddQuoting(q);
                    ++q;
                    if (kind == 0 && ++plain == 16)
                        q = pastPlainValue(q); // a long value
                }
                value = html_.substr(valueOffset, q - valueOffset);
                next = q;
            }
        }
        if (emit && firstOfItsName()) {
            // HTML § 13.2.6.1 compares the value as the tokenizer made it, references decoded.
            if (ns == Namespace::MathMl && (roles_ & AnnotationXml) &&
                attributeName_ == "encoding") {
                std::string encoding = DecodeHtmlReferences(value);
                for (char& c : encoding)
                    c = lowered(c);
                htmlEncoding_ = encoding == "text/html" || encoding == "application/xhtml+xml";
            }
            // HTML § 4.12.3: shadowrootmode is an enumerated attribute, "open" or "closed" in
            // any case and nothing around them.
            if (ns == Namespace::Html && (roles_ & TemplateElement) &&
                attributeName_ == "shadowrootmode") {
                std::string mode = DecodeHtmlReferences(value);
                for (char& c : mode)
                    c = lowered(c);
                shadowRootMode_ = mode == "open" || mode == "closed";
            }
            handler_.attribute(attributeName_, attributeHash_, value, nameOffset, valueOffset);
        } else if (emit && (attributeHash_ == kRelHash || attributeHash_ == kTypeHash ||
                            attributeHash_ == kHrefHash || attributeHash_ == kSrcHash)) {
            handler_.repeatedAttribute(attributeName_, attributeHash_, value, nameOffset);
        }
        if (emit && oddAfter)
            handler_.oddQuoting(*oddAfter);
        return next;
    }

    // Where "</name" followed by a blank, "/" or ">" begins, or the end (HTML § 13.2.5.11 and
    // its kin, "appropriate end tag"). For script data this is the earliest end a browser can
    // find: its escaped states only ever end the script later, never sooner.
    std::size_t appropriateEndTag(std::size_t from, std::string_view name)
    {
        for (std::size_t lt = findEndTagOpen(from); lt != std::string_view::npos;
             lt = findEndTagOpen(lt + 1)) {
            const std::size_t after = lt + 2 + name.size();
            if (has(after - 1) && html_[lt + 1] == '/' &&
                startsWithNoCase(html_.substr(lt + 2, name.size()), name)) {
                // "</style" at the very end is text: the element runs on.
                if (!has(after))
                    return end_;
                if (isBlank(html_[after]) || html_[after] == '/' || html_[after] == '>')
                    return lt;
            }
        }
        return end_;
    }

    std::string_view html_; // what the input has so far
    HtmlTokenHandler& handler_;
    std::size_t end_;
    HtmlTextInProgress* inProgress_; // until the input is whole
    std::size_t textStart_ = 0;
    std::string_view name_; // in the input, or in nameCopy_ when it had capitals
    std::string nameCopy_;
    std::uint64_t hash_ = 0;
    std::uint16_t roles_ = 0;
    std::string_view attributeName_;
    std::string attributeCopy_;
    std::uint64_t attributeHash_ = 0;
    std::vector<OpenElement> stack_;
    // Kept only while the stack is deep: most pages never need it.
    TopOfName topOfName_;
    bool indexed_ = false;
    std::int32_t topHtml_ = -1;
    std::int32_t topBoundary_ = -1;
    std::size_t templates_ = 0;
    std::array<std::string_view, kLinearNames> seen_{};
    std::array<std::uint64_t, kLinearNames> seenHash_{};
    std::size_t seenNames_ = 0;
    std::unordered_set<std::string> seenSet_;
    std::deque<std::string> kept_;
    bool htmlEncoding_ = false;
    bool shadowRootMode_ = false;
    // The page's own element the pasted part lies in, <body> or the site's <div>, once a
    // declarative shadow root took it.
    bool pageHasShadowRoot_ = false;
};

} // namespace

void TokenizeHtml(std::string_view html, HtmlTokenHandler& handler)
{
    Tokenizer(html, handler).run();
}

void TokenizeHtml(HtmlTextInProgress& html, HtmlTokenHandler& handler)
{
    Tokenizer({}, handler, &html).run();
}
std::string DecodeHtmlReferences(std::string_view value)
{
    constexpr char kPastAscii = '\x80';
    struct Named
    {
        std::string_view name;
        char character;
        bool legacy; // also without its ";"
    };
    static constexpr std::array<Named, 18> named = {{
        {"amp", '&', true},
        {"lt", '<', true},
        {"gt", '>', true},
        {"quot", '"', true},
        {"nbsp", '\xA0', true},
        {"apos", '\'', false},
        {"colon", ':', false},
        {"Tab", '\t', false},
        {"NewLine", '\n', false},
        {"sol", '/', false},
        {"period", '.', false},
        {"commat", '@', false},
        {"num", '#', false},
        {"lpar", '(', false},
        {"rpar", ')', false},
        {"excl", '!', false},
        {"quest", '?', false},
        {"equals", '=', false},
    }};
    std::string out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size();) {
        if (value[i] == '\0') {
            // HTML § 13.2.5.36 to .38: a NUL in a value is read as U+FFFD.
            out += kPastAscii;
            ++i;
            continue;
        }
        if (value[i] != '&') {
            out += value[i++];
            continue;
        }
        std::size_t p = i + 1;
        if (p < value.size() && value[p] == '#') {
            ++p;
            const bool hex = p < value.size() && (value[p] == 'x' || value[p] == 'X');
            if (hex)
                ++p;
            const std::size_t digitsStart = p;
            unsigned long code = 0;
            while (p < value.size() && (isAsciiDigit(value[p]) || (hex && isAsciiAlpha(value[p]) &&
                                                                   lowered(value[p]) <= 'f'))) {
                const char c = lowered(value[p]);
                if (code <= 0x10FFFF)
                    code =
                        code * (hex ? 16 : 10) + unsigned(isAsciiDigit(c) ? c - '0' : c - 'a' + 10);
                ++p;
            }
            if (p == digitsStart) {
                out += value[i++];
                continue;
            }
            if (p < value.size() && value[p] == ';')
                ++p;
            // Only ASCII decides what an address is; anything else, U+FFFD for a NUL included
            // (HTML § 13.2.5.80), stands as one byte past ASCII.
            out += (code > 0 && code < 0x80) ? char(code) : kPastAscii;
            i = p;
            continue;
        }
        bool decoded = false;
        for (const Named& reference : named) {
            const std::string_view rest = value.substr(p);
            if (!rest.starts_with(reference.name))
                continue;
            const std::size_t after = p + reference.name.size();
            if (after < value.size() && value[after] == ';') {
                out += reference.character;
                i = after + 1;
                decoded = true;
                break;
            }
            const bool followedByWord =
                after < value.size() &&
                (isAsciiAlpha(value[after]) || isAsciiDigit(value[after]) || value[after] == '=');
            if (reference.legacy && !followedByWord) {
                out += reference.character;
                i = after;
                decoded = true;
                break;
            }
        }
        if (!decoded)
            out += value[i++];
    }
    return out;
}
