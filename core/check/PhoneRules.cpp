#include "core/check/PhoneRules.h"

#include "core/check/HtmlTokenizer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace {

char lowered(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

bool equalsNoCase(std::string_view text, std::string_view lower)
{
    return text.size() == lower.size() &&
           std::equal(text.begin(), text.end(), lower.begin(),
                      [](char a, char b) { return lowered(a) == b; });
}

bool blank(char c)
{
    return static_cast<unsigned char>(c) <= ' ';
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

bool digit(char c)
{
    return c >= '0' && c <= '9';
}

// A CSS value without its "!important".
std::string_view withoutPriority(std::string_view value)
{
    value = trimmed(value);
    if (const std::size_t bang = value.find('!'); bang != std::string_view::npos)
        value = trimmed(value.substr(0, bang));
    return value;
}

// A number at the start of the text, digits with an optional fraction, and its length.
std::optional<std::pair<double, std::size_t>> leadingNumber(std::string_view text)
{
    std::size_t p = 0;
    double number = 0;
    bool any = false;
    while (p < text.size() && digit(text[p])) {
        number = std::min(number * 10 + (text[p++] - '0'), 1e9);
        any = true;
    }
    if (p + 1 < text.size() && text[p] == '.' && digit(text[p + 1])) {
        double scale = 0.1;
        for (++p; p < text.size() && digit(text[p]); ++p, scale /= 10)
            number += (text[p] - '0') * scale;
        any = true;
    }
    if (!any)
        return std::nullopt;
    return std::pair(number, p);
}

// CSS Values and Units' absolute lengths, in CSS pixels: what a phone shows exactly as written.
// Relative ones (em, rem, %, vw) hang on a size set elsewhere and are not known here.
std::optional<double> cssPixels(std::string_view value)
{
    value = withoutPriority(value);
    const auto number = leadingNumber(value);
    if (!number)
        return std::nullopt;
    const std::string_view unit = value.substr(number->second);
    struct Unit
    {
        std::string_view name;
        double pixels;
    };
    static constexpr std::array<Unit, 7> units = {{
        {"px", 1},
        {"pt", 96.0 / 72},
        {"pc", 16},
        {"in", 96},
        {"cm", 96 / 2.54},
        {"mm", 96 / 25.4},
        {"q", 96 / 101.6},
    }};
    if (unit.empty())
        return number->first == 0 ? std::optional(0.0) : std::nullopt;
    for (const Unit& known : units) {
        if (equalsNoCase(unit, known.name))
            return number->first * known.pixels;
    }
    return std::nullopt;
}

// HTML's rules for parsing dimension values: a number, then a percentage or
// pixels, whatever follows.
std::optional<double> htmlPixels(std::string_view value)
{
    while (!value.empty() &&
           (value.front() == ' ' || value.front() == '\t' || value.front() == '\n' ||
            value.front() == '\f' || value.front() == '\r'))
        value.remove_prefix(1);
    const auto number = leadingNumber(value);
    if (!number || value.substr(number->second).starts_with('%'))
        return std::nullopt;
    return number->first;
}

// A number as a message shows it: whole, or with the digits it was written with.
std::string shownPixels(double pixels)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.4g", pixels);
    return text;
}

std::string shownValue(std::string_view value)
{
    value = trimmed(value);
    std::string out;
    for (const char c : value.substr(0, 40))
        out += blank(c) ? ' ' : c;
    return value.size() > 40 ? out + "..." : out;
}

// The font sizes that the browsers' keywords take at the phone's base of 16 px (Chromium's and
// Gecko's table of the absolute-size keywords: xx-small 9, x-small 10, small 13).
std::optional<double> keywordPixels(std::string_view value)
{
    if (equalsNoCase(value, "xx-small"))
        return 9;
    if (equalsNoCase(value, "x-small"))
        return 10;
    return std::nullopt;
}

// The elements a phone must fit into its width: tables, pictures and the blocks of the
// rendering section's display:block rules (HTML, Rendering: flow content).
bool fitsThePhone(std::string_view element)
{
    static constexpr auto names = std::to_array<std::string_view>({
        "address", "article", "aside",   "blockquote", "center", "dd",       "details",
        "dialog",  "dir",     "div",     "dl",         "dt",     "fieldset", "figcaption",
        "figure",  "footer",  "form",    "h1",         "h2",     "h3",       "h4",
        "h5",      "h6",      "header",  "hgroup",     "hr",     "img",      "li",
        "listing", "main",    "menu",    "nav",        "ol",     "p",        "plaintext",
        "pre",     "search",  "section", "summary",    "table",  "ul",       "xmp",
    });
    return std::any_of(names.begin(), names.end(),
                       [&](std::string_view name) { return equalsNoCase(element, name); });
}

} // namespace

