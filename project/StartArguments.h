#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <string>

// What the command line asks of the window's start: bidloom [--help] [--version] [[--] FILE].
struct StartArguments
{
    enum class Action { Run, Help, Version, Usage };

    Action action = Action::Run;
    std::optional<QString> file; // Run: the ad file to load once the window is up
    QString text;                // Help and Version: for standard output; Usage: for standard error
};

// The exit status of a command line that cannot be used; no window is opened.
inline constexpr int kUsageExit = 2;

// The program's arguments as typed, its name first: on Linux each as platform::ArgumentText reads
// its bytes, on Windows the UTF-16 command line, not main's argv in the ANSI code page (which
// loses every character beyond it).
QStringList ProgramArguments(int argc, char* argv[]);

// Reads the arguments, the program's name first (as ProgramArguments gives them).
// Nothing else is looked at: whether the file exists is Load Ad's to say, once the window is up.
StartArguments ParseStartArguments(const QStringList& arguments);

// The full path of the file named, as the file system's bytes: the very bytes of the argument,
// after the current folder's when it is relative. An empty name stays empty.
std::string StartFilePath(const QString& file);

// How a system writes a path: on Windows a backslash separates as a slash does, and a name that
// starts at a drive (Z:\ or Z:/), a share (\\host\share) or the current drive's root (\) is
// absolute.
enum class PathSyntax { Posix, Windows };

// The file's full path with "/" between its parts, cleaned: after folder's when it is relative.
QString FullStartPath(const QString& file, const QString& folder, PathSyntax syntax);
