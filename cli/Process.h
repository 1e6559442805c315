#pragma once

#include "cli/CommandLine.h"

// What differs between the systems at the program's edge.

// Readies standard input and output for bytes (no line-break translation) and returns the
// program's arguments as UTF-8.
commandline::Arguments StartProcess(int argc, char* argv[]);

// Whether output to standard output was lost: a write failed, or closing it did with bytes still
// to write. Standard output closed from the start is no failure while nothing was written.
bool CloseStandardOutput();

// The folder of the user's shared texts when --texts names none: $XDG_DATA_HOME/bidloom/texts
// (~/.local/share/bidloom/texts) on Linux, %APPDATA%\Bidloom\texts on Windows; empty when the
// environment names no such place.
std::string DefaultSharedTextsFolder();
