#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// One record of a CSV file (RFC 4180) and the line it starts on. The cells stay valid only while
// the record is being handed on.
struct CsvRecord
{
    std::size_t line = 0;
    std::span<const std::string_view> cells; // the cells' bytes, quotes removed
    std::size_t cellCount = 0; // the cells in the record: more than cells past the kept ones
    std::string_view error;    // set when the record is malformed; cells are then partial
};

// Reads CSV text fed in chunks of any size and hands every record on in order, holding no more
// than the record being read. A malformed record is handed on with its error, and reading goes
// on at the line after the fault. Blank lines between records are skipped; a line break is CR LF,
// LF or CR. A cell is handed on as a view of the text fed where it can be: only a record that
// the chunks cut, and a quoted cell with a doubled quote in it, are copied.
class CsvReader
{
public:
    explicit CsvReader(std::function<void(const CsvRecord&)> onRecord);

    void feed(std::string_view text);
    // The end of the text.
    void finish();
    // From the next record on, only its first count cells are handed on, the others counted:
    // a row of millions of empty cells takes no more memory than its bytes.
    void keepCells(std::size_t count) { keptCells_ = count; }

private:
    enum class State { RecordNotBegun, CellNotBegun, Unquoted, Quoted, QuoteInQuoted, SkipLine };
    // A cell as offsets into the text being read, before its quotes are undone.
    struct Cell
    {
        std::size_t begin;
        std::size_t end;
        bool doubledQuotes;
    };

    // Reads text from pos on, handing on every record that ends in it (with oneRecord, the
    // first only); returns where it stopped. The record still open at the end of the text
    // starts at recordBegin_.
    std::size_t read(std::string_view text, std::size_t pos, bool oneRecord);
    // The line breaks in a quoted cell's bytes.
    void countLines(std::string_view bytes);
    void endCell(std::size_t end);
    // After a cell, the comma or line break at pos; true when it ends the record, which is then
    // handed on.
    bool cellEnds(bool comma, std::string_view text, std::size_t& pos);
    // A misplaced quote at pos: the record is handed on with the fault.
    void fault(std::string_view text, std::size_t& pos);
    void handOn(std::string_view text, std::string_view error);

    std::function<void(const CsvRecord&)> onRecord_;
    State state_ = State::RecordNotBegun;
    std::vector<Cell> cells_;
    std::vector<std::string_view> views_; // reused from record to record
    std::string unquoted_;                // the cells with doubled quotes, undone
    std::string held_;                    // the open record, when the chunks cut it
    std::size_t recordBegin_ = 0;
    std::size_t cellBegin_ = 0;
    bool doubledQuotes_ = false;
    std::size_t keptCells_ = SIZE_MAX;
    std::size_t cellCount_ = 0; // of the record being read
    std::size_t recordLine_ = 0;
    std::size_t lineNumber_ = 1; // of the byte being read
    bool afterCr_ = false;       // the last byte was a CR, which an LF may yet join
};
