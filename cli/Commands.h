#pragma once

#include "cli/CommandLine.h"

// One function per command. Each takes the program's arguments without the command's name and
// returns the exit status.
int RunGenerate(const commandline::Arguments& arguments);
int RunShow(const commandline::Arguments& arguments);
int RunCheck(const commandline::Arguments& arguments);
int RunBatch(const commandline::Arguments& arguments);
