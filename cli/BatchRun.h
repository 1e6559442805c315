#pragma once

#include "cli/BatchNames.h"
#include "cli/BatchRows.h"
#include "cli/CsvReader.h"
#include "core/io/OutputFile.h"
#include "core/template/TemplateExpander.h"

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One batch: every record of the CSV in turn, the header first, each row's ad expanded from the
// template compiled once and placed under its name by the output policy; a bad row is reported
// with its line and the others go on. Progress and the summary go to standard error.
class BatchRun
{
public:
    BatchRun(std::string csvPath, std::string dirPath, OutputFolder& folder, OutputInputs inputs,
             CompiledTemplate compiled);

    void take(const CsvRecord& record);
    // False when the run as a whole failed, or a row was bad. staged, when the folder is new, is
    // put in place once its ads are on disk.
    bool finish(StagedFolder* staged);
    // The header was bad: no row is read.
    bool failed() const { return failed_; }

private:
    using Clock = std::chrono::steady_clock;

    // The ad into a file that has no name yet, so that nearly every ad takes its name in one
    // call; what writing it has to say is told once the name is found free to take.
    void writeAd();
    // Puts the ad written under its name, or says why not.
    void placeAd(std::size_t line);
    void tellNotices() const;
    void count(std::size_t line);
    std::string pathOf() const { return name_.pathIn(folderPrefix_); }
    // A bad row: the others go on.
    void reject(std::size_t line, std::string_view why);
    // A bad header: no row can be read.
    void fail(std::size_t line, std::string_view why);
    void report(std::size_t line, std::string_view why) const;

    const std::string csvPath_;
    const std::string dirPath_;
    const std::string folderPrefix_; // the folder's path, ending with "/"
    OutputFolder& folder_;
    const OutputInputs inputs_;
    const CompiledTemplate compiled_;
    BatchRows rows_;

    // The current row's ad, rewritten in place from row to row.
    ValueList values_;
    AdName name_;
    std::optional<PendingFile> pending_;
    OutputBuffer out_;
    std::vector<std::string> notices_; // what writing it had to say

    const BackgroundSync backgroundSync_;
    // The files written so far, with the line of the row that wrote each; only when a FILE
    // column names them: a row's number is no other row's, and memory stays flat however many
    // rows come.
    WrittenFiles written_;
    const Clock::time_point start_ = Clock::now();
    Clock::time_point nextProgress_;
    std::size_t rowCount_ = 0;
    std::size_t writtenCount_ = 0;
    std::size_t rejectedCount_ = 0;
    bool failed_ = false;
};
