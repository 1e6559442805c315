#include "core/io/OutputFile.h"
#include "core/io/windows/Wide.h"

#include <fcntl.h>

namespace {

// A lock on one byte far past any end that out.htm reaches: Windows's locks keep others from the
// bytes they cover, and a browser showing out.htm must still read it. Another instance waits for
// this byte, as flock waits on POSIX.
constexpr DWORD kLockAtLow = 0xFFFFFFFE;
constexpr DWORD kLockAtHigh = 0x7FFFFFFF;

bool isRegularFile(HANDLE handle)
{
    BY_HANDLE_FILE_INFORMATION info = {};
    return ::GetFileType(handle) == FILE_TYPE_DISK && ::GetFileInformationByHandle(handle, &info) &&
           (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
}

} // namespace

// The file's access comes from its folder's, as every file's on Windows: newFileMode has nothing
// to add. A link that is refused is opened as itself, and so seen and left alone.
UniqueFd RewriteInPlace(const std::string& path, LinkRule links, mode_t /*newFileMode*/)
{
    const DWORD flags =
        FILE_ATTRIBUTE_NORMAL | (links == LinkRule::Refuse ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
    const HANDLE handle = ::CreateFileW(Wide(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_ALWAYS, flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return {};
    if (!isRegularFile(handle)) {
        ::CloseHandle(handle);
        return {};
    }
    OVERLAPPED at = {};
    at.Offset = kLockAtLow;
    at.OffsetHigh = kLockAtHigh;
    ::LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at);
    LARGE_INTEGER start = {};
    ::SetFilePointerEx(handle, start, nullptr, FILE_BEGIN);
    ::SetEndOfFile(handle);
    return UniqueFd(DescriptorOf(handle, _O_RDWR));
}
