#include "core/io/OutputFile.h"

#include "core/io/OutputTarget.h"
#include "core/io/windows/Wide.h"

#include <cstddef>
#include <fcntl.h>
#include <io.h>
#include <string_view>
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

PendingFile::PendingFile(OutputFolder& folder, const std::string& name) : folder_(&folder)
{
    if (folder.placing_ == OutputFolder::Placing::Directly) {
        const HANDLE handle =
            ::CreateFileW(WideIn(folder.path_, name).c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                          nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        fd_ = UniqueFd(DescriptorOf(handle, _O_WRONLY));
        if (fd_.isOpen()) {
            named_ = name;
            return;
        }
    }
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
    if (!named_.empty()) {
        // Under its name already, in a folder that no one else sees.
        const bool placed = ready && named_ == name && closeFile();
        if (!placed) {
            fd_.reset();
            ::DeleteFileW(WideIn(folder_->path_, named_).c_str());
        }
        named_.clear();
        discard();
        return Outcome(placed    ? OutputResult::Written
                       : failed_ ? OutputResult::Unwritten
                                 : OutputResult::PlaceFailed,
                       id_);
    }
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
    // A temporary file is still marked for deletion: closing it removes it.
    fd_.reset();
    if (!named_.empty())
        ::DeleteFileW(WideIn(folder_->path_, named_).c_str());
    named_.clear();
    temporary_.clear();
}

std::optional<Outcome> NamedOutput::openDevice(bool link)
{
    // A device (NUL, CON) or a pipe is written where it is; a link that leads to a file is
    // refused before anything of it has changed.
    const HANDLE handle =
        ::CreateFileW(WideIn(folder_->path_, name_).c_str(), GENERIC_WRITE,
                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    std::optional<Outcome> refusal;
    if (handle == INVALID_HANDLE_VALUE)
        refusal = Outcome{link ? OutputResult::Link : OutputResult::CannotCreate};
    else if (::GetFileType(handle) == FILE_TYPE_DISK)
        refusal = Outcome{OutputResult::Link};
    if (refusal) {
        if (handle != INVALID_HANDLE_VALUE)
            ::CloseHandle(handle);
        return refusal;
    }
    device_ = UniqueFd(DescriptorOf(handle, _O_WRONLY));
    return std::nullopt;
}

BackgroundSync::BackgroundSync(const OutputFolder&) {}

BackgroundSync::~BackgroundSync() = default;

namespace {

constexpr std::string_view kStagingMark = ".bidloom-";

// The files in a folder number at least count.
bool holdsFiles(const std::wstring& folder, std::size_t count)
{
    std::size_t found = 0;
    WIN32_FIND_DATAW entry = {};
    const HANDLE search = ::FindFirstFileW((folder + L"\\*").c_str(), &entry);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring_view file = entry.cFileName;
            if (file != L"." && file != L"..")
                ++found;
        } while (found < count && ::FindNextFileW(search, &entry));
        ::FindClose(search);
    }
    return found >= count;
}

// The hidden folder of a live run, held open so that it may not be removed: its lock.
HANDLE lockFolder(const std::wstring& folder)
{
    return ::CreateFileW(folder.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// A folder itself, not a link, junction or other reparse point that leads to one elsewhere.
bool isPlainFolder(DWORD attributes)
{
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
           (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

// Removes a hidden folder of a run and the files in it; false when it could not. A link in the
// folder's place is left alone, and so is anything but a plain file in it: what a link leads to
// is no run's.
bool removeFolder(const std::wstring& folder)
{
    if (!isPlainFolder(::GetFileAttributesW(folder.c_str())))
        return false;
    WIN32_FIND_DATAW entry = {};
    const HANDLE search = ::FindFirstFileW((folder + L"\\*").c_str(), &entry);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            if ((entry.dwFileAttributes &
                 (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0)
                ::DeleteFileW((folder + L'\\' + entry.cFileName).c_str());
        } while (::FindNextFileW(search, &entry));
        ::FindClose(search);
    }
    return ::RemoveDirectoryW(folder.c_str()) != 0;
}

// The process a hidden folder of a run is named for, when the name is one.
std::optional<DWORD> stagingProcess(std::string_view entry, const std::string& name)
{
    const std::string prefix = "." + name + std::string(kStagingMark);
    if (!entry.starts_with(prefix) || entry.size() == prefix.size() ||
        entry.size() > prefix.size() + 10)
        return std::nullopt;
    DWORD process = 0;
    for (const char c : entry.substr(prefix.size())) {
        if (c < '0' || c > '9')
            return std::nullopt;
        process = process * 10 + DWORD(c - '0');
    }
    return process;
}

bool processIsGone(DWORD process)
{
    const HANDLE handle = ::OpenProcess(SYNCHRONIZE, FALSE, process);
    if (handle == nullptr)
        return ::GetLastError() == ERROR_INVALID_PARAMETER;
    const bool ended = ::WaitForSingleObject(handle, 0) == WAIT_OBJECT_0;
    ::CloseHandle(handle);
    return ended;
}

} // namespace

StagedFolder::StagedFolder(const std::string& path)
{
    std::string trimmed = path;
    while (trimmed.size() > 1 && (trimmed.back() == '/' || trimmed.back() == '\\'))
        trimmed.pop_back();
    auto [parentPath, name] = SplitPath(trimmed);
    parentPath_ = parentPath == "." && !trimmed.starts_with("./") && !trimmed.starts_with(".\\")
                      ? std::string()
                      : parentPath;
    name_ = std::move(name);
    const DWORD attributes = ::GetFileAttributesW(Wide(parentPath).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
        !IsValidName(name_))
        return;
    parent_ = UniqueFd(
        DescriptorOf(::CreateFileW(Wide(parentPath).c_str(), FILE_READ_ATTRIBUTES, kShareAll,
                                   nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr),
                     _O_RDONLY));

    // What runs killed before their end left here, once their process is gone.
    const std::string prefix = "." + name_ + std::string(kStagingMark);
    WIN32_FIND_DATAW entry = {};
    std::vector<std::string> leftovers;
    const HANDLE search = ::FindFirstFileW(WideIn(parentPath, prefix + '*').c_str(), &entry);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::string found = Narrow(entry.cFileName);
            const auto process = stagingProcess(found, name_);
            if (process && isPlainFolder(entry.dwFileAttributes) &&
                *process != ::GetCurrentProcessId() && processIsGone(*process))
                leftovers.push_back(found);
        } while (::FindNextFileW(search, &entry));
        ::FindClose(search);
    }
    for (const std::string& leftover : leftovers) {
        // Only a folder that no live run holds (another machine's, on a shared folder).
        const std::wstring path = WideIn(parentPath, leftover);
        const HANDLE held =
            ::CreateFileW(path.c_str(), DELETE | FILE_LIST_DIRECTORY, kShareAll, nullptr,
                          OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (held == INVALID_HANDLE_VALUE)
            continue;
        ::CloseHandle(held);
        if (removeFolder(path))
            removed_.push_back(parentPath_.empty() ? leftover : parentPath_ + '/' + leftover);
    }

    const std::string staging = prefix + std::to_string(::GetCurrentProcessId());
    const std::wstring stagingPath = WideIn(parentPath, staging);
    if (!::CreateDirectoryW(stagingPath.c_str(), nullptr))
        return;
    ::SetFileAttributesW(stagingPath.c_str(), FILE_ATTRIBUTE_HIDDEN);
    staging_ = staging;
    folder_ = std::make_unique<OutputFolder>(parentPath + '/' + staging);
    folder_->placing_ = OutputFolder::Placing::Directly;
    // The folder's own handle is its lock while the run lives.
    if (const HANDLE lock = lockFolder(stagingPath); lock != INVALID_HANDLE_VALUE)
        folder_->fd_ = UniqueFd(DescriptorOf(lock, _O_RDONLY));
}

StagedFolder::~StagedFolder()
{
    removeStaging();
}

void StagedFolder::removeStaging()
{
    if (!staging_.empty()) {
        if (folder_)
            folder_->fd_.reset(); // the lock, which would keep it
        removeFolder(
            WideIn(folder_ ? SplitPath(folder_->path_).first : std::string("."), staging_));
    }
    staging_.clear();
}

Outcome StagedFolder::putInPlace(std::size_t files)
{
    if (!isOpen() || staging_.empty())
        return Outcome(OutputResult::PlaceFailed);
    const std::string parent = SplitPath(folder_->path_).first;
    const std::wstring from = WideIn(parent, staging_);
    OutputResult result = OutputResult::PlaceFailed;
    // Every file the run placed is still there, or the folder does not take the name.
    const bool whole = holdsFiles(from, files);
    // Shown as a folder made by the user is, now that it is whole; a move that never replaces.
    // Its handle is closed first: Windows moves no folder that this process holds open.
    folder_->fd_.reset();
    if (whole && ::SetFileAttributesW(from.c_str(), FILE_ATTRIBUTE_NORMAL)) {
        if (::MoveFileExW(from.c_str(), WideIn(parent, name_).c_str(), MOVEFILE_WRITE_THROUGH)) {
            staging_.clear();
            result = OutputResult::Written;
        } else if (const DWORD error = ::GetLastError();
                   error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) {
            result = OutputResult::CannotCreate;
        }
    }
    if (!staging_.empty())
        removeFolder(from);
    staging_.clear();
    return Outcome(result);
}
