#include "platform/Ansi.h"

#include <array>
#include <optional>

namespace platform::ansi {
namespace {

// Windows-1252 differs from Latin-1 only in 0x80..0x9F. Qt's own converters carry it only through
// ICU, whose encoder substitutes "?" for what the code page lacks, so the 32 cells are kept here.
// A zero marks the five bytes the code page leaves undefined; they map to the C1 control of the
// same number.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

char16_t charForByte(unsigned char byte)
{
    if (byte < 0x80 || byte >= 0xA0)
        return byte;
    const char16_t mapped = kHighControls[byte - 0x80];
    return mapped != 0 ? mapped : byte;
}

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

// Reads the reference encode() writes for a code point ("&#" decimal digits without a leading
// zero ";") at the start of text; returns the code point and the reference's length.
std::optional<std::pair<char32_t, std::size_t>> canonicalReference(std::string_view text)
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

} // namespace

std::string encode(QStringView text)
{
    std::string out;
    out.reserve(static_cast<std::size_t>(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t cp = text[i].unicode();
        if (QChar::isHighSurrogate(cp) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            cp = QChar::surrogateToUcs4(text[i].unicode(), text[i + 1].unicode());
            ++i;
        } else if (QChar::isSurrogate(cp)) {
            cp = QChar::ReplacementCharacter;
        }
        if (const auto byte = byteForCodePoint(cp))
            out += *byte;
        else
            appendReference(out, cp);
    }
    return out;
}

QString decode(std::string_view bytes)
{
    QString out(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
    QChar* dst = out.data();
    for (const char c : bytes)
        *dst++ = QChar(charForByte(static_cast<unsigned char>(c)));
    return out;
}

QString decodeText(std::string_view bytes)
{
    QString out;
    out.reserve(static_cast<qsizetype>(bytes.size()));
    for (std::size_t i = 0; i < bytes.size();) {
        if (bytes[i] == '&') {
            if (const auto ref = canonicalReference(bytes.substr(i))) {
                // Not QString::fromUcs4, which drops a U+FEFF as a byte order mark.
                out += QChar::fromUcs4(ref->first);
                i += ref->second;
                continue;
            }
        }
        out += QChar(charForByte(static_cast<unsigned char>(bytes[i])));
        ++i;
    }
    return out;
}

} // namespace platform::ansi
