#pragma once

#include "core/io/AdFileIo.h"

#include <string>

class TPagesDlg;

// Fills the window's fields from an ad file or a legacy file (told apart by the first byte; the
// path is the file system's bytes) and shows what the user is to be told of a damaged one. False,
// with nothing changed and nothing shown, when the file cannot be opened or read or is too large:
// the start-up load passes over a missing default ad file, or one that would keep the window from
// appearing, so.
bool LoadAdFile(TPagesDlg& form, const std::string& path,
                AdFileKinds kinds = AdFileKinds::RegularOnly);

// Loads the file as Load Ad does once the user has picked it: a file that cannot be opened or
// read, or is too large, is reported too.
void LoadAdFileOrReport(TPagesDlg& form, const std::string& path);

// Opens a file named on the command line as Load Ad answered Yes opens it: the file's texts over
// the look of the default ad loaded at start (its template, colours and font), whose texts New
// Ad clears. A file that cannot be opened is reported as Load Ad reports it, and the window
// keeps what it shows.
void OpenAdFile(TPagesDlg& form, const std::string& path);
