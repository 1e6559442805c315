#pragma once

#include "core/Messages.h"

#include <QString>

#include <string>
#include <string_view>

// The command line speaks the terminal's encoding; the program's own texts are Windows-1252
// bytes. These join the two. A path reaches the file system as the bytes it was given in
// (platform::FileSystemName of the argument).
namespace console {

// A message on standard error, one line.
void error(std::string_view text);
void error(const Message& message);
// Lines on standard output, as they are.
void out(std::string_view text);

// A Windows-1252 text as the terminal shows it.
std::string shown(std::string_view text);

// A path given on the command line as the messages name it (Windows-1252 text).
std::string pathBytes(const QString& path);

} // namespace console
