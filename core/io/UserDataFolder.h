#pragma once

#include <string>

// The folder of the user's own copies of the program's files, for a program whose folder takes
// none: $XDG_DATA_HOME/bidloom or else ~/.local/share/bidloom (a relative XDG_DATA_HOME is
// ignored, as the base directory rules say), %LOCALAPPDATA%\Bidloom on Windows. Empty when no
// such folder is known: the files must never land in the current folder. Nothing is made.
std::string UserDataFolder();

// The folder of the user's shared texts, which the window's page "Texts" keeps and every command
// reads unless told another: $XDG_DATA_HOME/bidloom/texts or else ~/.local/share/bidloom/texts,
// %APPDATA%\Bidloom\texts on Windows (roaming, as a seller's own writing is). Empty when no such
// folder is known. Nothing is made.
std::string UserSharedTextsFolder();

// Makes each missing folder of the path readable by the user alone: 0700, as the base directory
// rules ask of the data folder; on Windows the access of the per-user folder they are made in,
// which is the user's alone. Whether they are there shows when a file is opened in them.
void MakePrivateFolders(const std::string& path);
