#pragma once

#include <QString>

#include <string>
#include <string_view>

// The program's 8-bit texts are Windows-1252, so ad files and templates written on Windows read
// and write unchanged. These conversions join them to Qt's Unicode strings.
namespace platform::ansi {

// Every character Windows-1252 holds becomes its byte; any other becomes an HTML numeric
// character reference such as "&#937;", so no character is ever lost or turned into "?".
std::string encode(QStringView text);

// UTF-8 text as encode() writes it for Qt's reading of the same bytes, without a QString: batch
// meets it in every cell. False, with out unspecified, when the bytes are no well-formed UTF-8
// or begin with a byte order mark; the caller then takes Qt's decoder, which tells bad UTF-8.
bool encodeUtf8(std::string_view utf8, std::string& out);

// Each byte becomes one character. The five bytes Windows-1252 leaves undefined (0x81, 0x8D,
// 0x8F, 0x90, 0x9D) become U+0081 and so on, as Windows itself decodes them, so that
// encode(decode(b)) == b for every byte string.
QString decode(std::string_view bytes);

// As decode, and a reference that encode would have written for a character Windows-1252 cannot
// hold comes back as that character. Controls and file names use it, so that a text shows as it
// was typed and encode(decodeText(b)) == b still holds for every byte string.
QString decodeText(std::string_view bytes);

} // namespace platform::ansi
