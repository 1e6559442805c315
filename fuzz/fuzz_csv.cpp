// batch's CSV reader: whatever chunks the text comes in, it hands on the records that a plain
// reading of RFC 4180 (byte by byte, as strict as batch is) finds, with their lines.
#include "cli/CsvReader.h"
#include "core/Messages.h"
#include "fuzz/FuzzCheck.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct Record
{
    std::size_t line = 0;
    std::vector<std::string> cells; // only of a record without an error
    std::string error;
    std::size_t cellCount = 0; // only of a record without an error
    friend bool operator==(const Record&, const Record&) = default;
};

// The plain reading: one byte at a time, every cell copied.
std::vector<Record> readPlainly(std::string_view text)
{
    enum class State { RecordNotBegun, CellNotBegun, Unquoted, Quoted, QuoteInQuoted, SkipLine };
    std::vector<Record> records;
    Record record;
    std::string cell;
    State state = State::RecordNotBegun;
    std::size_t line = 1;
    const auto endCell = [&] {
        record.cells.push_back(cell);
        cell.clear();
    };
    const auto endRecord = [&](std::string_view error) {
        if (!error.empty())
            record.cells.clear();
        record.error = error;
        records.push_back(record);
        record = {};
        cell.clear();
    };
    // A comma or a line break after a cell.
    const auto cellEnds = [&](bool lineBreak) {
        endCell();
        state = lineBreak ? State::RecordNotBegun : State::CellNotBegun;
        if (lineBreak)
            endRecord({});
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool lineBreak = c == '\r' || c == '\n';
        switch (state) {
        case State::RecordNotBegun:
            if (lineBreak)
                break;
            record.line = line;
            [[fallthrough]];
        case State::CellNotBegun:
            if (c == '"') {
                state = State::Quoted;
                break;
            }
            state = State::Unquoted;
            [[fallthrough]];
        case State::Unquoted:
            if (c == '"') {
                endRecord(messages::batch::kMisplacedQuote);
                state = State::SkipLine;
            } else if (c == ',' || lineBreak) {
                cellEnds(lineBreak);
            } else {
                cell += c;
            }
            break;
        case State::Quoted:
            if (c == '"')
                state = State::QuoteInQuoted;
            else
                cell += c;
            break;
        case State::QuoteInQuoted:
            if (c == '"') {
                cell += c;
                state = State::Quoted;
            } else if (c == ',' || lineBreak) {
                cellEnds(lineBreak);
            } else {
                endRecord(messages::batch::kMisplacedQuote);
                state = State::SkipLine;
            }
            break;
        case State::SkipLine:
            if (lineBreak)
                state = State::RecordNotBegun;
            break;
        }
        if (c == '\r' || (c == '\n' && (i == 0 || text[i - 1] != '\r')))
            ++line;
    }
    switch (state) {
    case State::RecordNotBegun:
    case State::SkipLine:
        break;
    case State::Quoted:
        endRecord(messages::batch::kQuotedCellNeverClosed);
        break;
    case State::CellNotBegun:
    case State::Unquoted:
    case State::QuoteInQuoted:
        endCell();
        endRecord({});
        break;
    }
    return records;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    // The first byte chooses how the rest is cut into chunks.
    std::uint32_t cut = data[0];
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);

    // Its high bit, that only the first few cells are kept and the others counted.
    const std::size_t kept = (data[0] & 0x80) != 0 ? data[0] % 4 : SIZE_MAX;

    std::vector<Record> records;
    CsvReader reader([&records](const CsvRecord& record) {
        Record copy{record.line, {}, std::string(record.error)};
        if (record.error.empty()) {
            copy.cells.assign(record.cells.begin(), record.cells.end());
            copy.cellCount = record.cellCount;
        }
        records.push_back(std::move(copy));
    });
    reader.keepCells(kept);
    for (std::size_t pos = 0; pos < text.size();) {
        cut = cut * 1103515245U + 12345U;
        const std::size_t length = std::min<std::size_t>(1 + (cut >> 16) % 64, text.size() - pos);
        reader.feed(text.substr(pos, length));
        pos += length;
    }
    reader.feed({});
    reader.finish();
    std::vector<Record> plain = readPlainly(text);
    for (Record& record : plain) {
        if (!record.error.empty())
            continue;
        record.cellCount = record.cells.size();
        if (record.cells.size() > kept)
            record.cells.resize(kept);
    }
    fuzzCheck(records == plain, "the records of a plain reading, in any chunks");
    return 0;
}
