#include "core/template/Summary.h"

#include "core/ad/Windows1252.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace {

// Stands for &nbsp; while the text is gathered: every control byte of the text is a blank by
// then, so it meets no character of its own.
constexpr char kNbsp = '\x01';
constexpr std::string_view kNbspReference = "&nbsp;";
constexpr std::string_view kLineBreak = "<br>";
constexpr char kEllipsis = '\x85'; // "..." in Windows-1252

// The named references of Latin-1, for U+00A0 to U+00FF in order.
constexpr std::array<std::string_view, 96> kLatin1Names = {
    "nbsp",   "iexcl",  "cent",   "pound",  "curren", "yen",    "brvbar", "sect",   "uml",
    "copy",   "ordf",   "laquo",  "not",    "shy",    "reg",    "macr",   "deg",    "plusmn",
    "sup2",   "sup3",   "acute",  "micro",  "para",   "middot", "cedil",  "sup1",   "ordm",
    "raquo",  "frac14", "frac12", "frac34", "iquest", "Agrave", "Aacute", "Acirc",  "Atilde",
    "Auml",   "Aring",  "AElig",  "Ccedil", "Egrave", "Eacute", "Ecirc",  "Euml",   "Igrave",
    "Iacute", "Icirc",  "Iuml",   "ETH",    "Ntilde", "Ograve", "Oacute", "Ocirc",  "Otilde",
    "Ouml",   "times",  "Oslash", "Ugrave", "Uacute", "Ucirc",  "Uuml",   "Yacute", "THORN",
    "szlig",  "agrave", "aacute", "acirc",  "atilde", "auml",   "aring",  "aelig",  "ccedil",
    "egrave", "eacute", "ecirc",  "euml",   "igrave", "iacute", "icirc",  "iuml",   "eth",
    "ntilde", "ograve", "oacute", "ocirc",  "otilde", "ouml",   "divide", "oslash", "ugrave",
    "uacute", "ucirc",  "uuml",   "yacute", "thorn",  "yuml",
};

// The other named references whose characters Windows-1252 holds and a description is likely to
// use.
struct NamedCharacter
{
    std::string_view name;
    char32_t codePoint;
};
constexpr NamedCharacter kOtherNames[] = {
    {"amp", U'&'},        {"lt", U'<'},         {"gt", U'>'},          {"quot", U'"'},
    {"apos", U'\''},      {"euro", U'\u20AC'},  {"hellip", U'\u2026'}, {"ndash", U'\u2013'},
    {"mdash", U'\u2014'}, {"lsquo", U'\u2018'}, {"rsquo", U'\u2019'},  {"ldquo", U'\u201C'},
    {"rdquo", U'\u201D'}, {"bull", U'\u2022'},  {"trade", U'\u2122'},  {"sbquo", U'\u201A'},
    {"bdquo", U'\u201E'},
};

// Tags a browser begins a line with; a table's cells are apart by a blank.
constexpr std::string_view kLineTags[] = {
    "br",  "p",       "div",     "li",     "ul",     "ol",     "tr",         "table", "h1",
    "h2",  "h3",      "h4",      "h5",     "h6",     "hr",     "dl",         "dt",    "dd",
    "pre", "section", "article", "header", "footer", "center", "blockquote",
};
constexpr std::string_view kCellTags[] = {"td", "th"};

bool isLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// The longest reference read: "&#x10FFFF;" and the longest name above.
constexpr std::size_t kLongestReference = 12;

// The character of a numeric reference's digits, if they are one.
std::optional<char32_t> numericReference(std::string_view digits)
{
    const bool hex = !digits.empty() && (digits[0] == 'x' || digits[0] == 'X');
    if (hex)
        digits.remove_prefix(1);
    if (digits.empty())
        return std::nullopt;
    std::uint32_t value = 0;
    for (const char c : digits) {
        std::uint32_t digit;
        if (isDigit(c))
            digit = std::uint32_t(c - '0');
        else if (hex && lower(c) >= 'a' && lower(c) <= 'f')
            digit = std::uint32_t(lower(c) - 'a' + 10);
        else
            return std::nullopt;
        value = value * (hex ? 16U : 10U) + digit;
        if (value > 0x10FFFF)
            return std::nullopt;
    }
    return char32_t(value);
}

