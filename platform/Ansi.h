#pragma once

#include <QString>

#include <string>
#include <string_view>

// The core's code page (core/ad/Windows1252.h) for Qt's Unicode strings: what the controls,
// dialogs and clipboard hold.
namespace platform::ansi {

// Every character Windows-1252 holds becomes its byte; any other becomes an HTML numeric
// character reference such as "&#937;". A lone surrogate becomes U+FFFD's reference.
std::string encode(QStringView text);

// Each byte becomes one character, so that encode(decode(b)) == b for every byte string.
QString decode(std::string_view bytes);

// As decode, and a reference that encode would have written for a character Windows-1252 cannot
// hold comes back as that character. Controls and file names use it, so that a text shows as it
// was typed and encode(decodeText(b)) == b still holds for every byte string.
QString decodeText(std::string_view bytes);

} // namespace platform::ansi
