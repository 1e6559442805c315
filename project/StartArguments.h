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

// Reads the arguments, the program's name first (each as platform::ArgumentText reads it).
// Nothing else is looked at: whether the file exists is Load Ad's to say, once the window is up.
StartArguments ParseStartArguments(const QStringList& arguments);

// The full path of the file named, as the file system's bytes: the very bytes of the argument,
// after the current folder's when it is relative. An empty name stays empty.
std::string StartFilePath(const QString& file);
