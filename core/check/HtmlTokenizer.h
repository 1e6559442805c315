#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Splits HTML into tags and text as a browser's parser does (HTML § 13.2.5, "Tokenization"),
// with as much of the tree construction (HTML § 13.2.6) as decides what the browser builds of
// each tag: whether an element lands in HTML, SVG or MathML (foreign content and its
// integration points), which raw text and RCDATA elements switch the tokenizer where, CDATA
// sections inside foreign content, the content of <template> that never runs, and the first of
// two same-named attributes winning. It builds no tree and keeps only the stack of open
// elements' names: each tag and attribute is handed over as it ends, in one pass, so any input
// takes time in proportion to its size and memory in proportion to its nesting (capped).
enum class Namespace : std::uint8_t { Html, Svg, MathMl };

class HtmlTokenHandler
{
public:
    virtual ~HtmlTokenHandler() = default;

    // A tag begins at offset (its "<"); name is lower-case, as HTML compares it; ns is where the
    // element it opens (or closes) lives; inert is true inside <template> content, where nothing
    // runs, loads or is shown.
    virtual void tagStart(std::string_view name, bool endTag, std::size_t offset, Namespace ns,
                          bool inert);
    // One attribute of the current tag, the first of its name only; value as written, without
    // its quotes, references undecoded (see DecodeHtmlReferences). valueOffset is nameOffset when
    // it has no value.
    virtual void attribute(std::string_view name, std::string_view value, std::size_t nameOffset,
                           std::size_t valueOffset);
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

// The value with its character references decoded as a browser decodes an attribute: every
// numeric one, and the named ones that hide the characters of an address. Others stay as they
// are written. A character past ASCII becomes one byte past ASCII, so that it is never taken
// for a control character (a NUL or U+FFFD is no blank to a URL parser).
std::string DecodeHtmlReferences(std::string_view value);
