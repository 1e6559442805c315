#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

// What counts as a template, the one rule of the window, bidloom-cli and the page.

// How much of a file is looked at to tell whether it is a template.
inline constexpr std::size_t kTemplateScan = std::size_t{1} << 20;

// A template is text, and no text holds a NUL byte, while every picture, program and archive
// holds one among its first bytes (the zeros of its header's sizes and fields). Every other byte
// is taken as it stands: templates from public listings carry stray control bytes (DEL, SOH, BS,
// VT, SUB, ESC) that the sites pass through, and the ad keeps them as Generate Ad always did.
// The offset of the byte that makes the first kTemplateScan bytes of a file no template, where
// head is the file's bytes from its start (any more than kTemplateScan are not looked at);
// nothing when they are a template's.
std::optional<std::size_t> NonTemplateByte(std::string_view head);
