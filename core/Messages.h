#pragma once

#include <string>
#include <string_view>

// Every message the window or bidloom-cli gives its user, in one table. The core returns them;
// the window shows them in a box, bidloom-cli prints their text on standard error.
namespace messages {

// The captions.
inline constexpr std::string_view kOops = "Oops!";   // internal limits, a damaged ad file
inline constexpr std::string_view kError = "Error!"; // a file that cannot be used
inline constexpr std::string_view kWarning = "Warning!";
inline constexpr std::string_view kNotice = "Notice";

} // namespace messages

// One message as its user meets it: its text under its caption.
struct Message
{
    std::string text;
    std::string_view caption;

    bool operator==(const Message&) const = default;
};

// A message whose text never changes, with its caption.
struct FixedMessage
{
    std::string_view text;
    std::string_view caption;

    operator Message() const { return {std::string(text), caption}; } // NOLINT: a message as well
};

namespace messages {

inline constexpr FixedMessage kFieldNameTooLong{"Generate:Exceeded field buf size", kOops};
inline constexpr FixedMessage kClipboardNotSet{"Unable to put the ad on the clipboard", kError};
inline constexpr FixedMessage kAdFileCorrupted{"Save file is corrupted. Can't continue to load.",
                                               kOops};
inline constexpr FixedMessage kClearFieldsQuestion{
    "You are about to clear all the text fields.  Are you sure you want to proceed?", kWarning};

// The exception box's text for a fault that carries none.
inline constexpr std::string_view kUnknownException = "Unknown exception";

// How to paste the ad, shown once it is on the clipboard.
inline constexpr FixedMessage kPasteNotice{
    "Your auction ad has been copied to your Windows clipboard!\n"
    "\n"
    "To place your ad:\n"
    "\n"
    "1.  Open your browser to the auction page where you add your New Item\n"
    "2.  Click your mouse in the blank item description box.\n"
    "3.  Click your \"right\" mouse button and select \"Paste\".\n"
    "    This will paste your HTML ad into the description box.",
    kNotice};

// A path as the messages name it: in double quotes.
inline std::string quoted(std::string_view path)
{
    std::string text(1, '"');
    text += path;
    text += '"';
    return text;
}

// What the program could not do with a file: "Unable to find "path"", and so on.
struct UnableTo
{
    std::string_view verb;

    Message operator()(std::string_view path) const
    {
        std::string text("Unable to ");
        text.append(verb).append(1, ' ').append(quoted(path));
        return {text, kError};
    }
};

inline constexpr UnableTo unableToFind{"find"};
inline constexpr UnableTo unableToRead{"read"};
inline constexpr UnableTo unableToOpen{"open"};
inline constexpr UnableTo unableToSave{"save"};
inline constexpr UnableTo unableToCreate{"create"};
inline constexpr UnableTo unableToWrite{"write"};

// A template file that is a program or a picture.
inline Message holdsNoText(std::string_view path)
{
    return {quoted(path) + " holds NUL or other bytes that no text holds: it is no template",
            kError};
}

inline Message tooLargeForAdFile(std::string_view path)
{
    return {quoted(path) + " is too large for an ad file", kError};
}

// The window names its own output in its own words.
inline constexpr FixedMessage kUnableToCreateOut{"Unable to create 'out.htm'", kError};
inline constexpr FixedMessage kUnableToWriteOut{"Unable to write 'out.htm'", kError};

// Outputs that would destroy what the user did not name.
inline Message isSymbolicLink(std::string_view path)
{
    return {quoted(path) + " is a symbolic link; no ad is written through one", kError};
}

inline Message isNoRegularFile(std::string_view path)
{
    return {quoted(path) + " is no regular file", kError};
}

// what: "the template", "the ad file", "the CSV file"
inline Message isAnInput(std::string_view path, std::string_view what)
{
    return {quoted(path) + " is " + std::string(what) + "; no ad is written over it", kError};
}

} // namespace messages
