#pragma once

#include <string>
#include <string_view>
#include <windows.h>

// Windows names files in UTF-16; the program's paths are UTF-8.
std::wstring Wide(std::string_view utf8);
std::string Narrow(std::wstring_view wide);

// A path inside a folder, and a path with Windows's separators turned into "/", which Windows
// takes as well and the program's own path handling splits at.
std::wstring WideIn(const std::string& folder, const std::string& name);
std::string Forward(std::string path);

// The descriptor of the C runtime that owns the handle (closing it closes the handle); -1 when
// the handle is none.
int DescriptorOf(HANDLE handle, int flags);
HANDLE HandleOf(int fd);
