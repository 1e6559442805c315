#pragma once

#include "cli/BatchNames.h"
#include "cli/CsvReader.h"
#include "core/template/TemplateKeys.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// The rows of a batch's CSV as ads: the header maps each column to a template key (or to FILE,
// the ad's file name); each row then gives the ad's values, as Generate Ad would make them of
// the same fields, and its name.
class BatchRows
{
public:
    BatchRows();

    // What is wrong with the header, if anything: then no row can be read.
    std::optional<std::string> readHeader(const CsvRecord& record);
    bool hasHeader() const { return headerRead_; }
    // The header has a FILE column, so that two rows may name one file.
    bool namesFiles() const { return namesFiles_; }
    // The cells of the next record that are read; the others are only counted. A header of
    // more than every key and FILE has a column named twice or no key among its first cells.
    std::size_t cellsRead() const { return headerRead_ ? columns_.size() : kTemplateKeyCount + 2; }

    // The row's values into values, which keeps what a key without a column holds from row to
    // row, and its name; what is wrong with the row, if anything. row counts the rows read.
    std::optional<std::string> readRow(const CsvRecord& record, std::size_t row, ValueList& values,
                                       AdName& name);
    // The values of an ad whose fields are all at the window's initial values.
    const ValueList& initial() const { return initial_; }

private:
    enum class Kind { Text, Description, Color, FileName };
    struct Column
    {
        std::string nameBytes; // Windows-1252
        Kind kind;
        std::size_t key; // the template key's index, for all but FileName
    };
    static std::optional<Column> columnNamed(std::string bytes);

    const ValueList initial_;
    std::vector<Column> columns_;
    bool headerRead_ = false;
    bool namesFiles_ = false;
    bool makesValues_ = true;            // no column gives a made value: each row makes them
    std::vector<std::string> cellTexts_; // reused from row to row
    std::string memo_;                   // a description with the memo's line breaks
};