// The text as a phone would show it, in plain characters: lines apart by LF, &nbsp; as kNbsp,
// every other control byte a blank.
class PlainText
{
public:
    explicit PlainText(std::string_view text) : text_(text) {}

    // The text up to where it holds more than a summary can take: the rest cannot be in it.
    std::string read()
    {
        while (at_ < text_.size() && shown_ <= kSummaryLimit) {
            const char c = text_[at_];
            if (c == '<' && startsMarkup(at_ + 1))
                tag();
            else if (c == '&')
                reference();
            else {
                ++at_;
                if (c == '\r' || c == '\n')
                    plain_ += '\n';
                else if (std::uint8_t(c) < 0x20 || c == '\x7F' || c == ' ')
                    plain_ += ' ';
                else
                    shown(c);
            }
        }
        return std::move(plain_);
    }

private:
    bool startsMarkup(std::size_t at) const
    {
        if (at >= text_.size())
            return false;
        const char c = text_[at];
        return isLetter(c) || c == '/' || c == '!' || c == '?';
    }

    void tag()
    {
        if (text_.substr(at_, 4) == "<!--") {
            const std::size_t end = text_.find("-->", at_ + 4);
            at_ = end == std::string_view::npos ? text_.size() : end + 3;
            return;
        }
        std::size_t name = at_ + 1;
        if (name < text_.size() && text_[name] == '/')
            ++name;
        std::string tagName;
        for (; name < text_.size() && (isLetter(text_[name]) || isDigit(text_[name])); ++name)
            tagName += lower(text_[name]);
        const std::size_t end = text_.find('>', at_ + 1);
        at_ = end == std::string_view::npos ? text_.size() : end + 1;
        const auto is = [&tagName](std::string_view listed) { return listed == tagName; };
        if (std::any_of(std::begin(kLineTags), std::end(kLineTags), is))
            plain_ += '\n';
        else if (std::any_of(std::begin(kCellTags), std::end(kCellTags), is))
            plain_ += ' ';
    }

    void reference()
    {
        const std::size_t semicolon = text_.substr(at_, kLongestReference).find(';');
        const std::string_view name = semicolon == std::string_view::npos
                                          ? std::string_view()
                                          : text_.substr(at_ + 1, semicolon - 1);
        const bool formed = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
            return isLetter(c) || isDigit(c) || c == '#';
        });
        if (!formed) {
            shown('&');
            ++at_;
            return;
        }
        at_ += semicolon + 1;
        std::optional<char32_t> character;
        if (name[0] == '#')
            character = numericReference(name.substr(1));
        else if (const auto latin1 = std::find(kLatin1Names.begin(), kLatin1Names.end(), name);
                 latin1 != kLatin1Names.end())
            character = char32_t(0xA0 + (latin1 - kLatin1Names.begin()));
        else if (const auto* other = std::find_if(
                     std::begin(kOtherNames), std::end(kOtherNames),
                     [name](const NamedCharacter& named) { return named.name == name; });
                 other != std::end(kOtherNames))
            character = other->codePoint;
        append(character);
    }

    // A reference's character: &nbsp; as it was, a control as a blank, one the code page lacks
    // (or none) dropped, as is the soft hyphen.
    void append(std::optional<char32_t> character)
    {
        if (!character || *character == 0xAD || *character == 0x7F)
            return;
        if (*character == 0xA0) {
            shown(kNbsp);
            return;
        }
        if (*character < 0x20) {
            plain_ += ' ';
            return;
        }
        std::string encoded;
        windows1252::appendEncoded(encoded, *character);
        if (encoded.size() == 1)
            shown(encoded[0]);
    }

    void shown(char c)
    {
        plain_ += c;
        ++shown_;
    }

    std::string_view text_;
    std::size_t at_ = 0;
    std::string plain_;
    std::size_t shown_ = 0; // the characters gathered that are no blank and no line break
};

