#pragma once

#include <string>

// Whether no one but the user can put a file into the folder or take its place, as ssh asks of
// ~/.ssh: the folder is the user's and writable by no one else, and every folder above it is the
// user's or the system's and lets no one else move what it holds (writable by no one else, or
// sticky as /tmp is). Another user's link there would have the program write over whatever it
// names; another user's default ad, loaded at start, would name a file of the user's own as its
// template to be copied out. On Windows the folders' access lists are read the same way, the
// system's own accounts and the administrators standing for root.
bool OnlyUserWritesIn(const std::string& folder);
