#pragma once

#include <QCommandLineParser>
#include <QStringList>

// What every command does with its own arguments.
namespace commandline {

inline constexpr int kSuccess = 0;
inline constexpr int kFailure = 1; // the work failed, or a check found problems
inline constexpr int kUsage = 2;

// Parses the arguments of one command (the program name first, the command's name left out):
// --help prints the command's help and ends the program with 0; unknown options or a wrong
// number of positional arguments are reported and end it with 2.
void parse(QCommandLineParser& parser, const QStringList& arguments, qsizetype positionals);

// Reports a bad use of the command line and ends the program with 2.
[[noreturn]] void usageError(const QString& text);

} // namespace commandline