// One line of the summary as the pieces it is written in: a character, or &nbsp;; each with
// whether a line may be cut before it.
struct Piece
{
    std::string text;
    bool blank;
};

std::vector<Piece> piecesOf(std::string_view line)
{
    std::vector<Piece> pieces;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        const char next = i + 1 < line.size() ? line[i + 1] : ' ';
        if (c == kNbsp) {
            pieces.push_back({std::string(kNbspReference), false});
        } else if (c == '<' && (isLetter(next) || next == '/' || next == '!' || next == '?')) {
            pieces.push_back({"< ", false});
        } else if (c == '&' && (isLetter(next) || isDigit(next) || next == '#')) {
            pieces.push_back({"& ", false});
        } else {
            pieces.push_back({std::string(1, c), c == ' '});
        }
    }
    return pieces;
}

// The lines that hold text, each with its blanks run together and none at either end.
std::vector<std::vector<Piece>> linesOf(const std::string& plain)
{
    std::vector<std::vector<Piece>> lines;
    std::size_t start = 0;
    while (start <= plain.size()) {
        std::size_t end = plain.find('\n', start);
        if (end == std::string::npos)
            end = plain.size();
        std::string line;
        for (std::size_t i = start; i < end; ++i) {
            if (plain[i] == ' ' && (line.empty() || line.back() == ' '))
                continue;
            line += plain[i];
        }
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        if (!line.empty())
            lines.push_back(piecesOf(line));
        start = end + 1;
    }
    return lines;
}

std::size_t lengthOf(const std::vector<Piece>& pieces, std::size_t count)
{
    std::size_t length = 0;
    for (std::size_t i = 0; i < count; ++i)
        length += pieces[i].text.size();
    return length;
}

} // namespace

std::string MadeSummary(std::string_view description)
{
    std::string summary;
    for (const std::vector<Piece>& line : linesOf(PlainText(description).read())) {
        const std::size_t separator = summary.empty() ? 0 : kLineBreak.size();
        const std::size_t whole = lengthOf(line, line.size());
        if (summary.size() + separator + whole <= kSummaryLimit) {
            if (separator != 0)
                summary += kLineBreak;
            for (const Piece& piece : line)
                summary += piece.text;
            continue;
        }
        // The words of this line that fit, and the ellipsis.
        const std::size_t room =
            kSummaryLimit - std::min(kSummaryLimit, summary.size() + separator + 1);
        std::size_t fit = 0;
        std::size_t length = 0;
        while (fit < line.size() && length + line[fit].text.size() <= room)
            length += line[fit++].text.size();
        std::size_t cut = fit;
        while (cut > 0 && (cut == line.size() || !line[cut].blank))
            --cut;
        // A first word longer than the room is cut within itself when it begins the summary.
        if (cut == 0 && summary.empty())
            cut = fit;
        while (cut > 0 && line[cut - 1].blank)
            --cut;
        if (cut > 0) {
            if (separator != 0)
                summary += kLineBreak;
            for (std::size_t i = 0; i < cut; ++i)
                summary += line[i].text;
            summary += kEllipsis;
        }
        break;
    }
    return summary;
}

std::string SummaryBlock(std::string_view summaryHtml, std::string_view descriptionHtml)
{
    const std::string content =
        summaryHtml.empty() ? MadeSummary(descriptionHtml) : std::string(summaryHtml);
    if (content.empty())
        return {};
    std::string block;
    block.reserve(kSummaryBlockStart.size() + content.size() + kSummaryBlockEnd.size());
    block += kSummaryBlockStart;
    block += content;
    block += kSummaryBlockEnd;
    return block;
}
