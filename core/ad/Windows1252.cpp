#include "core/ad/Windows1252.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>

namespace windows1252 {
namespace {

// Windows-1252 differs from Latin-1 only in 0x80..0x9F, whose 32 cells are kept here: common
// converters (ICU's among them) substitute "?" for what the code page lacks.
// A zero marks the five bytes the code page leaves undefined; they map to the C1 control of the
// same number.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

std::optional<char> byteForCodePoint(char32_t cp)
{
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF))
        return static_cast<char>(cp);
    for (std::size_t i = 0; i < kHighControls.size(); ++i) {
        const char32_t mapped = kHighControls[i] != 0 ? kHighControls[i] : char32_t(0x80 + i);
        if (mapped == cp)
            return static_cast<char>(0x80 + i);
    }
    return std::nullopt;
}

void appendReference(std::string& out, char32_t cp)
{
    out += "&#";
    out += std::to_string(static_cast<unsigned long>(cp));
    out += ';';
}

// Where the run of ASCII bytes that begins at p ends, eight bytes at a time.
const unsigned char* asciiRunEnd(const unsigned char* p, const unsigned char* end)
{
    for (; end - p >= 8; p += 8) {
        std::uint64_t word;
        std::memcpy(&word, p, sizeof word);
        if ((word & 0x8080808080808080U) != 0)
            break;
    }
    while (p != end && *p < 0x80)
        ++p;
    return p;
}

void appendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

// The well-formed sequence of Unicode's table 3-7 at p (no overlong form, no surrogate, nothing
// beyond U+10FFFF, nothing cut short): its length and character, or 0.
std::size_t sequenceAt(const unsigned char* p, const unsigned char* end, char32_t& cp)
{
    const auto within = [](unsigned char b, unsigned char low, unsigned char high) {
        return b >= low && b <= high;
    };
    const unsigned char lead = *p;
    const std::ptrdiff_t left = end - p;
    if (lead < 0x80) {
        cp = lead;
        return 1;
    }
    if (within(lead, 0xC2, 0xDF) && left >= 2 && within(p[1], 0x80, 0xBF)) {
        cp = char32_t(lead & 0x1F) << 6 | (p[1] & 0x3F);
        return 2;
    }
    if (within(lead, 0xE0, 0xEF) && left >= 3 &&
        within(p[1], lead == 0xE0 ? 0xA0 : 0x80, lead == 0xED ? 0x9F : 0xBF) &&
        within(p[2], 0x80, 0xBF)) {
        cp = char32_t(lead & 0x0F) << 12 | char32_t(p[1] & 0x3F) << 6 | (p[2] & 0x3F);
        return 3;
    }
    if (within(lead, 0xF0, 0xF4) && left >= 4 &&
        within(p[1], lead == 0xF0 ? 0x90 : 0x80, lead == 0xF4 ? 0x8F : 0xBF) &&
        within(p[2], 0x80, 0xBF) && within(p[3], 0x80, 0xBF)) {
        cp = char32_t(lead & 0x07) << 18 | char32_t(p[1] & 0x3F) << 12 |
             char32_t(p[2] & 0x3F) << 6 | (p[3] & 0x3F);
        return 4;
    }
    return 0;
}

} // namespace

char32_t decodeByte(unsigned char byte)
{
    if (byte < 0x80 || byte >= 0xA0)
        return byte;
    const char16_t mapped = kHighControls[byte - 0x80];
    return mapped != 0 ? mapped : byte;
}

void appendEncoded(std::string& out, char32_t codePoint)
{
    if (const auto byte = byteForCodePoint(codePoint))
        out += *byte;
    else
        appendReference(out, codePoint);
}

std::optional<std::pair<char32_t, std::size_t>> readReference(std::string_view text)
{
    if (text.size() < 4 || text[0] != '&' || text[1] != '#' || text[2] < '1' || text[2] > '9')
        return std::nullopt;
    char32_t cp = 0;
    std::size_t i = 2;
    for (; i < text.size() && i < 2 + 7 && text[i] >= '0' && text[i] <= '9'; ++i)
        cp = cp * 10 + char32_t(text[i] - '0');
    if (i >= text.size() || text[i] != ';')
        return std::nullopt;
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF) || byteForCodePoint(cp))
        return std::nullopt;
    return std::pair{cp, i + 1};
}

bool encodeUtf8(std::string_view utf8, std::string& out)
{
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const auto* const end = p + utf8.size();
    const auto* ascii = asciiRunEnd(p, end);
    out.assign(utf8.data(), std::size_t(ascii - p));
    if (ascii == end)
        return true;
    // A Unicode reading of the bytes drops a byte order mark at the start: the caller's does.
    if (utf8.starts_with("\xEF\xBB\xBF"))
        return false;
    for (p = ascii; p != end;) {
        if (*p < 0x80) {
            const auto* run = asciiRunEnd(p, end);
            out.append(reinterpret_cast<const char*>(p), std::size_t(run - p));
            p = run;
            continue;
        }
        char32_t cp = 0;
        const std::size_t length = sequenceAt(p, end, cp);
        if (length == 0)
            return false;
        p += length;
        appendEncoded(out, cp);
    }
    return true;
}

bool encodeUnicodeText(std::string_view utf8, std::string& out, bool replaceBad)
{
    if (utf8.starts_with("\xEF\xBB\xBF"))
        utf8.remove_prefix(3);
    if (!utf8.starts_with("\xEF\xBB\xBF") && encodeUtf8(utf8, out))
        return true;
    out.clear();
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const auto* const end = p + utf8.size();
    while (p != end) {
        char32_t cp = 0;
        std::size_t length = sequenceAt(p, end, cp);
        if (length == 0) {
            if (!replaceBad)
                return false;
            cp = 0xFFFD;
            length = 1;
        }
        p += length;
        appendEncoded(out, cp);
    }
    return true;
}

std::string decodeToUtf8(std::string_view bytes, bool references)
{
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        if (references && bytes[i] == '&') {
            if (const auto ref = readReference(bytes.substr(i))) {
                appendUtf8(out, ref->first);
                i += ref->second;
                continue;
            }
        }
        appendUtf8(out, decodeByte(static_cast<unsigned char>(bytes[i])));
        ++i;
    }
    return out;
}

} // namespace windows1252