namespace phone {

std::size_t Characters(std::string_view text)
{
    if (text.find('&') == std::string_view::npos)
        return text.size();
    return DecodeHtmlReferences(text).size();
}

std::optional<std::string> SmallCssFont(std::string_view value)
{
    const std::string_view size = withoutPriority(value);
    std::optional<double> pixels = keywordPixels(size);
    if (!pixels)
        pixels = cssPixels(size);
    if (!pixels || *pixels >= kSmallestFontPixels)
        return std::nullopt;
    return "font-size:" + shownValue(size) + " is " + shownPixels(*pixels) +
           " pixels, under the 12 a phone shows well: the marketplace asks for 16 px, never "
           "under 12";
}

std::optional<std::string> SmallLegacyFont(std::string_view element, std::string_view attribute,
                                           std::string_view value)
{
    if (attribute.size() != 4 || !equalsNoCase(attribute, "size") || !equalsNoCase(element, "font"))
        return std::nullopt;
    // HTML's rules for parsing a legacy font size: "+N" and "-N" are relative to
    // 3, and the result is held to 1 to 7; 1 is x-small, 10 pixels at a base of 16.
    std::string_view rest = value;
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t' || rest.front() == '\n' ||
                             rest.front() == '\f' || rest.front() == '\r'))
        rest.remove_prefix(1);
    int sign = 0;
    if (!rest.empty() && (rest.front() == '+' || rest.front() == '-')) {
        sign = rest.front() == '+' ? 1 : -1;
        rest.remove_prefix(1);
    }
    if (rest.empty() || !digit(rest.front()))
        return std::nullopt;
    long number = 0;
    for (; !rest.empty() && digit(rest.front()); rest.remove_prefix(1))
        number = std::min(number * 10 + (rest.front() - '0'), 100L);
    const long size = sign == 0 ? number : 3 + sign * number;
    if (size > 1)
        return std::nullopt;
    return "<font size=\"" + shownValue(value) +
           "\"> is x-small, 10 pixels, under the 12 a phone shows well: the marketplace asks for "
           "16 px, never under 12";
}

std::vector<std::pair<std::size_t, std::string_view>> FontSizesOfSheet(std::string_view sheet)
{
    constexpr std::string_view property = "font-size";
    constexpr std::size_t dashAt = 4; // "font" before it
    std::vector<std::pair<std::size_t, std::string_view>> found;
    // Found by its dash, which memchr finds fast in a large sheet that holds none; comments are
    // passed over as far as each candidate.
    std::size_t commentStart = sheet.find("/*");
    std::size_t commentEnd = 0;
    for (std::size_t dash = sheet.find('-', dashAt); dash != std::string_view::npos;
         dash = sheet.find('-', dash + 1)) {
        const std::size_t p = dash - dashAt;
        if (!equalsNoCase(sheet.substr(p, property.size()), property))
            continue;
        while (commentStart < p) {
            const std::size_t close = sheet.find("*/", commentStart + 2);
            commentEnd = close == std::string_view::npos ? sheet.size() : close + 2;
            if (commentEnd > p)
                break;
            commentStart = sheet.find("/*", commentEnd);
        }
        if (commentStart < p && p < commentEnd)
            continue;
        const bool named = p == 0 || sheet[p - 1] == '{' || sheet[p - 1] == ';' ||
                           sheet[p - 1] == '/' || blank(sheet[p - 1]);
        std::size_t colon = p + property.size();
        while (colon < sheet.size() && blank(sheet[colon]))
            ++colon;
        if (!named || colon >= sheet.size() || sheet[colon] != ':')
            continue;
        const std::size_t end = std::min(sheet.find_first_of(";}", colon), sheet.size());
        found.emplace_back(p, sheet.substr(colon + 1, end - colon - 1));
        if (end >= sheet.size())
            break;
        dash = end;
    }
    return found;
}

