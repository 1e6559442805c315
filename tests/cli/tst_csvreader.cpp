// bidloom-cli batch's CSV reader (RFC 4180) on its own: records, their lines and faults, in
// chunks of any size.
#include "cli/CsvReader.h"
#include "core/Messages.h"

#include <doctest/doctest.h>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct Record
{
    std::size_t line;
    std::vector<std::string> cells;
    std::string error;
    bool operator==(const Record&) const = default;
};

// The records of text fed in pieces of chunk bytes (0: whole).
std::vector<Record> records(std::string_view text, std::size_t chunk = 0)
{
    std::vector<Record> got;
    CsvReader reader([&got](const CsvRecord& record) {
        got.push_back({record.line,
                       std::vector<std::string>(record.cells.begin(), record.cells.end()),
                       std::string(record.error)});
    });
    if (chunk == 0)
        chunk = text.size() + 1;
    for (std::size_t at = 0; at < text.size(); at += chunk)
        reader.feed(text.substr(at, chunk));
    reader.finish();
    return got;
}

struct Row
{
    const char* name;
    std::string text;
    std::vector<Record> expected;
};

std::vector<Row> rows()
{
    using namespace messages::batch;
    return {
        {"cells and lines", "a,b\nc,d\n", {{1, {"a", "b"}, ""}, {2, {"c", "d"}, ""}}},
        {"no line break at the end", "a,b", {{1, {"a", "b"}, ""}}},
        {"CR LF, LF and CR",
         "a\r\nb\nc\rd",
         {{1, {"a"}, ""}, {2, {"b"}, ""}, {3, {"c"}, ""}, {4, {"d"}, ""}}},
        {"empty cells", ",\n", {{1, {"", ""}, ""}}},
        {"blank lines are skipped", "a\n\n\r\nb\n", {{1, {"a"}, ""}, {4, {"b"}, ""}}},
        {"a quoted cell with a comma and a doubled quote",
         "\"a,\"\"b\"\"\",c\n",
         {{1, {"a,\"b\"", "c"}, ""}}},
        {"a quoted cell over lines counts them",
         "\"one\r\ntwo\",x\ny\n",
         {{1, {"one\r\ntwo", "x"}, ""}, {3, {"y"}, ""}}},
        {"a quoted cell never closed",
         "a,\"b\n",
         {{1, {"a"}, std::string(kQuotedCellNeverClosed)}}},
        {"a misplaced quote, and reading goes on at the next line",
         "a,b\"c\nd\n",
         {{1, {"a"}, std::string(kMisplacedQuote)}, {2, {"d"}, ""}}},
        {"text after a closing quote",
         "\"a\"b\nc\n",
         {{1, {}, std::string(kMisplacedQuote)}, {2, {"c"}, ""}}},
        {"nothing", "", {}},
    };
}

} // namespace

TEST_CASE("records, with the line each starts on, whatever the chunks")
{
    for (const Row& row : rows()) {
        CAPTURE(row.name);
        const std::vector<Record> whole = records(row.text);
        // The partial cells of a malformed record are not promised: compare the rest.
        REQUIRE(whole.size() == row.expected.size());
        for (std::size_t i = 0; i < whole.size(); ++i) {
            CHECK(whole[i].line == row.expected[i].line);
            CHECK(whole[i].error == row.expected[i].error);
            if (row.expected[i].error.empty())
                CHECK(whole[i].cells == row.expected[i].cells);
        }
        for (std::size_t chunk : {1, 2, 3, 7}) {
            CAPTURE(chunk);
            CHECK(records(row.text, chunk) == whole);
        }
    }
}
