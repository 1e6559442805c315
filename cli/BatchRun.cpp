#include "cli/BatchRun.h"

#include "cli/AdOutput.h"
#include "cli/Console.h"
#include "core/Messages.h"

#include <cmath>
#include <new>

namespace {

constexpr std::chrono::seconds kProgressInterval{1};
// Enough rows in flight that neither thread waits on the other's every row, and memory stays
// flat: an ad larger than its slot is written a slot's worth at a time.
constexpr std::size_t kSlotCount = 64;
constexpr std::size_t kSlotBytes = std::size_t{32} * 1024;

} // namespace

BatchRun::Slot::Slot(BatchRun& run)
    : out(
          [this, &run](std::string_view bytes) {
              return expanding ? run.handOver(bytes) : run.writeBytes(*this, bytes);
          },
          kSlotBytes)
{}

BatchRun::BatchRun(std::string csvPath, std::string dirPath, OutputFolder& folder,
                   OutputInputs inputs, CompiledTemplate compiled, SharedTexts* texts)
    : csvPath_(std::move(csvPath)), dirPath_(std::move(dirPath)),
      folderPrefix_(dirPath_.ends_with('/') ? dirPath_ : dirPath_ + '/'), folder_(folder),
      inputs_(std::move(inputs)), compiled_(std::move(compiled)), texts_(texts),
      values_(rows_.initial()), backgroundSync_(folder), nextProgress_(start_ + kProgressInterval)
{
    for (std::size_t i = 0; i < kSlotCount; ++i)
        slots_.push_back(std::make_unique<Slot>(*this));
    writer_ = std::thread([this] { writeRows(); });
}

BatchRun::~BatchRun()
{
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    rowsQueued_.notify_one();
    writer_.join();
}

void BatchRun::take(const CsvRecord& record)
{
    if (!rows_.hasHeader()) {
        if (const auto fault = rows_.readHeader(record))
            fail(record.line, *fault);
        return;
    }
    ++rowCount_;
    Slot& slot = freeSlot();
    slot.line = record.line;
    if (auto fault = rows_.readRow(record, rowCount_, values_, slot.name)) {
        slot.rejected = std::move(*fault);
        return queue();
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
    queue();
}

void BatchRun::drain()
{
    std::unique_lock lock(mutex_);
    readerWaiting_ = true;
    rowsWritten_.wait(lock, [this] { return done_ == queued_; });
    readerWaiting_ = false;
    rethrowFromWriter();
}

void BatchRun::rethrowFromWriter() const
{
    if (writerError_)
        std::rethrow_exception(writerError_);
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

BatchRun::Slot& BatchRun::freeSlot()
{
    std::unique_lock lock(mutex_);
    readerWaiting_ = true;
    rowsWritten_.wait(lock, [this] { return queued_ - done_ < slots_.size(); });
    readerWaiting_ = false;
    rethrowFromWriter();
    return *slots_[queued_ % slots_.size()];
}

void BatchRun::queue()
{
    {
        const std::lock_guard lock(mutex_);
        ++queued_;
    }
    rowsQueued_.notify_one();
}

bool BatchRun::handOver(std::string_view bytes)
{
    std::unique_lock lock(mutex_);
    handedOver_ = bytes;
    rowsQueued_.notify_one();
    readerWaiting_ = true;
    rowsWritten_.wait(lock, [this] { return !handedOver_; });
    readerWaiting_ = false;
    return handedOverWritten_;
}

void BatchRun::writeRows()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        rowsQueued_.wait(lock, [this] { return done_ < queued_ || handedOver_ || stopping_; });
        if (done_ < queued_) {
            Slot& slot = *slots_[done_ % slots_.size()];
            const bool passedOver = writerError_ != nullptr;
            lock.unlock();
            std::exception_ptr error;
            try {
                if (!passedOver)
                    writeAd(slot);
            } catch (const std::bad_alloc&) {
                error = std::current_exception();
            }
            slot.pending.reset(); // a file left unplaced leaves nothing behind
            lock.lock();
            if (error)
                writerError_ = error;
            ++done_;
            // Woken only once half the slots are free, not for every row.
            if (readerWaiting_ && queued_ - done_ <= slots_.size() / 2)
                rowsWritten_.notify_one();
        } else if (handedOver_) {
            Slot& slot = *slots_[queued_ % slots_.size()];
            const std::string_view bytes = *handedOver_;
            const bool passedOver = writerError_ != nullptr;
            lock.unlock();
            bool written = false;
            std::exception_ptr error;
            try {
                written = !passedOver && writeBytes(slot, bytes);
            } catch (const std::bad_alloc&) {
                error = std::current_exception();
            }
            lock.lock();
            if (error)
                writerError_ = error;
            handedOver_.reset();
            handedOverWritten_ = written;
            rowsWritten_.notify_one();
        } else {
            return;
        }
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
