#pragma once

#include <string>

// Paths and folders of the file system. Paths are the file system's bytes (UTF-8 on Windows).

enum class PathKind { Missing, Regular, Folder, Other };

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
