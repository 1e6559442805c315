#include "core/io/OutputFile.h"

#include "core/io/OutputSystem.h"
#include "core/io/OutputTarget.h"
#include "core/io/windows/Wide.h"

#include <cstddef>
#include <fcntl.h>
#include <io.h>
#include <string_view>
#include <vector>

// The output policy's calls on Windows. Windows has no anonymous files and no links to give one
// a name: a pending file is a hidden temporary file in the folder, marked for deletion as long as
// it is pending (so that a killed run leaves nothing behind), then renamed into place through its
// handle, replacing a file atomically where one stands. A file's or folder's open handle is its
// lock: a run's hidden folder is held without FILE_SHARE_DELETE, and what is marked for deletion
// cannot be opened. A file system is flushed as a whole only by an administrator: without that,
// the files of a folder are flushed one by one.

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

// A folder itself, not a link, junction or other reparse point that leads to one elsewhere.
bool isPlainFolder(DWORD attributes)
{
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
           (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

DWORD attributesOf(HANDLE handle)
{
    BY_HANDLE_FILE_INFORMATION info = {};
    return ::GetFileInformationByHandle(handle, &info) ? info.dwFileAttributes
                                                       : INVALID_FILE_ATTRIBUTES;
}

bool missing(DWORD error)
{
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// The volume the folder is on, opened to be flushed whole; not open without the privilege that
// Windows asks of it (an administrator's).
HANDLE openVolume(const OutputFolder& folder)
{
    wchar_t volume[MAX_PATH + 1] = {};
    if (!::GetVolumePathNameW(Wide(folder.path()).c_str(), volume, MAX_PATH))
        return INVALID_HANDLE_VALUE;
    std::wstring device = volume;
    if (!device.empty() && (device.back() == L'\\' || device.back() == L'/'))
        device.pop_back();
    if (device.size() != 2 || device[1] != L':')
        return INVALID_HANDLE_VALUE; // a share or a folder mounted on another: no volume to flush
    return ::CreateFileW((L"\\\\.\\" + device).c_str(), GENERIC_READ | GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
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

OutputFolder::OutputFolder(const OutputFolder& parent, const std::string& name)
    : path_(parent.path_ + '/' + name)
{
    // Held without FILE_SHARE_DELETE: no one removes or moves it while it is open.
    const HANDLE handle = ::CreateFileW(
        WideIn(parent.path_, name).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return;
    if (!isPlainFolder(attributesOf(handle))) {
        ::CloseHandle(handle);
        return;
    }
    fd_ = UniqueFd(DescriptorOf(handle, _O_RDONLY));
}

bool OutputFolder::sync() const
{
    // The volume at once where Windows lets this program flush it; else each file of the
    // folder, as each was flushed before it took its name where the caller syncs it right away.
    if (const HANDLE volume = openVolume(*this); volume != INVALID_HANDLE_VALUE) {
        const bool flushed = ::FlushFileBuffers(volume) != 0;
        ::CloseHandle(volume);
        if (flushed)
            return true;
    }
    bool synced = true;
    os::forEachName(*this, [this, &synced](const std::string& name) {
        // A file this program cannot write is none of its own.
        const HANDLE file =
            ::CreateFileW(WideIn(path_, name).c_str(), GENERIC_WRITE, kShareAll, nullptr,
                          OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return true;
        if ((attributesOf(file) & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0)
            synced = ::FlushFileBuffers(file) != 0 && synced;
        ::CloseHandle(file);
        return true;
    });
    return synced;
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

namespace os {

bool isSeparator(char c)
{
    return c == '/' || c == '\\';
}

std::uint64_t currentProcess()
{
    return ::GetCurrentProcessId();
}

bool processIsGone(std::uint64_t process)
{
    if (process > MAXDWORD)
        return false;
    const HANDLE handle = ::OpenProcess(SYNCHRONIZE, FALSE, DWORD(process));
    if (handle == nullptr)
        return ::GetLastError() == ERROR_INVALID_PARAMETER;
    const bool ended = ::WaitForSingleObject(handle, 0) == WAIT_OBJECT_0;
    ::CloseHandle(handle);
    return ended;
}

NewFile createExclusive(const OutputFolder& folder, const std::string& name, FileUse use)
{
    NewFile file;
    const std::wstring path = WideIn(folder.path(), name);
    const bool temporary = use == FileUse::Temporary;
    const HANDLE handle = ::CreateFileW(
        path.c_str(),
        temporary ? GENERIC_WRITE | DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES
                  : GENERIC_WRITE | FILE_READ_ATTRIBUTES,
        temporary ? FILE_SHARE_READ | FILE_SHARE_DELETE : FILE_SHARE_READ, nullptr, CREATE_NEW,
        temporary ? FILE_ATTRIBUTE_HIDDEN : FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        file.made = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ? Made::Exists
                                                                                : Made::Failed;
        return file;
    }
    if (temporary && !setDeleted(handle, true)) {
        ::CloseHandle(handle);
        ::DeleteFileW(path.c_str());
        return file;
    }
    file.fd = UniqueFd(DescriptorOf(handle, _O_WRONLY));
    file.made = file.fd.isOpen() ? Made::Created : Made::Failed;
    return file;
}

bool killedRunsLeaveTemporaries()
{
    return false;
}

UniqueFd createAnonymous(const OutputFolder&)
{
    return {};
}

Rename linkAnonymous(int, const OutputFolder&, const std::string&)
{
    return Rename::Unsupported;
}

bool renamesOpenFiles()
{
    return true;
}

Rename renameTemporary(const OutputFolder& folder, int fd, const std::string&,
                       const std::string& to, bool replace)
{
    const HANDLE handle = HandleOf(fd);
    if (setAttributes(handle, FILE_ATTRIBUTE_NORMAL) && setDeleted(handle, false) &&
        renameTo(handle, WideIn(folder.path(), to), replace))
        return Rename::Done;
    const DWORD error = ::GetLastError();
    setDeleted(handle, true);
    return !replace && (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)
               ? Rename::Exists
               : Rename::Failed;
}

void keepMode(const OutputFolder&, const std::string&, mode_t)
{
    // A read-only file is never replaced, and the rest have nothing to keep.
}

void removeFile(const OutputFolder& folder, const std::string& name)
{
    ::DeleteFileW(WideIn(folder.path(), name).c_str());
}

bool syncFile(int fd)
{
    return ::FlushFileBuffers(HandleOf(fd)) != 0;
}

std::optional<FileId> idOf(int fd)
{
    BY_HANDLE_FILE_INFORMATION info = {};
    if (!::GetFileInformationByHandle(HandleOf(fd), &info))
        return std::nullopt;
    return FileId{info.dwVolumeSerialNumber,
                  std::uint64_t(info.nFileIndexHigh) << 32 | std::uint64_t(info.nFileIndexLow)};
}

void lock(int)
{
    // The handle is the lock.
}

bool tryLock(int)
{
    // Opened with DELETE access, which a live run's handle shares not.
    return true;
}

bool leadsTo(const OutputFolder&, const std::string&, int)
{
    // Every handle that asks this is held so that its name cannot change while it is open:
    // without FILE_SHARE_DELETE, or marked for deletion, which no one can open.
    return true;
}

Opened openLeftover(const OutputFolder& folder, const std::string& name, Leftover kind)
{
    // No file is ever taken for a leftover here (killedRunsLeaveTemporaries, locksFoldersByFile):
    // under Wine a POSIX link to a file looks like the file itself.
    Opened opened;
    if (kind != Leftover::Folder)
        return opened;
    // With DELETE access, which a live run's handle of its folder does not share.
    const HANDLE handle = ::CreateFileW(
        WideIn(folder.path(), name).c_str(), DELETE | FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
        FILE_SHARE_READ, nullptr, OPEN_EXISTING,
        FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        opened.missing = missing(::GetLastError());
        return opened;
    }
    if (!isPlainFolder(attributesOf(handle))) {
        ::CloseHandle(handle);
        return opened;
    }
    opened.fd = UniqueFd(DescriptorOf(handle, _O_RDONLY));
    return opened;
}

bool removeFolder(const OutputFolder& parent, const std::string& name, UniqueFd folder)
{
    // Closed first: this handle would keep the folder. A link in its place is left alone, and so
    // is anything but a plain file in it: what a link leads to is no run's.
    folder.reset();
    const std::wstring path = WideIn(parent.path(), name);
    if (!isPlainFolder(::GetFileAttributesW(path.c_str())))
        return false;
    WIN32_FIND_DATAW entry = {};
    const HANDLE search = ::FindFirstFileW((path + L"\\*").c_str(), &entry);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            if ((entry.dwFileAttributes &
                 (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0)
                ::DeleteFileW((path + L'\\' + entry.cFileName).c_str());
        } while (::FindNextFileW(search, &entry));
        ::FindClose(search);
    }
    return ::RemoveDirectoryW(path.c_str()) != 0;
}

void forEachName(const OutputFolder& folder, const std::function<bool(const std::string&)>& each)
{
    WIN32_FIND_DATAW entry = {};
    const HANDLE search = ::FindFirstFileW(WideIn(folder.path(), "*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        const std::wstring_view file = entry.cFileName;
        if (file != L"." && file != L".." && !each(Narrow(file)))
            break;
    } while (::FindNextFileW(search, &entry));
    ::FindClose(search);
}

Made makeFolder(const OutputFolder& parent, const std::string& name, FolderUse use)
{
    const std::wstring path = WideIn(parent.path(), name);
    if (!::CreateDirectoryW(path.c_str(), nullptr))
        return ::GetLastError() == ERROR_ALREADY_EXISTS ? Made::Exists : Made::Failed;
    if (use == FolderUse::Hidden)
        ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_HIDDEN);
    return Made::Created;
}

void removeEmptyFolder(const OutputFolder& parent, const std::string& name)
{
    ::RemoveDirectoryW(WideIn(parent.path(), name).c_str());
}

bool showFolder(const OutputFolder& folder)
{
    return ::SetFileAttributesW(Wide(folder.path()).c_str(), FILE_ATTRIBUTE_NORMAL) != 0;
}

bool locksFoldersByFile()
{
    return false;
}

UniqueFd openLockFile(const OutputFolder&, const std::string&)
{
    return {};
}

Rename renameFolder(const OutputFolder& parent, const std::string& from, const std::string& to,
                    UniqueFd& held)
{
    // Windows moves no folder that this process holds open; without MOVEFILE_REPLACE_EXISTING
    // the move never replaces.
    held.reset();
    if (::MoveFileExW(WideIn(parent.path(), from).c_str(), WideIn(parent.path(), to).c_str(),
                      MOVEFILE_WRITE_THROUGH))
        return Rename::Done;
    const DWORD error = ::GetLastError();
    return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ? Rename::Exists
                                                                       : Rename::Failed;
}

bool moveFile(const OutputFolder& from, const std::string& name, const OutputFolder& to)
{
    return ::MoveFileExW(WideIn(from.path(), name).c_str(), WideIn(to.path(), name).c_str(), 0) !=
           0;
}

bool syncFolder(const OutputFolder&)
{
    return true; // the folder's move was written through
}

UniqueFd openFileSystem(const OutputFolder& folder)
{
    return UniqueFd(DescriptorOf(openVolume(folder), _O_RDONLY));
}

bool syncFileSystem(int fd)
{
    return ::FlushFileBuffers(HandleOf(fd)) != 0;
}

} // namespace os
