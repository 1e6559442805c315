#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

// The program's 8-bit texts are Windows-1252, so ad files and templates written on Windows read
// and write unchanged. Every character Windows-1252 holds becomes its byte; any other becomes an
// HTML numeric character reference such as "&#937;", so no character is ever lost or turned into
// "?".
namespace windows1252 {

// The character a byte stands for. The five bytes Windows-1252 leaves undefined (0x81, 0x8D,
// 0x8F, 0x90, 0x9D) stand for U+0081 and so on, as Windows itself decodes them, so that every
// byte string decodes and encodes back unchanged.
char32_t decodeByte(unsigned char byte);

// Appends the character's byte, or its reference when the code page lacks it.
void appendEncoded(std::string& out, char32_t codePoint);

// UTF-8 text encoded for the code page. False, with out unspecified, when the bytes are no
// well-formed UTF-8 or begin with a byte order mark (which a Unicode reading of the bytes drops):
// the caller then decodes them its own way.
bool encodeUtf8(std::string_view utf8, std::string& out);

// UTF-8 text as a Unicode reading takes it, its byte order mark at the start dropped, encoded
// for the code page. A byte of no well-formed sequence becomes U+FFFD's reference with
// replaceBad; without, it makes the call fail (false, out unspecified).
bool encodeUnicodeText(std::string_view utf8, std::string& out, bool replaceBad);

// The reference appendEncoded writes for a character the code page cannot hold ("&#" decimal
// digits without a leading zero ";") at the start of text: its character and its length.
std::optional<std::pair<char32_t, std::size_t>> readReference(std::string_view text);

// The bytes as UTF-8; with references, a reference that appendEncoded would have written comes
// back as its character, so that a text shows as it was typed.
std::string decodeToUtf8(std::string_view bytes, bool references);

} // namespace windows1252
