#pragma once

#include <cstddef>
#include <string_view>

// The clipboard receives the ad without its first 6 and last 7 bytes (the "<html>" and "</html>"
// around it), taken from no more than the ad's first 49998 bytes.
inline constexpr std::size_t kClipboardReadBack = 49998;
inline constexpr std::size_t kClipboardHead = 6;
inline constexpr std::size_t kClipboardTail = 7;

// The clipboard text for the first bytes of an ad (at most kClipboardReadBack of them): empty
// when there are fewer than 13; a NUL ends it.
std::string_view ClipboardText(std::string_view readBack);
