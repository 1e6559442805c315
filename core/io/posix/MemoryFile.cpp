#include "core/io/MemoryFile.h"

#include "core/io/FileStreams.h"

#include <sys/mman.h>
#include <unistd.h>

std::optional<MemoryFile> MemoryFile::Holding(std::string_view bytes)
{
    UniqueFd fd(::memfd_create("bidloom", MFD_CLOEXEC));
    if (!fd.isOpen() || !WriteAll(fd.get(), bytes))
        return std::nullopt;
    // Opened through /proc, the memory is opened afresh, from its start; /proc/self would be the
    // other program's own.
    std::string opened = "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(fd.get());
    return MemoryFile(std::move(fd), std::move(opened));
}
