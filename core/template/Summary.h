#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// What a phone shows of an ad: the summary the largest marketplace takes from the first block
// of this form. Within its span it allows at most 800 characters, tags counted as written, and
// of markup only lists (ol, ul, li), <br> and &nbsp;.

inline constexpr std::string_view kSummaryBlockStart =
    R"(<div vocab="https://schema.org/" typeof="Product"><span property="description">)";
inline constexpr std::string_view kSummaryBlockEnd = "</span></div>";
inline constexpr std::size_t kSummaryLimit = 800;

// A summary made from the first lines of a description (its memo text or its HTML): its text
// without markup or entities other than &nbsp;, each line break (CR, LF, <br>, and the tags that
// begin a line, such as <p>, <div> or <li>) between two lines that hold text as one <br>, runs
// of blanks as one, as many lines whole as fit in kSummaryLimit characters, and of the first
// line that does not fit the words that do, ended by "..." (the code page's one character). A
// character reference becomes its character where Windows-1252 has it, and is dropped where it
// has not; "<" and "&" of the text get a blank after them where they would begin markup.
std::string MadeSummary(std::string_view description);

// The value of ITEM.SUMMARY.BLOCK: the seller's summary (as the ad takes it: its line breaks
// as <br>), or where that is empty one made of the description, in the marketplace's block.
// Empty when both are empty.
std::string SummaryBlock(std::string_view summaryHtml, std::string_view descriptionHtml);
