#include "core/io/OutputFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

UniqueFd RewriteInPlace(const std::string& path, LinkRule links, mode_t newFileMode)
{
    const int noFollow = links == LinkRule::Refuse ? O_NOFOLLOW : 0;
    int opened = -1;
    // Opened without waiting, so that a named pipe or a device holds nothing up before it is
    // looked at: only a regular file is written. A pipe that nobody reads takes 64 KiB of the ad
    // and then holds the window for good.
    do {
        opened =
            ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NONBLOCK | noFollow, newFileMode);
    } while (opened < 0 && errno == EINTR);
    UniqueFd fd(opened);
    struct stat info = {};
    if (!fd.isOpen() || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK) != 0)
        return {};
    while (::flock(fd.get(), LOCK_EX) != 0 && errno == EINTR) {
    }
    [[maybe_unused]] const int emptied = ::ftruncate(fd.get(), 0);
    return fd;
}
