#include "core/check/DeclaredEncoding.h"

#include "core/check/CheckText.h"

#include <algorithm>
#include <array>
#include <vector>

namespace check {

namespace {

bool isPrescanBlank(char c)
{
    return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

// HTML § 13.2.3.2, "get an attribute": name and value lower-cased, references not decoded;
// false when there is none, or the bytes end inside it.
bool prescanAttribute(std::string_view bytes, std::size_t& p, std::string& name, std::string& value)
{
    name.clear();
    value.clear();
    while (p < bytes.size() && (isPrescanBlank(bytes[p]) || bytes[p] == '/'))
        ++p;
    if (p >= bytes.size() || bytes[p] == '>')
        return false;
    for (;; ++p) {
        if (p >= bytes.size())
            return false;
        const char c = bytes[p];
        if (c == '=' && !name.empty())
            break;
        if (isPrescanBlank(c)) {
            while (p < bytes.size() && isPrescanBlank(bytes[p]))
                ++p;
            if (p >= bytes.size() || bytes[p] != '=')
                return p < bytes.size();
            break;
        }
        if (c == '/' || c == '>')
            return true;
        name += lowered(c);
    }
    ++p; // past the "="
    while (p < bytes.size() && isPrescanBlank(bytes[p]))
        ++p;
    if (p >= bytes.size())
        return false;
    if (bytes[p] == '"' || bytes[p] == '\'') {
        const char quote = bytes[p++];
        for (; p < bytes.size(); ++p) {
            if (bytes[p] == quote) {
                ++p;
                return true;
            }
            value += lowered(bytes[p]);
        }
        return false;
    }
    for (; p < bytes.size() && !isPrescanBlank(bytes[p]) && bytes[p] != '>'; ++p)
        value += lowered(bytes[p]);
    return p < bytes.size();
}

// HTML's "algorithm for extracting a character encoding from a meta element": the charset= of
// a content attribute.
std::optional<std::string> encodingOfContent(std::string_view content)
{
    for (std::size_t at = content.find("charset"); at != std::string_view::npos;
         at = content.find("charset", at)) {
        std::size_t p = at + 7;
        at = p;
        while (p < content.size() && isPrescanBlank(content[p]))
            ++p;
        if (p >= content.size() || content[p] != '=')
            continue;
        ++p;
        while (p < content.size() && isPrescanBlank(content[p]))
            ++p;
        if (p >= content.size())
            return std::nullopt;
        if (content[p] == '"' || content[p] == '\'') {
            const std::size_t close = content.find(content[p], p + 1);
            if (close == std::string_view::npos)
                return std::nullopt;
            return std::string(content.substr(p + 1, close - p - 1));
        }
        std::size_t end = p;
        while (end < content.size() && !isPrescanBlank(content[end]) && content[end] != ';')
            ++end;
        return std::string(content.substr(p, end - p));
    }
    return std::nullopt;
}

} // namespace

// HTML § 13.2.3.2, "prescan a byte stream to determine its encoding": the first <meta> in the
// bytes that declares an encoding by charset= or by http-equiv="content-type" with content=.
// It reads bytes, not the markup: a <meta> inside a <textarea> or <template> counts too.
std::optional<DeclaredEncoding> prescannedEncoding(std::string_view bytes)
{
    std::string name;
    std::string value;
    std::size_t p = 0;
    const auto startsWith = [&](std::string_view lower) {
        return bytes.size() - p >= lower.size() &&
               equalsNoCase(bytes.substr(p, lower.size()), lower);
    };
    const auto isLetter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    while (p < bytes.size()) {
        if (startsWith("<!--")) {
            // The "-->" may share its dashes with the "<!--".
            const std::size_t close = bytes.find("-->", p + 2);
            if (close == std::string_view::npos)
                return std::nullopt;
            p = close + 3;
            continue;
        }
        if (startsWith("<meta") && p + 5 < bytes.size() &&
            (isPrescanBlank(bytes[p + 5]) || bytes[p + 5] == '/')) {
            const std::size_t meta = p;
            p += 5;
            std::vector<std::string> names;
            bool gotPragma = false;
            std::optional<bool> needPragma;
            std::optional<std::string> charset;
            while (prescanAttribute(bytes, p, name, value)) {
                if (std::find(names.begin(), names.end(), name) != names.end())
                    continue;
                names.push_back(name);
                if (name == "http-equiv") {
                    gotPragma = gotPragma || value == "content-type";
                } else if (name == "content") {
                    if (!charset) {
                        charset = encodingOfContent(value);
                        if (charset)
                            needPragma = true;
                    }
                } else if (name == "charset") {
                    charset = value;
                    needPragma = false;
                }
            }
            if (charset && needPragma && (!*needPragma || gotPragma))
                return DeclaredEncoding{meta, std::string(trimmed(*charset))};
            ++p;
            continue;
        }
        if (bytes[p] == '<' && p + 1 < bytes.size() &&
            (isLetter(bytes[p + 1]) ||
             (bytes[p + 1] == '/' && p + 2 < bytes.size() && isLetter(bytes[p + 2])))) {
            while (p < bytes.size() && !isPrescanBlank(bytes[p]) && bytes[p] != '>')
                ++p;
            while (prescanAttribute(bytes, p, name, value)) {
            }
            ++p;
            continue;
        }
        if (startsWith("<!") || startsWith("</") || startsWith("<?")) {
            const std::size_t close = bytes.find('>', p + 2);
            if (close == std::string_view::npos)
                return std::nullopt;
            p = close + 1;
            continue;
        }
        ++p;
    }
    return std::nullopt;
}

// Encoding § 4.2, the labels of windows-1252, in which the program writes an ad; the prescan
// reads x-user-defined as windows-1252 too.
bool isOwnEncoding(std::string_view label)
{
    static constexpr auto own = std::to_array<std::string_view>({
        "ansi_x3.4-1968",
        "ascii",
        "cp1252",
        "cp819",
        "csisolatin1",
        "ibm819",
        "iso-8859-1",
        "iso-ir-100",
        "iso8859-1",
        "iso88591",
        "iso_8859-1",
        "iso_8859-1:1987",
        "l1",
        "latin1",
        "us-ascii",
        "windows-1252",
        "x-cp1252",
        "x-user-defined",
    });
    return std::find(own.begin(), own.end(), label) != own.end();
}

} // namespace check
