#include "core/check/MarkupRules.h"

namespace check {

// The name as it is where every placeholder in it is empty (the template engine's reading: a
// "{" to the next "}").
std::string withPlaceholdersEmpty(std::string_view name)
{
    std::string out;
    for (std::size_t at = 0; at < name.size();) {
        const std::size_t open = name.find('{', at);
        out += name.substr(at, open - at);
        if (open == std::string_view::npos)
            break;
        const std::size_t close = name.find('}', open);
        if (close == std::string_view::npos)
            break;
        at = close + 1;
    }
    return out;
}

bool holdsImport(std::string_view css)
{
    return lowerAscii(css).find("@import") != std::string::npos;
}

// HTML § 4.2.5.3, the shared declarative refresh steps: after blanks, a time of digits (or a
// "." where they would be), then the end, a blank, ";" or ","; anything else refreshes nothing.
bool refreshes(std::string_view content)
{
    const auto blank = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
    };
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    std::size_t p = 0;
    while (p < content.size() && blank(content[p]))
        ++p;
    const std::size_t time = p;
    while (p < content.size() && digit(content[p]))
        ++p;
    if (p == time && (p == content.size() || content[p] != '.'))
        return false;
    while (p < content.size() && (digit(content[p]) || content[p] == '.'))
        ++p;
    return p == content.size() || blank(content[p]) || content[p] == ';' || content[p] == ',';
}

// A length in CSS or HTML pixels: digits, then "px" or nothing. Percentages and other units
// are not fixed pixels.
std::optional<long> pixels(std::string_view value, bool css)
{
    value = trimmed(value);
    std::size_t digits = 0;
    long number = 0;
    while (digits < value.size() && value[digits] >= '0' && value[digits] <= '9') {
        number = std::min(number * 10 + (value[digits] - '0'), 1000000000L);
        ++digits;
    }
    if (digits == 0)
        return std::nullopt;
    std::string_view unit = value.substr(digits);
    if (unit.starts_with('.')) // the fraction does not change which side of the limit it is
        unit = unit.substr(std::min(unit.find_first_not_of("0123456789", 1), unit.size()));
    unit = trimmed(unit);
    if (const std::size_t important = unit.find('!'); important != std::string_view::npos)
        unit = trimmed(unit.substr(0, important));
    if (equalsNoCase(unit, "px") || (!css && unit.empty()) || (css && unit.empty() && number == 0))
        return number;
    return std::nullopt;
}

// HTML § 4.12.1.1 and "prepare the script element": what a script element's type and
// language make of it. Only a JavaScript MIME type, "module", and the types that make the
// browser fetch (importmap, speculationrules) run anything; any other type is a data block.
bool scriptRuns(std::optional<std::string_view> type, std::optional<std::string_view> language)
{
    std::string kind;
    if (type && !type->empty())
        kind = lowerAscii(trimmed(DecodeHtmlReferences(*type)));
    else if (!type && language && !language->empty())
        kind = "text/" + lowerAscii(DecodeHtmlReferences(*language));
    else
        return true;
    // MIME Sniffing § 4.6, the JavaScript MIME type essences; a parameter after one is taken
    // as running too, which can only warn more.
    static constexpr auto javascript = std::to_array<std::string_view>({
        "application/ecmascript",
        "application/javascript",
        "application/x-ecmascript",
        "application/x-javascript",
        "text/ecmascript",
        "text/javascript",
        "text/javascript1.0",
        "text/javascript1.1",
        "text/javascript1.2",
        "text/javascript1.3",
        "text/javascript1.4",
        "text/javascript1.5",
        "text/jscript",
        "text/livescript",
        "text/x-ecmascript",
        "text/x-javascript",
        "module",
        "importmap",
        "speculationrules",
    });
    const std::string_view essence =
        trimmed(std::string_view(kind).substr(0, std::string_view(kind).find(';')));
    return std::find(javascript.begin(), javascript.end(), essence) != javascript.end();
}

std::string_view CheckMarkup(FollowedText& text, std::string_view siteHost, Reading reading,
                             Findings& findings)
{
    MarkupRules rules(text, siteHost, reading, findings);
    try {
        // A text that is whole is read without asking for more at each of its ends.
        if (text.isWhole())
            TokenizeHtml(text.seen(), rules);
        else
            TokenizeHtml(text, rules);
    } catch (const std::exception& failure) {
        // Whatever stops the scan is a finding: nothing after it was looked at.
        rules.failed(failure.what());
    }
    rules.finish();
    return text.whole();
}

} // namespace check
