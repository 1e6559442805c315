#include "core/check/HtmlTokenizer.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

void HtmlTokenHandler::tagStart(std::string_view, bool, std::size_t, bool) {}
void HtmlTokenHandler::attribute(std::string_view, std::string_view, std::size_t, std::size_t, bool)
{}
void HtmlTokenHandler::tagEnd(std::size_t, bool, bool) {}
void HtmlTokenHandler::text(std::size_t, std::size_t, bool) {}
void HtmlTokenHandler::comment(std::size_t, std::size_t, bool, bool) {}
void HtmlTokenHandler::oddQuoting(std::size_t, bool) {}

namespace {

// The input stream's preprocessing turns CR into LF, so CR separates like any blank.
bool isBlank(char c)
{
    return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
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

// How the content after a start tag is tokenized in HTML (not inside <svg> or <math>).
enum class Content { Markup, RawText, PlainText };

Content contentAfter(std::string_view name)
{
    // RCDATA (title, textarea), RAWTEXT and script data all end only at their own end tag.
    // noscript is raw text because Chromium runs scripts; read as markup, it hides nothing
    // that the alternate reading does not show.
    static constexpr std::array<std::string_view, 9> raw = {
        "script", "style", "textarea", "title", "xmp", "iframe", "noembed", "noframes", "noscript"};
    for (const std::string_view r : raw) {
        if (name == r)
            return Content::RawText;
    }
    return name == "plaintext" ? Content::PlainText : Content::Markup;
}

class Tokenizer
{
public:
    Tokenizer(std::string_view html, HtmlTokenHandler& handler, bool alternate)
        : html_(html), handler_(handler), alternate_(alternate)
    {}

    // Tokenizes [begin, end); raw text elements switch the content model only in the reading
    // of HTML (not the alternate one).
    void run(std::size_t begin, std::size_t end)
    {
        end_ = end;
        textStart_ = begin;
        std::size_t pos = begin;
        while (pos < end_) {
            const void* found = std::memchr(html_.data() + pos, '<', end_ - pos);
            if (!found)
                break;
            pos = afterLessThan(std::size_t(static_cast<const char*>(found) - html_.data()));
        }
        flushText(end_);
    }

private:
    char at(std::size_t i) const { return i < end_ ? html_[i] : '\0'; }

    // Text runs on over a "<" that opens nothing, and is handed over when a token begins.
    void flushText(std::size_t until)
    {
        if (until > textStart_)
            handler_.text(textStart_, until - textStart_, alternate_);
        textStart_ = until;
    }

    std::size_t literal(std::size_t end)
    {
        return end; // textStart_ stays: the text goes on
    }

    std::size_t afterLessThan(std::size_t lt)
    {
        if (lt + 1 >= end_)
            return literal(end_);
        const char next = html_[lt + 1];
        if (next == '/' && lt + 2 >= end_)
            return literal(end_);
        if (next != '!' && next != '/' && next != '?' && !isAsciiAlpha(next))
            return literal(lt + 1);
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

    std::size_t bogusComment(std::size_t lt, std::size_t from)
    {
        const std::size_t gt = html_.substr(0, end_).find('>', from);
        const bool closed = gt != std::string_view::npos;
        const std::size_t end = closed ? gt + 1 : end_;
        handler_.comment(lt, end, closed, alternate_);
        return end;
    }

    std::size_t markupDeclaration(std::size_t lt)
    {
        const std::size_t open = lt + 2;
        if (at(open) != '-' || at(open + 1) != '-')
            // A doctype ends at its first ">" too, even inside quotes; <![CDATA[ is text only
            // inside <svg> and <math>, where reading it as a comment shows more, not less.
            return bogusComment(lt, open);
        const std::size_t body = open + 2;
        // "<!-->" and "<!--->" are closed at once.
        if (at(body) == '>') {
            handler_.comment(lt, body + 1, true, alternate_);
            return body + 1;
        }
        if (at(body) == '-' && at(body + 1) == '>') {
            handler_.comment(lt, body + 2, true, alternate_);
            return body + 2;
        }
        const std::string_view rest = html_.substr(0, end_);
        for (std::size_t dashes = rest.find("--", body); dashes != std::string_view::npos;
             dashes = rest.find("--", dashes + 1)) {
            if (at(dashes + 2) == '>') {
                handler_.comment(lt, dashes + 3, true, alternate_);
                return dashes + 3;
            }
            if (at(dashes + 2) == '!' && at(dashes + 3) == '>') {
                handler_.comment(lt, dashes + 4, true, alternate_);
                return dashes + 4;
            }
        }
        handler_.comment(lt, end_, false, alternate_);
        return end_;
    }

    std::size_t skipBlanks(std::size_t p) const
    {
        while (p < end_ && isBlank(html_[p]))
            ++p;
        return p;
    }

    std::size_t tag(std::size_t lt, std::size_t nameStart, bool endTag)
    {
        std::size_t p = nameStart;
        name_.clear();
        while (p < end_ && !isBlank(html_[p]) && html_[p] != '/' && html_[p] != '>')
            name_ += lowered(html_[p++]);
        handler_.tagStart(name_, endTag, lt, alternate_);

        while (true) {
            p = skipBlanks(p);
            if (p >= end_)
                return unclosed();
            if (html_[p] == '>')
                break;
            if (html_[p] == '/') {
                ++p; // a solidus only marks void and foreign elements, which hold no raw text
                continue;
            }
            p = attribute(p);
            if (p >= end_)
                return unclosed();
        }
        const std::size_t end = p + 1;
        handler_.tagEnd(end, true, alternate_);
        if (!endTag && !alternate_)
            return afterStartTag(end);
        return end;
    }

    std::size_t unclosed()
    {
        handler_.tagEnd(end_, false, alternate_);
        return end_;
    }

    // One attribute from its first character; returns where the next one may begin.
    std::size_t attribute(std::size_t p)
    {
        const std::size_t nameOffset = p;
        attributeName_.clear();
        if (html_[p] == '=')
            attributeName_ += html_[p++];
        while (p < end_ && !isBlank(html_[p]) && html_[p] != '/' && html_[p] != '>' &&
               html_[p] != '=') {
            if (html_[p] == '"' || html_[p] == '\'' || html_[p] == '<')
                handler_.oddQuoting(p, alternate_);
            attributeName_ += lowered(html_[p++]);
        }
        std::size_t q = skipBlanks(p);
        if (q >= end_ || html_[q] != '=') {
            handler_.attribute(attributeName_, {}, nameOffset, nameOffset, alternate_);
            return q;
        }
        q = skipBlanks(q + 1);
        if (q >= end_ || html_[q] == '>') {
            handler_.attribute(attributeName_, {}, nameOffset, nameOffset, alternate_);
            return q;
        }
        if (html_[q] == '"' || html_[q] == '\'') {
            const std::size_t valueStart = q + 1;
            const std::size_t close = html_.substr(0, end_).find(html_[q], valueStart);
            const std::size_t valueEnd = close == std::string_view::npos ? end_ : close;
            handler_.attribute(attributeName_, html_.substr(valueStart, valueEnd - valueStart),
                               nameOffset, valueStart, alternate_);
            if (valueEnd == end_)
                return end_;
            const std::size_t next = valueEnd + 1;
            if (next < end_ && !isBlank(html_[next]) && html_[next] != '/' && html_[next] != '>')
                handler_.oddQuoting(next, alternate_);
            return next;
        }
        const std::size_t valueStart = q;
        while (q < end_ && !isBlank(html_[q]) && html_[q] != '>') {
            const char c = html_[q];
            if (c == '"' || c == '\'' || c == '<' || c == '=' || c == '`')
                handler_.oddQuoting(q, alternate_);
            ++q;
        }
        handler_.attribute(attributeName_, html_.substr(valueStart, q - valueStart), nameOffset,
                           valueStart, alternate_);
        return q;
    }

    std::size_t afterStartTag(std::size_t end)
    {
        const Content content = contentAfter(name_);
        if (content == Content::Markup)
            return end;
        const std::size_t contentEnd =
            content == Content::PlainText ? end_ : appropriateEndTag(end, name_);
        if (contentEnd > end) {
            handler_.text(end, contentEnd - end, false);
            Tokenizer alternate(html_, handler_, true);
            alternate.run(end, contentEnd);
        }
        return contentEnd;
    }

    // Where "</name" followed by a blank, "/" or ">" begins, or the end.
    std::size_t appropriateEndTag(std::size_t from, std::string_view name) const
    {
        for (std::size_t p = from; p < end_;) {
            const void* found = std::memchr(html_.data() + p, '<', end_ - p);
            if (!found)
                break;
            const std::size_t lt = std::size_t(static_cast<const char*>(found) - html_.data());
            const std::size_t after = lt + 2 + name.size();
            if (after <= end_ && at(lt + 1) == '/' &&
                startsWithNoCase(html_.substr(lt + 2, name.size()), name)) {
                // "</style" at the very end is text: the element runs on.
                if (after == end_)
                    return end_;
                if (isBlank(html_[after]) || html_[after] == '/' || html_[after] == '>')
                    return lt;
            }
            p = lt + 1;
        }
        return end_;
    }

    std::string_view html_;
    HtmlTokenHandler& handler_;
    bool alternate_;
    std::size_t end_ = 0;
    std::size_t textStart_ = 0;
    std::string name_;
    std::string attributeName_;
};

} // namespace

void TokenizeHtml(std::string_view html, HtmlTokenHandler& handler)
{
    Tokenizer(html, handler, false).run(0, html.size());
}

std::string DecodeHtmlReferences(std::string_view value)
{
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
            // Only ASCII decides what an address is; anything else stands as one stand-in.
            out += (code > 0 && code < 0x80) ? char(code) : '\x1A';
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
