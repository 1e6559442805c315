#include "core/io/OutputFile.h"

#include "core/io/OutputTarget.h"
#include "core/io/windows/Wide.h"

#include <cstddef>
#include <fcntl.h>
#include <io.h>
#include <vector>

// Windows has no anonymous files and no links to give one a name: a pending file is a hidden
// temporary file in the folder, marked for deletion as long as it is pending (so that a killed
// run leaves nothing behind), flushed to the disk, then renamed into place through its handle,
// replacing a file atomically where one stands. The folder's file system cannot be synced as a
// whole: every file is on the disk before it takes its name.

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

FileId idOf(HANDLE handle)
{
    BY_HANDLE_FILE_INFORMATION info = {};
    if (!::GetFileInformationByHandle(handle, &info))
        return {};
    return {info.dwVolumeSerialNumber,
            std::uint64_t(info.nFileIndexHigh) << 32 | std::uint64_t(info.nFileIndexLow)};
}

bool setDeleted(HANDLE handle, bool deleted)
{
    FILE_DISPOSITION_INFO disposition = {};
    disposition.DeleteFile = deleted ? TRUE : FALSE;
    return ::SetFileInformationByHandle(handle, FileDispositionInfo, &disposition,
                                        sizeof disposition) != 0;
}

bool setAttributes(HANDLE handle, DWORD attributes)
{
    FILE_BASIC_INFO basic = {}; // times of zero stay as they are
    basic.FileAttributes = attributes;
    return ::SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic) != 0;
}

// Renames the open file; with replace, over a file that stands under the new name.
bool renameTo(HANDLE handle, const std::wstring& path, bool replace)
{
    const std::size_t bytes = path.size() * sizeof(wchar_t);
    std::vector<std::byte> buffer(sizeof(FILE_RENAME_INFO) + bytes);
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    rename->ReplaceIfExists = replace ? TRUE : FALSE;
    rename->RootDirectory = nullptr;
    rename->FileNameLength = DWORD(bytes);
    std::copy(path.begin(), path.end(), rename->FileName);
    return ::SetFileInformationByHandle(handle, FileRenameInfo, rename, DWORD(buffer.size())) != 0;
}

} // namespace

