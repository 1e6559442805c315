#include "core/io/FileTags.h"

#include <algorithm>

namespace {

constexpr unsigned kPlaceBits = 24;
constexpr std::uint32_t kPlaceMask = (std::uint32_t{1} << kPlaceBits) - 1;
static_assert(FileTags::kMaxIndexed + 1 == kPlaceMask);
constexpr std::size_t kFirstSlots = 1024;
// Linear probing at 85 % full still looks at some twenty slots for a file that is not there.
constexpr std::size_t kFullPerCent = 85;
constexpr std::size_t kBlockRecords = 2730; // 64 KiB of records a write

} // namespace

FileTags::FileTags(std::size_t indexed) : indexed_(std::min(indexed, kMaxIndexed)) {}

FileTags::~FileTags() = default;

std::uint64_t FileTags::hashOf(FileId id)
{
    // splitmix64's finish, over both numbers.
    std::uint64_t h = id.inode ^ (id.device * 0x9E3779B97F4A7C15u);
    h = (h ^ (h >> 30)) * 0xBF58476D1CE4E5B9u;
    h = (h ^ (h >> 27)) * 0x94D049BB133111EBu;
    return h ^ (h >> 31);
}

std::size_t FileTags::home(std::uint64_t hash) const
{
    // The low half of the hash scaled to the index's size; the top byte goes into the slot.
    return std::size_t((hash & 0xFFFFFFFFu) * slots_.size() >> 32);
}

void FileTags::insert(std::uint64_t hash, std::uint32_t place)
{
    std::size_t i = home(hash);
    while (slots_[i] != 0)
        i = i + 1 == slots_.size() ? 0 : i + 1;
    slots_[i] = std::uint32_t(hash >> 56) << kPlaceBits | (place + 1);
}

void FileTags::add(FileId id, std::size_t tag)
{
    // A file added again is found at its first place first: the index is probed in the order
    // the files came.
    if (!file_ && !full_) {
        // Made with the first file, so that a run that keeps none makes none.
        file_.reset(std::tmpfile());
        full_ = !file_;
        if (file_) {
            // The records are written a block at a time from pending_: no stdio buffer besides.
            std::setvbuf(file_.get(), nullptr, _IONBF, 0);
            pending_.reserve(kBlockRecords);
        }
    }
    if (full_ || count_ >= indexed_) {
        whole_.emplace(id, tag);
        return;
    }
    if ((count_ + 1) * 100 > slots_.size() * kFullPerCent)
        rebuild(std::max(kFirstSlots, slots_.size() + slots_.size() / 4));
    insert(hashOf(id), std::uint32_t(count_));
    pending_.push_back({id.device, id.inode, tag});
    ++count_;
    // Should the temporary file take no more, the files indexed stay as they are (the last
    // block in memory) and the next ones are kept whole.
    if (pending_.size() == kBlockRecords && !writeBlock())
        full_ = true;
}

std::optional<std::size_t> FileTags::find(FileId id) const
{
    // The index first: it holds the files that came before any kept whole.
    if (!slots_.empty()) {
        const std::uint64_t hash = hashOf(id);
        const std::uint32_t mark = std::uint32_t(hash >> 56);
        for (std::size_t i = home(hash); slots_[i] != 0; i = i + 1 == slots_.size() ? 0 : i + 1) {
            if (slots_[i] >> kPlaceBits != mark)
                continue;
            const auto found = record((slots_[i] & kPlaceMask) - 1);
            if (found && found->device == id.device && found->inode == id.inode)
                return std::size_t(found->tag);
        }
    }
    if (const auto found = whole_.find(id); found != whole_.end())
        return found->second;
    return std::nullopt;
}

std::optional<FileTags::Record> FileTags::record(std::size_t place) const
{
    if (place >= onDisk_)
        return pending_[place - onDisk_];
    Record read = {};
    readLast_ = true;
    if (std::fseek(file_.get(), long(place * sizeof(Record)), SEEK_SET) != 0 ||
        std::fread(&read, sizeof read, 1, file_.get()) != 1)
        return std::nullopt;
    return read;
}

bool FileTags::writeBlock()
{
    // A write after a read must first seek, as C has it.
    if (readLast_ && std::fseek(file_.get(), long(onDisk_ * sizeof(Record)), SEEK_SET) != 0)
        return false;
    readLast_ = false;
    if (std::fwrite(pending_.data(), sizeof(Record), pending_.size(), file_.get()) !=
        pending_.size())
        return false;
    onDisk_ += pending_.size();
    pending_.clear();
    return true;
}

void FileTags::rebuild(std::size_t slots)
{
    // The old index goes before the new one is made: the records on disk hold every hash.
    std::vector<std::uint32_t>().swap(slots_);
    slots_.assign(slots, 0);
    std::size_t place = 0;
    if (onDisk_ != 0) {
        readLast_ = true;
        std::vector<Record> block(kBlockRecords);
        if (std::fseek(file_.get(), 0, SEEK_SET) == 0) {
            while (place < onDisk_) {
                const std::size_t want = std::min(block.size(), onDisk_ - place);
                const std::size_t got = std::fread(block.data(), sizeof(Record), want, file_.get());
                for (std::size_t i = 0; i < got; ++i, ++place)
                    insert(hashOf({block[i].device, block[i].inode}), std::uint32_t(place));
                if (got != want)
                    break;
            }
        }
        place = onDisk_;
    }
    for (const Record& r : pending_)
        insert(hashOf({r.device, r.inode}), std::uint32_t(place++));
}
