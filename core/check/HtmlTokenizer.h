#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Splits HTML into tags and text as a browser's tokenizer does (WHATWG HTML, "Tokenization"),
// so that a checker sees the tags a browser would build: comments, odd quoting, stray "<" and
// the raw text of <script>, <style>, <textarea> and their kin are taken as a browser takes
// them. It builds no tree and keeps nothing: each tag and attribute is handed over as it ends,
// in one pass, so any input takes time and memory in proportion to its size.
//
// Where the tree builder would choose between two readings, both are handed over: the content
// of a raw text element (<style>, <noscript>, <textarea>, <script>...) is text up to its end tag
// in HTML, but markup inside <svg> or <math>, or to a sanitizer that parses it otherwise. Its
// content is therefore also tokenized as markup up to that end tag, marked `alternate`, and the
// scan goes on at the end tag. A checker that reports both readings misses neither; a tag or
// comment of the alternate reading that the end tag cuts (tagEnd or comment with closed false)
// is where the two readings part, and worth a finding itself. <![CDATA[ is always read as the
// comment it is in HTML, which ends sooner than the text it is in <svg>.
class HtmlTokenHandler
{
public:
    virtual ~HtmlTokenHandler() = default;

    // A tag begins at offset (its "<"); name is lower-case, as HTML compares it.
    virtual void tagStart(std::string_view name, bool endTag, std::size_t offset, bool alternate);
    // One attribute of the current tag; value as written, without its quotes, references
    // undecoded (see DecodeHtmlReferences). valueOffset is nameOffset when it has no value.
    virtual void attribute(std::string_view name, std::string_view value, std::size_t nameOffset,
                           std::size_t valueOffset, bool alternate);
    // The current tag ends: end is one past its ">", or the end of the input when it is never
    // closed (a browser then drops it, but pasted into a page, the page's markup closes it).
    virtual void tagEnd(std::size_t end, bool closed, bool alternate);
    // Text as written, references undecoded; raw text elements' content included.
    virtual void text(std::size_t offset, std::size_t length, bool alternate);
    // A comment, a doctype or other markup declaration, from "<" to one past its ">"; closed is
    // false when the input ends inside it.
    virtual void comment(std::size_t offset, std::size_t end, bool closed, bool alternate);
    // A parse error that hides how a tag divides, such as a quote inside an unquoted value.
    virtual void oddQuoting(std::size_t offset, bool alternate);
};

void TokenizeHtml(std::string_view html, HtmlTokenHandler& handler);

// The value with its character references decoded as a browser decodes an attribute: every
// numeric one, and the named ones that hide the characters of an address. Others stay as they
// are written.
std::string DecodeHtmlReferences(std::string_view value);
