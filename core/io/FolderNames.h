#pragma once

#include <string>
#include <vector>

// The names of what a folder holds, "." and ".." left out, as the file system's bytes (UTF-8 on
// Windows), in the order the system gives them; none when the folder cannot be read. An empty
// path is the current folder.
std::vector<std::string> NamesInFolder(const std::string& folder);
