#pragma once

#include "core/io/FileSystem.h"
#include "core/io/UniqueFd.h"

#include <string>

// A file opened by its path to be read, three ways, by what may stand under the path. Not open
// when nothing can be opened there or what stands there is refused; never for an empty path.
// Each system's in posix/FileStreams.cpp and windows/FileStreams.cpp.

// Whatever stands there: a pipe or a device too, as a script may name one, and a folder.
UniqueFd OpenToReadAnyKind(const std::string& path);

// As OpenToReadAnyKind, but never a folder, which holds no bytes to read.
UniqueFd OpenToReadNoFolder(const std::string& path);

// A regular file only. A named pipe nobody writes to would hold the caller in open() for good,
// and a device such as /dev/zero never ends; so it is opened without waiting and looked at
// before it is read. With LinkRule::Refuse, not through a symbolic link in the path's last name
// (POSIX; Windows follows it, as it always has here).
UniqueFd OpenToReadRegularOnly(const std::string& path, LinkRule links = LinkRule::Follow);
