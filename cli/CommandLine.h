#pragma once

#include <QCommandLineParser>
#include <QStringList>

#include <optional>

// What every command does with its own arguments. Nothing here ends the program: each command
// hands its exit status back to main.
namespace commandline {

inline constexpr int kSuccess = 0;
inline constexpr int kFailure = 1; // the work failed, or a check found problems
inline constexpr int kUsage = 2;

// Parses the arguments of one command (the program name first, the command's name left out).
// Returns the exit status when the command is done already: --help prints the command's help
// (0); unknown options or a wrong number of positional arguments are reported (2).
std::optional<int> parse(QCommandLineParser& parser, const QStringList& arguments,
                         qsizetype positionals);

// Reports a bad use of the command line; returns kUsage.
int usageError(const QString& text);

// Prints "NAME VERSION" as --version asks; returns kSuccess.
int showVersion();

} // namespace commandline
