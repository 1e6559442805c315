#include "cli/BatchRun.h"

#include "cli/AdOutput.h"
#include "cli/Console.h"
#include "core/Messages.h"

#include <cmath>
#include <system_error>

namespace {

constexpr std::chrono::seconds kProgressInterval{1};
// Memory stays flat: an ad larger than its slot is written a slot's worth at a time.
constexpr std::size_t kSlotBytes = std::size_t{32} * 1024;

} // namespace

BatchRun::Slot::Slot(BatchRun& run)
    : out(
          [this, &run](std::string_view bytes) {
              return expanding ? run.handOver(*this, bytes) : run.writeBytes(*this, bytes);
          },
          kSlotBytes)
{}

BatchRun::BatchRun(std::string csvPath, std::string dirPath, OutputFolder& folder,
                   OutputInputs inputs, CompiledTemplate compiled, SharedTexts* texts)
    : csvPath_(std::move(csvPath)), dirPath_(std::move(dirPath)),
      folderPrefix_(dirPath_.ends_with('/') ? dirPath_ : dirPath_ + '/'), folder_(folder),
      inputs_(std::move(inputs)), compiled_(std::move(compiled)), texts_(texts),
      values_(rows_.initial()), backgroundSync_(folder), nextProgress_(start_ + kProgressInterval),
      slots_(kSlots, *this)
{
    if (!slots_.startConsumer([this] { writeRows(); }))
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
}

void BatchRun::take(const CsvRecord& record)
{
    if (!rows_.hasHeader()) {
        if (const auto fault = rows_.readHeader(record))
            fail(record.line, *fault);
        return;
    }
    ++rowCount_;
    // Stopped only by what the writing thread threw, which acquire() throws on.
    Slot* const free = slots_.acquire();
    if (free == nullptr)
        return;
    Slot& slot = *free;
    slot.line = record.line;
    if (auto fault = rows_.readRow(record, rowCount_, values_, slot.name)) {
        slot.rejected = std::move(*fault);
        return slots_.publish();
    }
    slot.rejected.reset();
    slot.out.reset();
    slot.tooLongNames = 0;
    slot.expanding = true;
    const auto textProblem = compiled_.expand(
        values_, slot.out, [&slot] { ++slot.tooLongNames; }, texts_);
    slot.expanding = false;
    if (textProblem)
        slot.rejected = textProblem->text;
    slots_.publish();
}

void BatchRun::drain()
{
    slots_.drain();
}

bool BatchRun::finish(StagedFolder* staged)
{
    drain();
    const auto putInPlace = [&] {
        if (staged == nullptr)
            return true;
        const Outcome placed = staged->putInPlace(writtenCount_);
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

bool BatchRun::handOver(Slot& slot, std::string_view bytes)
{
    // Once every row before is written, the writing thread waits: its files and its counts are
    // this thread's until the row is handed over.
    return slots_.drain() && writeBytes(slot, bytes);
}

void BatchRun::writeRows()
{
    while (Slot* slot = slots_.next()) {
        writeAd(*slot);
        slot->pending.reset(); // a file left unplaced leaves nothing behind
        slots_.release();
    }
}

bool BatchRun::writeBytes(Slot& slot, std::string_view bytes)
{
    if (!slot.pending)
        slot.pending.emplace(folder_, slot.name.file);
    return slot.pending->began() && slot.pending->write(bytes);
}

void BatchRun::writeAd(Slot& slot)
{
    if (slot.rejected) {
        // What a large ad handed over already is never placed.
        slot.pending.reset();
        return reject(slot.line, *slot.rejected);
    }
    if (!slot.pending)
        slot.pending.emplace(folder_, slot.name.file);
    // A file that could not be made is given no bytes, nor has anything to tell of them.
    const bool began = slot.pending->began();
    if (!began)
        slot.tooLongNames = 0;
    placeAd(slot, !began || slot.out.flush());
}

void BatchRun::placeAd(Slot& slot, bool wholeAd)
{
    const auto tellNotices = [&] {
        for (std::size_t i = 0; i < slot.tooLongNames; ++i)
            console::error(messages::kFieldNameTooLong.text);
        if (!wholeAd)
            console::error(messages::unableToWrite(pathOf(slot.name)).text);
    };
    const OutputPolicy policy{DeviceRule::Refuse, Durability::Later, &inputs_,
                              rows_.namesFiles() ? &written_ : nullptr};
    const Outcome placed = std::move(*slot.pending).place(slot.name.file, policy);
    slot.pending.reset();
    const std::size_t line = slot.line;
    switch (placed.result) {
    case OutputResult::Written:
        tellNotices();
        if (rows_.namesFiles())
            written_.add(folder_, slot.name.file, placed, line);
        return count(line);
    case OutputResult::WrittenAlready:
        return reject(line, WrittenAlready(slot.name, placed.writtenAs));
    case OutputResult::CannotCreate:
        console::error(messages::unableToCreate(pathOf(slot.name)));
        return reject(line, messages::batch::kNoAdWritten);
    case OutputResult::Unwritten:
        // The notices say why.
        tellNotices();
        return reject(line, messages::batch::kNoAdWritten);
    case OutputResult::PlaceFailed:
        tellNotices();
        console::error(messages::unableToWrite(pathOf(slot.name)));
        return reject(line, messages::batch::kNoAdWritten);
    case OutputResult::Link:
    case OutputResult::NotRegular:
    case OutputResult::IsInput:
        return reject(line, OutcomeMessage(placed, pathOf(slot.name)));
    }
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
