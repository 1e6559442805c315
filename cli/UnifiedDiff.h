#pragma once

#include <string>
#include <string_view>

// The lines that differ between two texts as diff -u shows them: "--- oldName" and "+++ newName",
// then each hunk with three lines of context. Empty when the texts are the same. A line ends at
// LF; a last line without one is marked "\ No newline at end of file", as diff marks it.
std::string UnifiedDiff(std::string_view oldText, std::string_view newText,
                        std::string_view oldName, std::string_view newName);
