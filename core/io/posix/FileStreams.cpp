#include "core/io/FileSystem.h"
#include "core/io/MappedBytes.h"
#include "core/io/OpenToRead.h"
#include "core/io/ReadBytes.h"
#include "core/io/UniqueFd.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

void UniqueFd::reset()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

UniqueFd OpenToReadAnyKind(const std::string& path)
{
    if (path.empty())
        return {};
    int fd = -1;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return UniqueFd(fd);
}

UniqueFd OpenToReadRegularOnly(const std::string& path, LinkRule links)
{
    if (path.empty())
        return {};
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC |
                                         (links == LinkRule::Refuse ? O_NOFOLLOW : 0)));
    struct stat info = {};
    if (!fd.isOpen() || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        ::fcntl(fd.get(), F_SETFL, 0) != 0)
        return {};
    return fd;
}

UniqueFd OpenToReadNoFolder(const std::string& path)
{
    UniqueFd fd = OpenToReadAnyKind(path);
    struct stat info = {};
    if (fd.isOpen() && (::fstat(fd.get(), &info) != 0 || S_ISDIR(info.st_mode)))
        return {};
    return fd;
}

std::optional<std::uint64_t> SizeOf(int fd)
{
    struct stat info = {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return std::uint64_t(info.st_size);
}

void ReserveLarge(std::string& text, std::size_t capacity)
{
    text.reserve(capacity);
    // Transparent huge pages are often given only to memory that asks for them (madvise). Only
    // whole large pages inside the buffer can be; a smaller buffer gains nothing.
    constexpr std::uintptr_t kLargePage = std::uintptr_t{2} << 20;
    const auto begin =
        (reinterpret_cast<std::uintptr_t>(text.data()) + kLargePage - 1) & ~(kLargePage - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(text.data()) + capacity) & ~(kLargePage - 1);
    if (end > begin)
        // Advice only: where it is not taken, the buffer works as well in small pages.
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

void GiveBackFilePages(const char* at, std::size_t size)
{
    const auto page = std::uintptr_t(::sysconf(_SC_PAGESIZE));
    const auto begin = (reinterpret_cast<std::uintptr_t>(at) + page - 1) & ~(page - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(at) + size) & ~(page - 1);
    if (end > begin)
        // Pages of a file mapped for reading only: the file keeps what they hold.
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
}

std::optional<FileBytes> ReadWhole(int fd)
{
    const std::optional<std::uint64_t> size = SizeOf(fd);
    // A file of the kernel's says it is empty, or may not map: those are read. The pages are
    // mapped as the readers first touch them, several at a time, on their own threads: mapping
    // them all at once held up the start of every reading (16 MiB took 2 to 3 ms).
    if (size && *size > 0) {
        void* mapped = ::mmap(nullptr, std::size_t(*size), PROT_READ, MAP_PRIVATE, fd, 0);
        if (mapped != MAP_FAILED)
            return FileBytes(
                std::shared_ptr<const char>(static_cast<const char*>(mapped),
                                            [length = std::size_t(*size)](const char* at) {
                                                ::munmap(const_cast<char*>(at), length);
                                            }),
                std::size_t(*size));
    }
    std::optional<std::string> bytes = ReadToEnd(fd);
    if (!bytes)
        return std::nullopt;
    return FileBytes(std::move(*bytes));
}

namespace {

// What the signal handler reads: set before it is installed, cleared after it is taken away.
struct GuardedBytes
{
    const char* begin = nullptr;
    const char* end = nullptr;
    const char* line = nullptr;
    std::size_t lineSize = 0;
    int status = 0;
    struct sigaction previous = {};
};
GuardedBytes guarded;
// Threads that read the bytes meet their loss at once: one tells it, the others wait for the end.
std::atomic_flag told;

void onBusError(int signal, siginfo_t* info, void* /*context*/)
{
    const char* at = static_cast<const char*>(info->si_addr);
    if (info->si_code > 0 && at >= guarded.begin && at < guarded.end) {
        if (told.test_and_set()) {
            for (;;)
                ::pause();
        }
        for (std::size_t written = 0; written < guarded.lineSize;) {
            const ssize_t now =
                ::write(STDERR_FILENO, guarded.line + written, guarded.lineSize - written);
            if (now <= 0 && errno != EINTR)
                break;
            written += now > 0 ? std::size_t(now) : 0;
        }
        ::_exit(guarded.status);
    }
    // Not the guarded bytes: the fault ends the process as it would have.
    ::sigaction(signal, &guarded.previous, nullptr);
    ::raise(signal);
}

} // namespace

MappedBytesGuard::MappedBytesGuard(std::string_view bytes, std::string line, int status)
    : line_(std::move(line))
{
    guarded.begin = bytes.data();
    guarded.end = bytes.data() + bytes.size();
    guarded.line = line_.data();
    guarded.lineSize = line_.size();
    guarded.status = status;
    struct sigaction action = {};
    action.sa_sigaction = onBusError;
    action.sa_flags = SA_SIGINFO;
    ::sigemptyset(&action.sa_mask);
    ::sigaction(SIGBUS, &action, &guarded.previous);
}

MappedBytesGuard::~MappedBytesGuard()
{
    ::sigaction(SIGBUS, &guarded.previous, nullptr);
    guarded = GuardedBytes();
}

std::optional<std::string> ReadAt(int fd, std::uint64_t offset, std::size_t size)
{
    if (::lseek(fd, off_t(offset), SEEK_SET) < 0)
        return std::nullopt;
    return ReadUpTo(fd, size);
}

std::pair<std::string, std::string> SplitPath(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return {".", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}
