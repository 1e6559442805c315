#pragma once

#include "core/io/UniqueFd.h"

#include <optional>
#include <string>
#include <string_view>

// Bytes in memory of their own, under no name in any folder, that a program started by this one
// opens by a path while this lives: no pipe that could fill and keep this program from ending,
// and no file left behind.
class MemoryFile
{
public:
    // Nothing where the system has no such memory (Windows) or the bytes found no room.
    static std::optional<MemoryFile> Holding(std::string_view bytes);

    // The path another program opens to read the bytes from their start.
    const std::string& path() const { return path_; }

private:
    MemoryFile(UniqueFd fd, std::string path) : fd_(std::move(fd)), path_(std::move(path)) {}

    UniqueFd fd_;
    std::string path_;
};
