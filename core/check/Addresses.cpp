#include "core/check/Addresses.h"

#include "core/check/CheckText.h"
#include "core/check/HtmlTokenizer.h"

#include <algorithm>

namespace check {

// An attribute's address as a browser's URL parser reads it (URL Standard, "basic URL parser":
// leading and trailing C0 controls and spaces dropped, ASCII tab and newline removed), after
// the references the parser decodes.
std::string_view addressOf(std::string_view value, std::string& buffer)
{
    // One pass over the bytes: find_first_of would search the five for each of them.
    if (std::none_of(value.begin(), value.end(), [](char c) {
            return c == '&' || c == '\0' || c == '\t' || c == '\n' || c == '\r';
        }))
        return trimmed(value); // the usual address, as it stands
    buffer = DecodeHtmlReferences(value);
    const std::string_view decoded = trimmed(buffer);
    std::string out;
    out.reserve(decoded.size());
    for (const char c : decoded) {
        if (c != '\t' && c != '\n' && c != '\r')
            out += c;
    }
    buffer = std::move(out);
    return buffer;
}

std::string_view schemeOf(std::string_view address)
{
    const std::size_t colon = address.find(':');
    if (colon == std::string_view::npos || colon == 0)
        return {};
    for (std::size_t i = 0; i < colon; ++i) {
        const char c = address[i];
        if (!isAsciiAlnum(c) && c != '+' && c != '-' && c != '.')
            return {};
    }
    return address.substr(0, colon);
}

bool runsScript(std::string_view address)
{
    const std::string_view scheme = schemeOf(address);
    return equalsNoCase(scheme, "javascript") || equalsNoCase(scheme, "vbscript");
}

bool isHttps(std::string_view address)
{
    return equalsNoCase(schemeOf(address), "https") && address.size() > 6 &&
           address.compare(6, 2, "//") == 0;
}

// An address without a scheme that does not begin with "//" leans on the page it is in; in a
// description on the marketplace that is the marketplace's page, where it leads nowhere.
bool isRelative(std::string_view address)
{
    return schemeOf(address).empty() &&
           !(address.size() >= 2 && (address[0] == '/' || address[0] == '\\') &&
             (address[1] == '/' || address[1] == '\\'));
}

std::string notHttps(std::string_view noun, std::string_view address, const std::string& written)
{
    if (isRelative(address))
        return "the relative address of " + std::string(noun) +
               " means nothing on the marketplace: give it whole, over https: " + written;
    return std::string(noun) + " must be addressed over https: " + written;
}

} // namespace check
