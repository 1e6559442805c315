#pragma once

#include "core/Messages.h"

#include <QString>

#include <string>
#include <string_view>

// The command line speaks the terminal's encoding; the program's own texts and paths are
// Windows-1252 bytes. These join the two.
namespace console {

// A message on standard error, one line.
void error(std::string_view text);
void error(const Message& message);
// Lines on standard output, as they are.
void out(std::string_view text);

// A Windows-1252 text as the terminal shows it.
std::string shown(std::string_view text);

// A path given on the command line as the program's bytes, and back.
std::string pathBytes(const QString& path);
QString pathOf(std::string_view bytes);

} // namespace console
