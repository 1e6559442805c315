#include "core/io/OutputFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

UniqueFd RewriteInPlace(const std::string& path, LinkRule links, mode_t newFileMode)
{
    const int noFollow = links == LinkRule::Refuse ? O_NOFOLLOW : 0;
    int opened = -1;
    do {
        opened = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | noFollow, newFileMode);
    } while (opened < 0 && errno == EINTR);
    UniqueFd fd(opened);
    if (fd.isOpen()) {
        while (::flock(fd.get(), LOCK_EX) != 0 && errno == EINTR) {
        }
        [[maybe_unused]] const int emptied = ::ftruncate(fd.get(), 0);
    }
    return fd;
}
