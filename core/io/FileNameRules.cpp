#include "core/io/FileNameRules.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace {

bool equalsFolded(std::string_view text, std::string_view upper)
{
    return text.size() == upper.size() &&
           std::equal(text.begin(), text.end(), upper.begin(), [](char a, char b) {
               return std::toupper(static_cast<unsigned char>(a)) == b;
           });
}

// Windows takes the part before the first dot, less the blanks that end it, as the device.
bool isDeviceName(std::string_view name)
{
    std::string_view stem = name.substr(0, name.find('.'));
    while (!stem.empty() && stem.back() == ' ')
        stem.remove_suffix(1);
    constexpr std::array<std::string_view, 4> kDevices = {"CON", "PRN", "AUX", "NUL"};
    if (std::any_of(kDevices.begin(), kDevices.end(),
                    [stem](std::string_view device) { return equalsFolded(stem, device); }))
        return true;
    return stem.size() == 4 &&
           (equalsFolded(stem.substr(0, 3), "COM") || equalsFolded(stem.substr(0, 3), "LPT")) &&
           stem[3] >= '1' && stem[3] <= '9';
}

} // namespace

bool IsOffThisComputer(std::string_view path)
{
    const auto separator = [](char c) { return c == '/' || c == '\\'; };
    if (path.starts_with("\\??\\"))
        return true; // the system's own name space
    if (path.size() < 2 || !separator(path[0]) || !separator(path[1]))
        return false;
    // Two separators begin a machine's name, or "?" or "." and a separator a device's.
    if (path.size() >= 4 && (path[2] == '?' || path[2] == '.') && separator(path[3])) {
        const std::string_view rest = path.substr(4);
        const bool drive = path[2] == '?' && rest.size() >= 3 &&
                           std::isalpha(static_cast<unsigned char>(rest[0])) && rest[1] == ':' &&
                           separator(rest[2]);
        return !drive;
    }
    return true;
}

FileNameFault FaultOfFileName(std::string_view name)
{
    if (name.empty() || name == "." || name == ".." ||
        name.find_first_of("/\\:") != std::string_view::npos)
        return FileNameFault::OutsideTheFolder;
    if (isDeviceName(name))
        return FileNameFault::DeviceName;
    return FileNameFault::None;
}

std::string AsciiLowerCase(std::string_view name)
{
    std::string lower(name);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return lower;
}
