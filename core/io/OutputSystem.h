#pragma once

#include "core/io/OutputFile.h"
#include "core/io/UniqueFd.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>

// Within core/io: the few calls of the system that the output policy (OutputPolicy.cpp) is made
// of, each done by posix/OutputFile.cpp and by windows/OutputFile.cpp. A name is one in an open
// OutputFolder, and none of these follows a link that stands under it.
namespace os {

// A separator of a path's names.
bool isSeparator(char c);

std::uint64_t currentProcess();
// The process has ended, as this machine sees it. A number that no process can have is not
// taken for one that ended.
bool processIsGone(std::uint64_t process);

enum class Made { Created, Exists, Failed };
struct NewFile
{
    UniqueFd fd;
    Made made = Made::Failed;
};
// Named: a file of the user's, made as a shell's redirection makes one. Temporary: hidden, and
// where the system can, removed by it should the run end before the file is placed (Windows
// marks it for deletion until then).
enum class FileUse { Named, Temporary };
// Creates the file under the name, refusing anything that stands there.
NewFile createExclusive(const OutputFolder& folder, const std::string& name, FileUse use);
// Whether a run killed while writing can leave its temporary files behind: POSIX, on a file
// system without anonymous files. Windows removes them with the process (FileUse::Temporary).
bool killedRunsLeaveTemporaries();
// A file in the folder with no name, where the file system has such files; not open otherwise.
UniqueFd createAnonymous(const OutputFolder& folder);

enum class Rename { Done, Exists, Unsupported, Failed };
// Gives an anonymous file a name, refusing one that is taken.
Rename linkAnonymous(int fd, const OutputFolder& folder, const std::string& name);
// Whether a temporary file is renamed through its open descriptor (Windows), and so closed after
// its rename; otherwise it is closed before it, so that a write the file system reports only at
// the close fails before the file has a name.
bool renamesOpenFiles();
// Renames the temporary file, open as fd, from one name to another in the folder: with replace,
// over a file that stands there; without it, never over anything (Unsupported where the file
// system has no such rename and no links: FAT through FUSE).
Rename renameTemporary(const OutputFolder& folder, int fd, const std::string& from,
                       const std::string& to, bool replace);
// Gives the file under the name the permission bits mode, where the file system keeps them.
void keepMode(const OutputFolder& folder, const std::string& name, mode_t mode);
void removeFile(const OutputFolder& folder, const std::string& name);
// The file's bytes are on the disk.
bool syncFile(int fd);
// The open file's number; nothing when the system does not tell it.
std::optional<FileId> idOf(int fd);

// Locks the open file or folder as a live run's, for as long as fd is open, waiting for one
// that holds it; where the system keeps no locks (or keeps a file by its open handle, as
// Windows does), nothing.
void lock(int fd);
// Takes the lock of a leftover without waiting; false when a live run holds it or none can be
// taken.
bool tryLock(int fd);
// The name in the folder still leads to the open file or folder fd.
bool leadsTo(const OutputFolder& folder, const std::string& name, int fd);

// What may be taken for a run's leftover: a regular file, or a folder itself; never a link, a
// junction or anything else that leads elsewhere.
enum class Leftover { File, Folder };
struct Opened
{
    UniqueFd fd;
    bool missing = false; // nothing stands under the name
};
// Opens what stands under the name as a leftover of another run, without following a link;
// neither open nor missing when something else stands there, or when a live run holds it so
// that it cannot be opened.
Opened openLeftover(const OutputFolder& folder, const std::string& name, Leftover kind);
// Removes the folder's own files (a link in it as a link, never what it leads to; a folder in it
// stays), then the folder; folder is what openLeftover opened, closed here.
bool removeFolder(const OutputFolder& parent, const std::string& name, UniqueFd folder);

// Hands each name in the folder but "." and ".." to each, until it returns false.
void forEachName(const OutputFolder& folder, const std::function<bool(const std::string&)>& each);

// Hidden: mode 0700 (a hidden attribute on Windows); Shown: as mkdir makes a folder.
enum class FolderUse { Hidden, Shown };
Made makeFolder(const OutputFolder& parent, const std::string& name, FolderUse use);
// Removes the folder under the name if it is empty.
void removeEmptyFolder(const OutputFolder& parent, const std::string& name);
// Shows a hidden folder as one that mkdir made; false when it could not be shown.
bool showFolder(const OutputFolder& folder);
// Whether a run's hidden folder has a lock file beside it: POSIX, where a shared file system
// (NFS) keeps the locks of files but not of folders. Windows keeps a folder by its handle.
bool locksFoldersByFile();
// Opens the lock file, made when missing; never through a link.
UniqueFd openLockFile(const OutputFolder& parent, const std::string& name);
// Renames the folder, whose own descriptor is held (closed first where the system moves no
// folder that is open), never over anything (Unsupported where the file system has no such
// rename: FAT through FUSE).
Rename renameFolder(const OutputFolder& parent, const std::string& from, const std::string& to,
                    UniqueFd& held);
// Moves a file to the same name in another folder.
bool moveFile(const OutputFolder& from, const std::string& name, const OutputFolder& to);
// The folder's own entry and the names in it are on the disk.
bool syncFolder(const OutputFolder& folder);

// A handle for syncing the folder's file system while others write there; not open where the
// system cannot sync a file system as a whole without a privilege the program lacks.
UniqueFd openFileSystem(const OutputFolder& folder);
bool syncFileSystem(int fd);

} // namespace os
