#pragma once

#include "cli/BatchNames.h"
#include "cli/BatchRows.h"
#include "cli/CsvReader.h"
#include "core/io/BoundedPipeline.h"
#include "core/io/OutputFile.h"
#include "core/template/CompiledTemplate.h"
#include "core/template/OutputBuffer.h"

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// One batch: every record of the CSV in turn, the header first, each row's ad expanded from the
// template compiled once and placed under its name by the output policy; a bad row is reported
// with its line and the others go on. Progress and the summary go to standard error.
//
// Making files is most of a batch's time, so a thread of its own writes and places the ads while
// the rows after them are read and expanded: rows pass to it in order through a few slots that
// are used again and again, and it reports each as the row's turn comes, so that every message
// stands where it would if one thread did both.
class BatchRun
{
public:
    // texts: the shared texts; a row whose ad needs one they lack is reported and not written.
    BatchRun(std::string csvPath, std::string dirPath, OutputFolder& folder, OutputInputs inputs,
             CompiledTemplate compiled, SharedTexts* texts = nullptr);
    BatchRun(const BatchRun&) = delete;
    BatchRun& operator=(const BatchRun&) = delete;

    void take(const CsvRecord& record);
    // Returns once every row taken is written and reported.
    void drain();
    // False when the run as a whole failed, or a row was bad. staged, when the folder is new, is
    // put in place once its ads are on disk.
    bool finish(StagedFolder* staged);
    // The header was bad: no row is read.
    bool failed() const { return failed_; }
    // The cells of the next record that take() reads.
    std::size_t cellsRead() const { return rows_.cellsRead(); }

private:
    using Clock = std::chrono::steady_clock;

    // A row on its way from the reading thread to the writing one.
    struct Slot
    {
        explicit Slot(BatchRun& run);

        std::size_t line = 0;
        std::optional<std::string> rejected; // why the row has no ad
        AdName name;
        // The ad's bytes: the whole ad, or, of a larger one, what is left once the rest is
        // written (by the reading thread, once the writing one has written every row before).
        OutputBuffer out;
        bool expanding = false;       // out is being filled by the reading thread
        std::size_t tooLongNames = 0; // field names that outgrew the limit
        std::optional<PendingFile> pending;
    };

    // The reading thread's side. Bytes of an ad too large for its slot are written once every
    // row before it is, in the row's turn.
    bool handOver(Slot& slot, std::string_view bytes);

    // The writing thread's side (and writeBytes the reading one's while the writing one waits).
    void writeRows();
    bool writeBytes(Slot& slot, std::string_view bytes);
    void writeAd(Slot& slot);
    // Puts the ad written under its name, or says why not.
    void placeAd(Slot& slot, bool wholeAd);
    void count(std::size_t line);
    std::string pathOf(const AdName& name) const { return name.pathIn(folderPrefix_); }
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
    SharedTexts* const texts_;
    BatchRows rows_;
    std::size_t rowCount_ = 0;
    bool failed_ = false;

    // The current row's values, rewritten in place from row to row.
    ValueList values_;

    const BackgroundSync backgroundSync_;

    // The writing thread's own while rows are in flight. The files written so far, with the
    // line of the row that wrote each; only when a FILE column names them: a row's number is no
    // other row's, and memory stays flat however many rows come.
    WrittenFiles written_;
    const Clock::time_point start_ = Clock::now();
    Clock::time_point nextProgress_;
    std::size_t writtenCount_ = 0;
    std::size_t rejectedCount_ = 0;

    // The rows in flight: the writing thread is woken for each, as rows may come from a pipe a
    // few at a time, and the reading one only once half the slots are free again, not for every
    // row. Last: its thread is joined before the rest goes.
    static constexpr PipelineShape kSlots{64, 1, 32, 0};
    BoundedPipeline<Slot> slots_;
};
