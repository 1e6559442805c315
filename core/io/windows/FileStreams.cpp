#include "core/io/FileSystem.h"
#include "core/io/MappedBytes.h"
#include "core/io/OpenToRead.h"
#include "core/io/ReadBytes.h"
#include "core/io/UniqueFd.h"
#include "core/io/windows/Wide.h"

#include <fcntl.h>
#include <io.h>

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// A folder too, as open() opens one on POSIX: reading it then fails.
HANDLE openToRead(const std::string& path)
{
    return ::CreateFileW(Wide(path).c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

bool isFile(HANDLE handle)
{
    BY_HANDLE_FILE_INFORMATION info = {};
    return ::GetFileType(handle) == FILE_TYPE_DISK && ::GetFileInformationByHandle(handle, &info) &&
           (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

} // namespace

void UniqueFd::reset()
{
    if (fd_ >= 0)
        ::_close(fd_);
    fd_ = -1;
}

UniqueFd OpenToReadAnyKind(const std::string& path)
{
    if (path.empty())
        return {};
    return UniqueFd(DescriptorOf(openToRead(path), _O_RDONLY));
}

// Windows opens no link in place of its file: flags (O_NOFOLLOW and the like) have nothing to add.
UniqueFd OpenToReadRegularOnly(const std::string& path, LinkRule)
{
    if (path.empty())
        return {};
    const HANDLE handle = openToRead(path);
    if (handle != INVALID_HANDLE_VALUE && !isFile(handle)) {
        ::CloseHandle(handle);
        return {};
    }
    return UniqueFd(DescriptorOf(handle, _O_RDONLY));
}

UniqueFd OpenToReadNoFolder(const std::string& path)
{
    UniqueFd fd = OpenToReadAnyKind(path);
    if (fd.isOpen() && ::GetFileType(HandleOf(fd.get())) == FILE_TYPE_DISK &&
        !isFile(HandleOf(fd.get())))
        return {};
    return fd;
}

std::optional<std::uint64_t> SizeOf(int fd)
{
    LARGE_INTEGER size = {};
    const HANDLE handle = HandleOf(fd);
    if (::GetFileType(handle) != FILE_TYPE_DISK || !::GetFileSizeEx(handle, &size))
        return std::nullopt;
    return std::uint64_t(size.QuadPart);
}

void ReserveLarge(std::string& text, std::size_t capacity)
{
    text.reserve(capacity); // large pages need a privilege a user seldom has
}

void GiveBackFilePages(const char*, std::size_t) {}

std::optional<FileBytes> ReadWhole(int fd)
{
    std::optional<std::string> bytes = ReadToEnd(fd);
    if (!bytes)
        return std::nullopt;
    return FileBytes(std::move(*bytes));
}

// Nothing is mapped here (ReadWhole reads), so there is nothing to guard.
MappedBytesGuard::MappedBytesGuard(std::string_view /*bytes*/, std::string line, int /*status*/)
    : line_(std::move(line))
{}

MappedBytesGuard::~MappedBytesGuard() = default;

std::optional<std::string> ReadAt(int fd, std::uint64_t offset, std::size_t size)
{
    if (::_lseeki64(fd, static_cast<long long>(offset), SEEK_SET) < 0)
        return std::nullopt;
    return ReadUpTo(fd, size);
}

std::pair<std::string, std::string> SplitPath(const std::string& path)
{
    // "C:name" names a file in drive C's current folder; "C:\" is that drive's root.
    const std::size_t slash = path.find_last_of("/\\");
    if (slash == std::string::npos) {
        if (path.size() >= 2 && path[1] == ':')
            return {path.substr(0, 2), path.substr(2)};
        return {".", path};
    }
    const bool root = slash == 0 || (slash == 2 && path[1] == ':');
    return {path.substr(0, root ? slash + 1 : slash), path.substr(slash + 1)};
}
