#pragma once

#include <optional>
#include <string>
#include <string_view>

// The one rule by which an ad's template path finds a template in the program's own folder, for
// the window, the command line, the shop run and the web page alike: an ad that names
// "templates/classic.tem" finds the template beside the program, wherever it was started and
// whichever system wrote the ad. A path that names a file as it stands (absolute, or from the
// current folder) is that file; the web page, which has neither, goes by this rule alone, its
// program folder being its shipped templates.
//
// The part of the program's folder that the path names: its parts split at "/" and at "\" (an
// ad file written on Windows names "templates\classic.tem"), empty and "." parts dropped, ".."
// taking back the part before it (or, where there is none, kept: a step out of the folder),
// joined by "/". Nothing for an empty or absolute path (a leading separator, or a drive such as
// "C:"), nor for one of no part.
std::optional<std::string> ProgramFolderPart(std::string_view templatePath);
