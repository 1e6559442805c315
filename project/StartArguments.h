#pragma once

#include <QString>
#include <QStringList>

#include <optional>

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

// Reads the arguments, the program's name first. Nothing else is looked at: whether the file
// exists is Load Ad's to say, once the window is up.
StartArguments ParseStartArguments(const QStringList& arguments);
