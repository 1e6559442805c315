#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// The names of a batch's ads: taken from a FILE cell or from the row's number, checked to stay
// within the folder, and worded for messages.

// A cell's text as Windows-1252 bytes, as a Unicode reading takes it (a byte order mark at its
// start dropped), for what the short way leaves: characters the code page lacks, and UTF-8 that
// may be bad. A character cut off at the end of the cell is bad UTF-8 too, and not silently
// dropped ("caf\xE9" from a Windows-1252 file is no "caf").
std::optional<std::string> DecodeCell(std::string_view cell);

// One ad's file name.
struct AdName
{
    std::string file;  // as the file system takes it
    std::string shown; // as messages show it (Windows-1252)

    // The ad's path in the folder whose path ends with "/", as messages show it.
    std::string pathIn(const std::string& folderPrefix) const;
};

// The name a FILE cell gives, from its bytes and its text (Windows-1252); what is wrong with it
// when it is none, or names a file outside the folder.
std::optional<std::string> NameFromCell(std::string_view cell, const std::string& text,
                                        AdName& name);
// The name of a row's ad when no cell names it: 1.htm, 2.htm, ...
void NameFromRow(std::size_t row, AdName& name);

// Why a row's ad is not written: its name reaches the file that the row on line wrote.
std::string WrittenAlready(const AdName& name, std::size_t line);
