#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Paths and folders of the file system. Paths are the file system's bytes (UTF-8 on Windows).

enum class PathKind { Missing, Regular, Folder, Other };

// Whether a symbolic link in a path's last name is followed.
enum class LinkRule { Follow, Refuse };

// A path cut before its last name: the folder ("." for none, "/" for the root) and the name.
std::pair<std::string, std::string> SplitPath(const std::string& path);

// What a path leads to, links followed.
PathKind KindOf(const std::string& path);
// Nothing stands under the path, not even a link.
bool NothingAt(const std::string& path);

// The path without links, "." or ".." (an absolute path); empty when there is no such file.
std::string CanonicalPath(const std::string& path);

// The folder the program was started in (the program's own: ExecutableFolder, TemplateFile.h).
std::string CurrentFolder();

// Makes the folder and every folder above it that is missing; true when it is there afterwards.
bool MakeFolders(const std::string& path);

// Gives the file at from the name to, in one step that a kill cannot cut in two; false, and
// nothing changed, when anything stands under to already or the file cannot be renamed.
bool RenameWithoutReplacing(const std::string& from, const std::string& to);

// Removes the file (a link itself, not what it leads to); false when it could not.
bool RemoveFile(const std::string& path);

// One entry of a folder, as the folder itself holds it: a link is a link, not what it leads to.
struct FolderEntry
{
    std::string name;                  // the file system's bytes
    PathKind kind = PathKind::Missing; // of what stands there; Other for a link
    bool link = false;
};

// Hands each entry of a folder but "." and ".." to each, in no set order, one at a time (a
// folder of a hundred thousand ads is never held whole); false when it cannot be read.
bool ForEachInFolder(const std::string& path, const std::function<void(FolderEntry&)>& each);
