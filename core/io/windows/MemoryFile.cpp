#include "core/io/MemoryFile.h"

// Windows opens no memory by a path that another program could read as a file; the one caller,
// the clipboard's keeper, is not needed there, where the clipboard outlives the program.
std::optional<MemoryFile> MemoryFile::Holding(std::string_view /*bytes*/)
{
    return std::nullopt;
}
