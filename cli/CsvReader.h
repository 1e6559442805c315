#pragma once

#include <cstddef>
#include <csv.h>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// One record of a CSV file (RFC 4180, read with libcsv) and the line it starts on. The cells
// stay valid only while the record is being handed on.
struct CsvRecord
{
    std::size_t line = 0;
    std::span<const std::string> cells; // the cells' bytes, quotes removed
    std::string_view error;             // set when the record is malformed; cells are then partial
};

// Reads CSV text fed in chunks of any size and hands every record on in order, holding no more
// than the record being read. A malformed record is handed on with its error, and reading goes
// on at the line after the fault. Blank lines between records are skipped; a line break is CR LF,
// LF or CR.
class CsvReader
{
public:
    explicit CsvReader(std::function<void(const CsvRecord&)> onRecord);
    ~CsvReader();
    CsvReader(const CsvReader&) = delete;
    CsvReader& operator=(const CsvReader&) = delete;

    void feed(std::string_view text);
    // The end of the text.
    void finish();

private:
    static void onCell(void* bytes, std::size_t size, void* self);
    static void onEnd(int, void* self);
    // A piece of one physical line, with its line break if it ends the line.
    void feedPiece(std::string_view piece, bool startsLine);
    void handOn(std::string_view error);
    void restart();

    std::function<void(const CsvRecord&)> onRecord_;
    csv_parser parser_{};
    std::vector<std::string> cells_; // reused from record to record
    std::size_t cellCount_ = 0;
    std::size_t recordLine_ = 0;
    std::size_t lineNumber_ = 0;
    bool inRecord_ = false;
    bool atLineStart_ = true;
    bool afterCr_ = false;      // the last piece ended with a CR, which an LF may yet join
    bool skippingLine_ = false; // the rest of a faulty line is not read
};
