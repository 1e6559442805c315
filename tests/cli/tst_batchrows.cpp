// bidloom-cli batch's rows on their own: the header's columns and each row's values and name.
#include "cli/BatchRows.h"
#include "core/Messages.h"
#include "core/template/Summary.h"
#include "core/template/TemplateKeys.h"

#include <doctest/doctest.h>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// A record of these cells on line 1.
struct Cells
{
    explicit Cells(std::vector<std::string_view> cells) : cells_(std::move(cells)) {}
    CsvRecord record(std::size_t line = 1) const
    {
        CsvRecord record;
        record.line = line;
        record.cells = cells_;
        record.cellCount = cells_.size();
        return record;
    }

private:
    std::vector<std::string_view> cells_;
};

std::size_t key(std::string_view name)
{
    const auto found = FindTemplateKey(name);
    REQUIRE(found);
    return *found;
}

} // namespace

TEST_CASE("what is wrong with a header")
{
    using namespace messages::batch;
    const struct
    {
        const char* name;
        std::vector<std::string_view> cells;
        std::optional<std::string> fault;
    } rows[] = {
        {"keys and FILE", {"FILE", "ITEM.TITLE.TEXT", "ITEM.TITLE.COLOR"}, std::nullopt},
        {"no such key", {"ITEM.TITEL.TEXT"}, noTemplateKeyNamed("ITEM.TITEL.TEXT")},
        {"a key twice",
         {"ITEM.TITLE.TEXT", "ITEM.TITLE.TEXT"},
         columnNamedTwice("ITEM.TITLE.TEXT")},
        {"a cell no UTF-8", {"ITEM.TITLE.TEXT", "\xFF"}, cellNotUtf8(2)},
        {"a byte order mark before the first", {"\xEF\xBB\xBFITEM.TITLE.TEXT"}, std::nullopt},
    };
    for (const auto& row : rows) {
        CAPTURE(row.name);
        BatchRows batch;
        CHECK(batch.readHeader(Cells(row.cells).record()) == row.fault);
        CHECK(batch.hasHeader());
    }
    BatchRows malformed;
    CsvRecord record = Cells({}).record();
    record.error = kQuotedCellNeverClosed;
    CHECK(malformed.readHeader(record) == std::string(kQuotedCellNeverClosed));
}

TEST_CASE("a row's values and name, and what is wrong with a row")
{
    using namespace messages::batch;
    BatchRows batch;
    REQUIRE(!batch.readHeader(
        Cells({"FILE", "ITEM.TITLE.TEXT", "ITEM.DESCRIPTION.TEXT", "ITEM.TITLE.COLOR"}).record()));
    CHECK(batch.namesFiles());
    ValueList values = batch.initial();
    AdName name;

    REQUIRE(!batch.readRow(Cells({"lamp.htm", "Caf\xC3\xA9", "one\ntwo", "#ff0000"}).record(2), 1,
                           values, name));
    CHECK(values[key("ITEM.TITLE.TEXT")] == "Caf\xE9");
    CHECK(values[key("ITEM.DESCRIPTION.TEXT")] == "one<br>\ntwo");
    CHECK(values[key("ITEM.TITLE.COLOR")] == "FF0000");
    CHECK(name.file == "lamp.htm");

    // No name: the row's number; an empty colour: the initial one.
    REQUIRE(!batch.readRow(Cells({"", "Chair", "", ""}).record(3), 2, values, name));
    CHECK(name.file == "2.htm");
    CHECK(values[key("ITEM.TITLE.COLOR")] == batch.initial()[key("ITEM.TITLE.COLOR")]);

    CHECK(batch.readRow(Cells({"a.htm", "x"}).record(4), 3, values, name) == cellCount(2, 4));
    CHECK(batch.readRow(Cells({"a.htm", "x", "", "red"}).record(5), 4, values, name) ==
          noColour("ITEM.TITLE.COLOR", "red"));
    CHECK(batch.readRow(Cells({"a.htm", "\xFF", "", ""}).record(6), 5, values, name) ==
          cellNotUtf8(2));
    CHECK(batch.readRow(Cells({"../a.htm", "x", "", ""}).record(7), 6, values, name) ==
          noFileNameWithin("../a.htm"));
}

TEST_CASE("a row's summary: as the window makes it, or as its column gives the block")
{
    const std::string start(kSummaryBlockStart);
    const std::string end(kSummaryBlockEnd);
    BatchRows made;
    REQUIRE(!made.readHeader(Cells({"ITEM.DESCRIPTION.TEXT", "ITEM.SUMMARY.TEXT"}).record()));
    ValueList values = made.initial();
    AdName name;
    REQUIRE(
        !made.readRow(Cells({"<b>Lamp</b>\nbrass", "Mine\nsecond"}).record(2), 1, values, name));
    CHECK(values[key("ITEM.SUMMARY.TEXT")] == "Mine<br>\nsecond");
    CHECK(values[key("ITEM.SUMMARY.BLOCK")] == start + "Mine<br>\nsecond" + end);
    REQUIRE(!made.readRow(Cells({"<b>Lamp</b>\nbrass", ""}).record(3), 2, values, name));
    CHECK(values[key("ITEM.SUMMARY.TEXT")].empty());
    CHECK(values[key("ITEM.SUMMARY.BLOCK")] == start + "Lamp<br>brass" + end);

    BatchRows given;
    REQUIRE(!given.readHeader(Cells({"ITEM.DESCRIPTION.TEXT", "ITEM.SUMMARY.BLOCK"}).record()));
    values = given.initial();
    REQUIRE(!given.readRow(Cells({"Lamp", "<p>as given</p>"}).record(2), 1, values, name));
    CHECK(values[key("ITEM.SUMMARY.BLOCK")] == "<p>as given</p>");
}
