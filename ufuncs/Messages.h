#pragma once

#include <string>
#include <string_view>

// The texts of the program's messages, shared by the window and the command line.
namespace messages {

inline constexpr std::string_view kOops = "Oops!";
inline constexpr std::string_view kError = "Error!";
inline constexpr std::string_view kWarning = "Warning!";
inline constexpr std::string_view kNotice = "Notice";

inline constexpr std::string_view kFieldNameTooLong = "Generate:Exceeded field buf size";
inline constexpr std::string_view kUnableToCreateOut = "Unable to create 'out.htm'";
inline constexpr std::string_view kUnableToWriteOut = "Unable to write 'out.htm'";
inline constexpr std::string_view kClipboardNotSet = "Unable to put the ad on the clipboard";

inline std::string quoted(std::string_view prefix, std::string_view path)
{
    std::string text(prefix);
    text += '"';
    text += path;
    text += '"';
    return text;
}

inline std::string unableToFind(std::string_view path)
{
    return quoted("Unable to find ", path);
}

inline std::string unableToRead(std::string_view path)
{
    return quoted("Unable to read ", path);
}

inline std::string unableToCreate(std::string_view path)
{
    return quoted("Unable to create ", path);
}

inline std::string unableToWrite(std::string_view path)
{
    return quoted("Unable to write ", path);
}

// Outputs that would destroy what the user did not name.
inline std::string isSymbolicLink(std::string_view path)
{
    return quoted("", path) + " is a symbolic link; no ad is written through one";
}

inline std::string isNoRegularFile(std::string_view path)
{
    return quoted("", path) + " is no regular file";
}

// what: "the template", "the ad file", "the CSV file"
inline std::string isAnInput(std::string_view path, std::string_view what)
{
    return quoted("", path) + " is " + std::string(what) + "; no ad is written over it";
}

} // namespace messages
