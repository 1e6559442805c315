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
    bool warning = false;   // what many sites take but some refuse or strip

    bool operator==(const Finding&) const = default;
};

// The template's own faults, in the order they occur; each once.
std::vector<Finding> CheckTemplate(std::string_view templ);

// The rules a site enforces on a description, checked on an expansion, in the order of the
// text. siteHost is the host of the auction site (from the auction's own address), which links
// may lead to without a warning; empty when it is not known, and then links are not judged.
std::vector<Finding> CheckAd(std::string_view expansion, std::string_view siteHost = {});

// The most characters a site takes for a description.
inline constexpr std::size_t kAdCharacterLimit = 500000;
// The widest fixed box that still fits a phone's view of a listing.
inline constexpr long kMaxFixedPixels = 700;
// The most characters of a mobile summary.
inline constexpr std::size_t kMobileSummaryLimit = 800;
// Findings of one rule shown before the rest are counted in one line.
inline constexpr std::size_t kFindingsPerRule = 100;

// The host of an http or https address, lower-case, without "www."; empty for any other.
std::string HostOfAddress(std::string_view address);

// How much of a template is looked at for bytes that no text holds.
inline constexpr std::size_t kTextScan = std::size_t{1} << 20;

// False when the first kTextScan bytes hold one that no text holds: NUL and the other control
// bytes but tab, LF, FF and CR, and DEL. Such a file is a program or a picture, no template.
bool HoldsText(std::string_view templ);