OutputTarget LookAt(const OutputFolder& folder, const std::string& name)
{
    const HANDLE handle = ::CreateFileW(
        WideIn(folder.path_, name).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
        FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return {};
    OutputTarget target;
    BY_HANDLE_FILE_INFORMATION info = {};
    if (::GetFileType(handle) != FILE_TYPE_DISK || !::GetFileInformationByHandle(handle, &info)) {
        target.kind = OutputTarget::Kind::Other;
    } else {
        target.id = idOf(handle);
        target.mode = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0 ? 0444 : 0666;
        if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
            target.kind = OutputTarget::Kind::Link;
        else if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            target.kind = OutputTarget::Kind::Folder;
        else
            target.kind = OutputTarget::Kind::Regular;
    }
    ::CloseHandle(handle);
    return target;
}

bool MayReplace(const OutputFolder&, const std::string&, const OutputTarget& target)
{
    return (target.mode & 0222) != 0; // a read-only file stays
}

std::optional<FileId> FileIdOf(const std::string& path)
{
    const HANDLE handle =
        ::CreateFileW(Wide(path).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                      FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (path.empty() || handle == INVALID_HANDLE_VALUE)
        return std::nullopt;
    const FileId id = idOf(handle);
    ::CloseHandle(handle);
    return id;
}

OutputFolder::OutputFolder(const std::string& path) : path_(path)
{
    if (path.empty() || (::GetFileAttributesW(Wide(path).c_str()) & FILE_ATTRIBUTE_DIRECTORY) == 0)
        return;
    fd_ = UniqueFd(
        DescriptorOf(::CreateFileW(Wide(path).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr),
                     _O_RDONLY));
}

bool OutputFolder::sync() const
{
    return true; // each file was flushed before it took its name
}

PendingFile::PendingFile(OutputFolder& folder) : folder_(&folder)
{
    if (folder.isOpen())
        nameTemporary();
}

Outcome PendingFile::place(const std::string& name, const OutputPolicy& policy) &&
{
    Outcome outcome(OutputResult::PlaceFailed);
    const HANDLE handle = fd_.isOpen() ? HandleOf(fd_.get()) : INVALID_HANDLE_VALUE;
    const bool ready = fd_.isOpen() && !failed_ && ::FlushFileBuffers(handle);
    if (ready)
        id_ = idOf(handle);
    // Should the name change hands between the look and the rename, it is looked at again.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const OutputTarget target = LookAt(*folder_, name);
        if (const auto refusal = RefusalOf(target, *folder_, name, policy, DeviceRule::Refuse)) {
            outcome = *refusal;
            break;
        }
        if (!began()) {
            outcome.result = OutputResult::CannotCreate;
            break;
        }
        if (failed_ || !ready) {
            outcome.result = failed_ ? OutputResult::Unwritten : OutputResult::PlaceFailed;
            break;
        }
        const bool replace = target.kind != OutputTarget::Kind::Missing;
        if (setAttributes(handle, FILE_ATTRIBUTE_NORMAL) && setDeleted(handle, false) &&
            renameTo(handle, WideIn(folder_->path_, name), replace)) {
            temporary_.clear();
            outcome = closeFile() ? Outcome(OutputResult::Written, id_)
                                  : Outcome(OutputResult::PlaceFailed);
            break;
        }
        const DWORD error = ::GetLastError();
        setDeleted(handle, true);
        if (replace || (error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS))
            break;
    }
    discard();
    return outcome;
}

bool PendingFile::nameTemporary()
{
    static unsigned counter = 0;
    const std::string prefix = ".bidloom-" + std::to_string(::GetCurrentProcessId()) + '-';
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = prefix + std::to_string(counter++) + ".tmp";
        const HANDLE handle =
            ::CreateFileW(WideIn(folder_->path_, candidate).c_str(),
                          GENERIC_WRITE | DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                          FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                          FILE_ATTRIBUTE_HIDDEN, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            if (::GetLastError() == ERROR_FILE_EXISTS)
                continue;
            return false;
        }
        if (!setDeleted(handle, true)) {
            ::CloseHandle(handle);
            ::DeleteFileW(WideIn(folder_->path_, candidate).c_str());
            return false;
        }
        fd_ = UniqueFd(DescriptorOf(handle, _O_WRONLY));
        temporary_ = std::move(candidate);
        return fd_.isOpen();
    }
    return false;
}

bool PendingFile::closeFile()
{
    if (!fd_.isOpen())
        return true;
    const bool ok = ::_close(fd_.release()) == 0;
    failed_ = failed_ || !ok;
    return ok;
}

void PendingFile::discard()
{
    // Still marked for deletion: closing it removes it.
    fd_.reset();
    temporary_.clear();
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
        // A device (NUL, CON) or a pipe is written where it is; a link that leads to a file is
        // refused before anything of it has changed.
        const HANDLE handle =
            ::CreateFileW(WideIn(folder_->path_, name_).c_str(), GENERIC_WRITE,
                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        const bool link = target.kind == OutputTarget::Kind::Link;
        if (handle == INVALID_HANDLE_VALUE)
            refusal_ = Outcome{link ? OutputResult::Link : OutputResult::CannotCreate};
        else if (::GetFileType(handle) == FILE_TYPE_DISK)
            refusal_ = Outcome{OutputResult::Link};
        if (refusal_) {
            if (handle != INVALID_HANDLE_VALUE)
                ::CloseHandle(handle);
            return;
        }
        device_ = UniqueFd(DescriptorOf(handle, _O_WRONLY));
        return;
    }
    pending_.emplace(*folder_);
    if (!pending_->began())
        refusal_ = Outcome{OutputResult::CannotCreate};
}

BackgroundSync::BackgroundSync(const OutputFolder&) {}

BackgroundSync::~BackgroundSync() = default;
