#pragma once

#include <string>

// Who may put a file into a folder or take its place, as ssh asks of ~/.ssh. Another user's link
// there would have the program write over whatever it names; another user's default ad, loaded
// at start, would name a file of the user's own as its template, to be copied out.
enum class FolderWriters {
    // The folder is the user's and writable by no one else, and every folder above it is the
    // user's or the system's and lets no one else move what it holds (writable by no one else,
    // or sticky as /tmp is).
    UserAlone,
    // The same, but the folder itself is the system's (root's; on Windows the system's own
    // accounts' or the administrators'): an installed program's.
    UserOrSystem,
    // Anyone else, or the folder cannot be looked at.
    Others,
};

// On Windows the folders' access lists are read to the same end.
FolderWriters WhoMayWriteIn(const std::string& folder);
