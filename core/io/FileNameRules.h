#pragma once

#include <string>
#include <string_view>

// Whether a name that came from outside (a CSV cell) is one file inside a folder, whichever
// system the program runs on: a CSV written for one system is read the same on every other.
enum class FileNameFault {
    None,
    // Empty, "." or "..", or holding a separator of either system ("/", "\") or a ":" (a drive
    // on Windows, "C:x", or a stream of another file, "a.htm:x").
    OutsideTheFolder,
    // A name Windows keeps for a device whatever its extension (CON, nul.htm, Com1.txt): a file
    // so named is never written there, the device is.
    DeviceName,
};
FileNameFault FaultOfFileName(std::string_view name);

// Whether a Windows path leads off this computer's drives: to another machine (\\host\share\t.tem,
// //host/share/t.tem, \\?\UNC\host\share\t.tem) or to a device (\\.\pipe\x, \??\..., and
// \\?\ before anything but a drive: \\?\C:\... is a long path on a drive). Opening a path on
// another machine makes Windows contact it with the user's sign-in.
bool IsOffThisComputer(std::string_view path);

// A name as a folder that ignores case compares it: ASCII letters folded to lower case, every
// other byte as it is (the program's own names are ASCII).
std::string AsciiLowerCase(std::string_view name);
