#include "core/io/FileTags.h"
#include "core/io/OutputFile.h"
#include "core/io/OutputTarget.h"

#include <algorithm>
#include <unistd.h>
#include <utility>

// The parts of the output policy that every system shares.

namespace {

// The spelling with the case of every ASCII letter turned.
std::string otherCase(std::string_view name)
{
    std::string turned(name);
    for (char& c : turned) {
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
        else if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return turned;
}

// A name as FAT compares it (through FUSE, which takes ASCII names only).
std::string folded(std::string_view name)
{
    std::string upper(name);
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; });
    return upper;
}

} // namespace

std::optional<Outcome> RefusalOf(const OutputTarget& target, const OutputFolder& folder,
                                 const std::string& name, const OutputPolicy& policy,
                                 DeviceRule devices)
{
    using Kind = OutputTarget::Kind;
    if (target.kind == Kind::Missing)
        return std::nullopt;
    if (policy.written != nullptr) {
        if (const auto tag = policy.written->find(target.id, name)) {
            Outcome written(OutputResult::WrittenAlready);
            written.writtenAs = *tag;
            return written;
        }
    }
    if (target.kind == Kind::Regular && policy.inputs != nullptr) {
        if (const auto what = policy.inputs->find(target.id)) {
            Outcome input(OutputResult::IsInput);
            input.input = *what;
            return input;
        }
    }
    switch (target.kind) {
    case Kind::Missing:
        break;
    case Kind::Folder:
        return Outcome{OutputResult::CannotCreate};
    case Kind::Link:
        if (devices == DeviceRule::Refuse)
            return Outcome{OutputResult::Link};
        break;
    case Kind::Other:
        if (devices == DeviceRule::Refuse)
            return Outcome{OutputResult::NotRegular};
        break;
    case Kind::Regular:
        if (!MayReplace(folder, name, target))
            return Outcome{OutputResult::CannotCreate};
        break;
    }
    return std::nullopt;
}

bool IsValidName(const std::string& name)
{
    return !name.empty() && name != "." && name != "..";
}

void OutputInputs::add(const std::string& path, std::string_view what)
{
    if (const auto id = FileIdOf(path))
        files_.emplace_back(*id, what);
}

std::optional<std::string_view> OutputInputs::find(FileId id) const
{
    for (const auto& [input, what] : files_) {
        if (input == id)
            return what;
    }
    return std::nullopt;
}

WrittenFiles::WrittenFiles() : byFile_(std::make_unique<FileTags>()) {}

WrittenFiles::~WrittenFiles() = default;

void WrittenFiles::add(const OutputFolder& folder, std::string_view name, const Outcome& placed,
                       std::size_t tag)
{
    byFile_->add(placed.id, tag);
    if (folding_ == Folding::Unknown) {
        // Asked once, of a name that has letters: does its other spelling reach a file too, and
        // is that file this one by its number?
        const std::string other = otherCase(name);
        if (other != name) {
            const OutputTarget target = LookAt(folder, other);
            folding_ = target.kind == OutputTarget::Kind::Missing || target.id == placed.id
                           ? Folding::ShownByFile
                           : Folding::HiddenByFile;
        }
    }
    if (folding_ == Folding::ShownByFile)
        byFoldedName_.clear();
    else
        byFoldedName_.emplace(folded(name), tag);
}

std::optional<std::size_t> WrittenFiles::find(FileId id, std::string_view name) const
{
    if (const auto written = byFile_->find(id))
        return written;
    if (!byFoldedName_.empty()) {
        if (const auto written = byFoldedName_.find(folded(name)); written != byFoldedName_.end())
            return written->second;
    }
    return std::nullopt;
}

PendingFile::PendingFile(PendingFile&& other) noexcept
    : folder_(other.folder_), fd_(std::move(other.fd_)),
      temporary_(std::exchange(other.temporary_, {})), named_(std::exchange(other.named_, {})),
      failed_(other.failed_), id_(other.id_)
{}

PendingFile::~PendingFile()
{
    discard();
}

bool PendingFile::write(std::string_view bytes)
{
    failed_ = failed_ || !fd_.isOpen() || !WriteAll(fd_.get(), bytes);
    return !failed_;
}

NamedOutput::NamedOutput(const std::string& path, const OutputPolicy& policy) : policy_(policy)
{
    auto [folderPath, name] = SplitPath(path);
    name_ = std::move(name);
    folder_ = std::make_unique<OutputFolder>(folderPath);
    if (!folder_->isOpen() || !IsValidName(name_)) {
        refusal_ = Outcome{OutputResult::CannotCreate};
        return;
    }
    const OutputTarget target = LookAt(*folder_, name_);
    // Not the run's own files: a named output is the only one.
    OutputPolicy looked = policy_;
    looked.written = nullptr;
    if ((refusal_ = RefusalOf(target, *folder_, name_, looked, policy_.devices)))
        return;
    if (target.kind == OutputTarget::Kind::Link || target.kind == OutputTarget::Kind::Other) {
        refusal_ = openDevice(target.kind == OutputTarget::Kind::Link);
        return;
    }
    pending_.emplace(*folder_, name_);
    if (!pending_->began())
        refusal_ = Outcome{OutputResult::CannotCreate};
}

bool NamedOutput::write(std::string_view bytes)
{
    if (pending_)
        return pending_->write(bytes);
    deviceFailed_ = deviceFailed_ || !device_.isOpen() || !WriteAll(device_.get(), bytes);
    return !deviceFailed_;
}

Outcome NamedOutput::finish() &&
{
    if (refusal_)
        return *refusal_;
    if (pending_)
        return std::move(*pending_).place(name_, policy_);
    const bool closed = ::close(device_.release()) == 0;
    return Outcome(deviceFailed_ || !closed ? OutputResult::PlaceFailed : OutputResult::Written);
}
