#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// An encoding a page declares, found as a browser's prescan finds it.
namespace check {

// The bytes a browser looks through for a declared encoding before it parses (HTML § 13.2.3.2).
constexpr std::size_t kPrescanBytes = 1024;

struct DeclaredEncoding
{
    std::size_t offset; // of the <meta>
    std::string label;
};

// HTML § 13.2.3.2, "prescan a byte stream to determine its encoding": the first <meta> in the
// bytes that declares an encoding by charset= or by http-equiv="content-type" with content=.
// It reads bytes, not the markup: a <meta> inside a <textarea> or <template> counts too.
std::optional<DeclaredEncoding> prescannedEncoding(std::string_view bytes);

// Encoding § 4.2, the labels of windows-1252, in which the program writes an ad; the prescan
// reads x-user-defined as windows-1252 too.
bool isOwnEncoding(std::string_view label);

} // namespace check
