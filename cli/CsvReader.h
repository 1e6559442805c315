#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// One record of a CSV file (RFC 4180, read with libcsv) and the line it starts on.
struct CsvRecord
{
    std::size_t line = 0;
    std::vector<std::string> cells; // the cells' bytes, quotes removed
    std::string error;              // set when the record is malformed; cells are then partial
};

// Hands every record of the text to onRecord in order. A malformed record is handed on with its
// error, and reading goes on at the line after the fault. Blank lines between records are
// skipped; a line break is CR LF, LF or CR.
void ReadCsv(std::string_view text, const std::function<void(CsvRecord&&)>& onRecord);
