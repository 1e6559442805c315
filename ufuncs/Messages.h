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
inline constexpr std::string_view kExeNameTooLong = "AddExepath:Exename exceeds buf len";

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

} // namespace messages