void TagWidth::attribute(std::string_view value, std::size_t offset)
{
    touched_ = true;
    if (const auto pixels = htmlPixels(value))
        width_ = Width{*pixels, offset, "width"};
}

void TagWidth::declaration(std::string_view property, std::string_view value, std::size_t offset)
{
    // The style's width is the one that counts, the attribute's only without it.
    if (equalsNoCase(property, "width")) {
        touched_ = true;
        const auto pixels = cssPixels(value);
        width_ = pixels ? std::optional(Width{*pixels, offset, "width"}) : std::nullopt;
    } else if (equalsNoCase(property, "min-width")) {
        touched_ = true;
        const auto pixels = cssPixels(value);
        minWidth_ = pixels ? std::optional(Width{*pixels, offset, "min-width"}) : std::nullopt;
    } else if (equalsNoCase(property, "max-width")) {
        touched_ = true;
        // Any maximum within the phone's width, a percentage or one relative to the view holds
        // the element in; none, or a fixed one wider than a phone, does not.
        const std::string_view maximum = withoutPriority(value);
        const auto pixels = cssPixels(maximum);
        capped_ = !maximum.empty() && !equalsNoCase(maximum, "none") &&
                  !(pixels && *pixels > kPhoneWidthPixels);
    }
}

std::optional<std::pair<std::size_t, std::string>> TagWidth::tooWide(std::string_view element)
{
    // A size over fixed-size's limit is that rule's to tell.
    const auto wide = [](const std::optional<Width>& width) {
        return width && width->pixels > kPhoneWidthPixels &&
               std::floor(width->pixels) <= double(kMaxFixedPixels);
    };
    std::optional<Width> found;
    // A min-width wins over a max-width (CSS 2 § 10.4).
    if (wide(minWidth_))
        found = minWidth_;
    else if (wide(width_) && !capped_)
        found = width_;
    const bool fits = fitsThePhone(element);
    width_ = minWidth_ = std::nullopt;
    capped_ = touched_ = false;
    if (!found || !fits)
        return std::nullopt;
    return std::pair(found->offset,
                     std::string(found->property) + " of " + shownPixels(found->pixels) +
                         " pixels with no max-width within the phone's: wider than the " +
                         shownPixels(kPhoneWidthPixels) +
                         " of a phone's screen, the buyer scrolls sideways; add max-width:100%");
}

std::string SummaryMissing(std::size_t characters)
{
    return "the ad has " + std::to_string(characters) +
           " characters and no summary block (<div vocab=\"https://schema.org/\" "
           "typeof=\"Product\"><span property=\"description\">): a phone shows no description "
           "over 800 characters, and the marketplace cuts a summary of its own from it";
}

} // namespace phone

std::vector<Finding> CheckAdFields(std::string_view title)
{
    std::vector<Finding> findings;
    const std::size_t characters = phone::Characters(title);
    if (characters > phone::kTitleCharacterLimit)
        findings.push_back({1, 1, "title-length",
                            "the title has " + std::to_string(characters) +
                                " characters; the marketplace takes " +
                                std::to_string(phone::kTitleCharacterLimit) + " at most",
                            kCheckRules[RuleIndex("title-length")].warning});
    return findings;
}
