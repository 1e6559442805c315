#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Finds what in a template, or in the ad it expands to, silently goes wrong: text the engine
// drops without a word, and markup that auction sites refuse in a description. Pure functions of
// the bytes, so that they can be fed anything.

struct Finding
{
    std::size_t line = 1;   // 1-based; a line ends at LF
    std::size_t column = 1; // 1-based, in bytes
    std::string_view rule;  // a short name, e.g. "unknown-placeholder"
    std::string message;    // Windows-1252, like the template's own text

    bool operator==(const Finding&) const = default;
};

// The template's own faults, in the order they occur; each once.
std::vector<Finding> CheckTemplate(std::string_view templ);

// The rules a site enforces on a description, checked on an expansion.
std::vector<Finding> CheckAd(std::string_view expansion);

// The most characters a site takes for a description.
inline constexpr std::size_t kAdCharacterLimit = 500000;
