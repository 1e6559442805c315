#pragma once

#include "core/io/OutputFile.h"

#include <string>
#include <string_view>

// The program keeps out.htm and the default ad file "Bidloom.bdl" beside itself. Installed where
// its user may not write (a package's folder, a read-only mount), it keeps its user's own copies
// in the user's data folder instead, and reads the user's default ad file first. Paths are the
// file system's bytes, as AddExepath gives them.

// Whether the program's folder is the user's to write in: no one else may write there or take its
// place (FolderWriters::UserAlone, as for the data folder), and this process may create a file
// there: tried, not judged from the permission bits, which root passes and a read-only mount does
// not honour.
bool ProgramFolderWritable();

// Whether someone but the user and the system may write in the program's folder (or take its
// place), so that a file found there, the default ad among them, may be another user's.
bool OthersMayWriteInProgramFolder();

// The file of that name in the user's data folder (UserDataFolder: $XDG_DATA_HOME/bidloom or else
// ~/.local/share/bidloom, %LOCALAPPDATA%\Bidloom on Windows); empty when no such folder is known,
// or when that folder is one another user may write to. Nothing is created.
std::string UserFilePath(std::string_view name);

// Where the program writes its file of that name, and how it opens it there: beside the
// program when its folder is writable, else in the user's data folder, which is created (0700)
// on the way, the file opened there without following a link and created readable by the user
// alone. A user folder that cannot be created is still named, so the file's own open fails as it
// would beside the program; one that another user may write to, or whose place another user may
// take, is not: the path is then empty.
struct WritableFile
{
    std::string path;
    LinkRule links = LinkRule::Follow;
    mode_t mode = 0666; // of a new file, less the umask
};
WritableFile WritableFileOf(std::string_view name);

// The path of WritableFileOf.
std::string WritableFilePath(std::string_view name);

// Where Save Ad writes the file chosen: the chosen path, but the user's default ad file when the
// chosen one is the default ad file beside a program whose folder is not writable.
std::string SaveAdFilePath(const std::string& chosen);

// Where the file dialogs open before a file has been chosen: the platform's choice (empty) where
// the program's folder is writable; else the user's documents folder, or the home folder where
// there is none, since the program's own folder takes no file. The file system's bytes.
std::string DialogStartFolder();

// The default ad file's name.
inline constexpr std::string_view kDefaultAdFileName = "Bidloom.bdl";
