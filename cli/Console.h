#pragma once

#include "core/Messages.h"

#include <string>
#include <string_view>

// The command line speaks UTF-8; the program's own texts and paths are Windows-1252 bytes. These
// join the two.
namespace console {

// A message on standard error, one line.
void error(std::string_view text);
void error(const Message& message);
// Lines on standard output, as they are.
void out(std::string_view text);

// A Windows-1252 text as the terminal shows it.
std::string shown(std::string_view text);

// A path given on the command line as the program's bytes, and a path of the program's bytes
// (an ad file's template) as the file system's.
std::string pathBytes(std::string_view path);
std::string pathOf(std::string_view bytes);

} // namespace console
