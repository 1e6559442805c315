#pragma once

#include <string>

class TPagesDlg;

// Fills the window's fields from an ad file or a legacy file (told apart by the first byte).
// A file that cannot be read changes nothing and shows nothing.
void LoadAdFile(TPagesDlg& form, const std::string& path);
