#pragma once

#include <string>
#include <string_view>

namespace platform {

// Opens a file, an http: or https: address or a mailto: link with the desktop's default handler.
// The target is handed over as one URL, never through a command line, and nothing is waited for
// or reported.
void ShellOpen(std::string_view target);

// Opens the file at that path (the file system's bytes) with the desktop's default handler;
// nothing for an empty path.
void ShellOpenFile(const std::string& path);

} // namespace platform
