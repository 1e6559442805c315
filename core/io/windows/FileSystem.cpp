#include "core/io/FileSystem.h"

#include "core/io/windows/Wide.h"

#include <string_view>

namespace {

bool isFolder(const std::wstring& path)
{
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The path of an open file as the system resolves it, without its "\\?\" prefix.
std::string finalPath(HANDLE handle)
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD size = ::GetFinalPathNameByHandleW(handle, path.data(), DWORD(path.size()),
                                                       FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (size == 0)
            return {};
        if (size < path.size()) {
            path.resize(size);
            break;
        }
        path.resize(size);
    }
    constexpr std::wstring_view kLong = L"\\\\?\\";
    if (path.starts_with(kLong))
        path.erase(0, kLong.size());
    return Forward(Narrow(path));
}

} // namespace

PathKind KindOf(const std::string& path)
{
    const std::wstring wide = Wide(path);
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (path.empty() || attributes == INVALID_FILE_ATTRIBUTES)
        return PathKind::Missing;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return PathKind::Folder;
    const HANDLE handle = ::CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return PathKind::Other;
    const bool disk = ::GetFileType(handle) == FILE_TYPE_DISK;
    ::CloseHandle(handle);
    return disk ? PathKind::Regular : PathKind::Other;
}

bool NothingAt(const std::string& path)
{
    if (::GetFileAttributesW(Wide(path).c_str()) != INVALID_FILE_ATTRIBUTES)
        return false;
    const DWORD error = ::GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

std::string CanonicalPath(const std::string& path)
{
    if (path.empty())
        return {};
    const HANDLE handle =
        ::CreateFileW(Wide(path).c_str(), FILE_READ_ATTRIBUTES,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return {};
    std::string canonical = finalPath(handle);
    ::CloseHandle(handle);
    return canonical;
}

std::string CurrentFolder()
{
    const DWORD size = ::GetCurrentDirectoryW(0, nullptr);
    std::wstring folder(size, L'\0');
    folder.resize(::GetCurrentDirectoryW(size, folder.data()));
    return Forward(Narrow(folder));
}

bool MakeFolders(const std::string& path)
{
    std::wstring folder = Wide(path.empty() ? std::string(".") : path);
    while (folder.size() > 1 && (folder.back() == L'/' || folder.back() == L'\\'))
        folder.pop_back();
    if (::CreateDirectoryW(folder.c_str(), nullptr))
        return true;
    const DWORD error = ::GetLastError();
    if (error == ERROR_ALREADY_EXISTS)
        return isFolder(folder);
    if (error != ERROR_PATH_NOT_FOUND)
        return false;
    const std::size_t slash = folder.find_last_of(L"\\/");
    if (slash == std::wstring::npos || slash == 0 || !MakeFolders(Narrow(folder.substr(0, slash))))
        return false;
    return ::CreateDirectoryW(folder.c_str(), nullptr) ||
           (::GetLastError() == ERROR_ALREADY_EXISTS && isFolder(folder));
}

bool RenameWithoutReplacing(const std::string& from, const std::string& to)
{
    // Without MOVEFILE_REPLACE_EXISTING the move fails where to is taken.
    return ::MoveFileExW(Wide(from).c_str(), Wide(to).c_str(), MOVEFILE_WRITE_THROUGH) != 0;
}

bool RemoveFile(const std::string& path)
{
    return ::DeleteFileW(Wide(path).c_str()) != 0;
}

bool ForEachInFolder(const std::string& path, const std::function<void(FolderEntry&)>& each)
{
    WIN32_FIND_DATAW data{};
    const HANDLE search = ::FindFirstFileW(WideIn(path, "*").c_str(), &data);
    if (search == INVALID_HANDLE_VALUE)
        return false;
    do {
        const std::string name = Narrow(data.cFileName);
        if (name == "." || name == "..")
            continue;
        FolderEntry found{name};
        // Symbolic links and junctions alike are reparse points.
        found.link = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        found.kind = found.link                                                ? PathKind::Other
                     : (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? PathKind::Folder
                                                                               : PathKind::Regular;
        each(found);
    } while (::FindNextFileW(search, &data));
    const bool complete = ::GetLastError() == ERROR_NO_MORE_FILES;
    ::FindClose(search);
    return complete;
}
