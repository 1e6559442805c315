#include "cli/BatchRun.h"

#include "cli/AdSource.h"
#include "cli/Console.h"
#include "core/Messages.h"

#include <cmath>

namespace {

constexpr std::chrono::seconds kProgressInterval{1};

} // namespace

BatchRun::BatchRun(std::string csvPath, std::string dirPath, OutputFolder& folder,
                   OutputInputs inputs, CompiledTemplate compiled)
    : csvPath_(std::move(csvPath)), dirPath_(std::move(dirPath)),
      folderPrefix_(dirPath_.ends_with('/') ? dirPath_ : dirPath_ + '/'), folder_(folder),
      inputs_(std::move(inputs)), compiled_(std::move(compiled)), values_(rows_.initial()),
      out_([this](std::string_view bytes) { return pending_->write(bytes); }),
      backgroundSync_(folder), nextProgress_(start_ + kProgressInterval)
{}

void BatchRun::take(const CsvRecord& record)
{
    if (!rows_.hasHeader()) {
        if (const auto fault = rows_.readHeader(record))
            fail(record.line, *fault);
        return;
    }
    ++rowCount_;
    if (const auto fault = rows_.readRow(record, rowCount_, values_, name_))
        return reject(record.line, *fault);
    writeAd();
    placeAd(record.line);
}

bool BatchRun::finish(StagedFolder* staged)
{
    const auto putInPlace = [&] {
        if (staged == nullptr)
            return true;
        const Outcome placed = staged->putInPlace();
        if (placed.result != OutputResult::Written)
            console::error(OutcomeMessage(placed, console::pathBytes(dirPath_)));
        return placed.result == OutputResult::Written;
    };
    if (failed_) {
        putInPlace();
        return false;
    }
    if (!rows_.hasHeader()) {
        console::error(messages::batch::noHeaderRow(console::pathBytes(csvPath_)));
        putInPlace();
        return false;
    }
    // Each ad was checked as it was written; what the disk refuses later shows here. A new
    // folder whose ads may not be whole is not put in place.
    if (writtenCount_ != 0 && !folder_.sync()) {
        console::error(messages::unableToWrite(console::pathBytes(dirPath_)));
        return false;
    }
    if (!putInPlace())
        return false;
    // A run long enough to have shown its progress tells its speed too.
    if (const std::chrono::duration<double> elapsed = Clock::now() - start_;
        elapsed >= kProgressInterval)
        console::error(
            messages::batch::speed(std::llround(double(writtenCount_) / elapsed.count())));
    console::error(messages::batch::summary(writtenCount_, rejectedCount_));
    return rejectedCount_ == 0;
}

void BatchRun::writeAd()
{
    notices_.clear();
    pending_.emplace(folder_, name_.file);
    if (!pending_->began())
        return;
    out_.reset();
    compiled_.expand(values_, out_,
                     [this] { notices_.emplace_back(messages::kFieldNameTooLong.text); });
    if (!out_.flush())
        notices_.push_back(messages::unableToWrite(pathOf()).text);
}

void BatchRun::placeAd(std::size_t line)
{
    const OutputPolicy policy{DeviceRule::Refuse, Durability::Later, &inputs_,
                              rows_.namesFiles() ? &written_ : nullptr};
    const Outcome placed = std::move(*pending_).place(name_.file, policy);
    pending_.reset();
    switch (placed.result) {
    case OutputResult::Written:
        tellNotices();
        if (rows_.namesFiles())
            written_.add(folder_, name_.file, placed, line);
        return count(line);
    case OutputResult::WrittenAlready:
        return reject(line, WrittenAlready(name_, placed.writtenAs));
    case OutputResult::CannotCreate:
        console::error(messages::unableToCreate(pathOf()));
        return reject(line, messages::batch::kNoAdWritten);
    case OutputResult::Unwritten:
        // The notices say why.
        tellNotices();
        return reject(line, messages::batch::kNoAdWritten);
    case OutputResult::PlaceFailed:
        tellNotices();
        console::error(messages::unableToWrite(pathOf()));
        return reject(line, messages::batch::kNoAdWritten);
    case OutputResult::Link:
    case OutputResult::NotRegular:
    case OutputResult::IsInput:
        return reject(line, OutcomeMessage(placed, pathOf()));
    }
}

void BatchRun::tellNotices() const
{
    for (const auto& notice : notices_)
        console::error(notice);
}

void BatchRun::count(std::size_t line)
{
    ++writtenCount_;
    if (const auto now = Clock::now(); now >= nextProgress_) {
        nextProgress_ = now + kProgressInterval;
        console::error(messages::batch::progress(line, writtenCount_));
    }
}

void BatchRun::reject(std::size_t line, std::string_view why)
{
    ++rejectedCount_;
    report(line, why);
}

void BatchRun::fail(std::size_t line, std::string_view why)
{
    failed_ = true;
    report(line, why);
}

void BatchRun::report(std::size_t line, std::string_view why) const
{
    console::error(console::pathBytes(csvPath_) + ':' + std::to_string(line) + ": " +
                   std::string(why));
}
