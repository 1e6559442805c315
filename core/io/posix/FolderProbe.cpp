#include "core/io/FolderProbe.h"

#include "core/io/UniqueFd.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

bool CanCreateFileIn(const std::string& folder)
{
    // An unnamed file, which has no name to leave behind.
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        return true;
    }
    // File systems without unnamed files answer so; a named one is tried there, and removed at
    // once.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
        return false;
    std::string probe = folder + "/.bidloom-XXXXXX";
    const UniqueFd named(::mkostemp(probe.data(), O_CLOEXEC));
    if (!named.isOpen())
        return false;
    ::unlink(probe.c_str());
    return true;
}
