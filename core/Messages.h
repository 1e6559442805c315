#pragma once

#include <cstddef>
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

// A template file that is a program or a picture: the NUL byte at offset at (from 0) tells it.
inline Message holdsNoText(std::string_view path, std::size_t at)
{
    return {quoted(path) + " holds a NUL byte at offset " + std::to_string(at) +
                ", as a picture or a program does and no text: it is no template",
            kError};
}

// A template that another program cut short while bidloom-cli check read it.
inline Message cutShortWhileChecked(std::string_view path)
{
    return {quoted(path) + " was cut short while it was being checked", kError};
}

inline Message tooLargeForAdFile(std::string_view path)
{
    return {quoted(path) + " is too large for an ad file", kError};
}

// The web page's Load Ad of a picture, which the ad file's reader would take for a legacy file.
inline Message pictureNotAnAdFile(std::string_view path)
{
    return {quoted(path) + " is a picture, not an ad file: nothing is loaded", kError};
}

// Load Ad of a picture, an archive or a program, in the window and the command line.
inline Message otherProgramsFile(std::string_view path)
{
    return {quoted(path) + " is another program's file, not an ad file: nothing is loaded", kError};
}

// A shared text that an ad names: none of that name, or a file of one that cannot be used.
inline Message noSharedText(std::string_view name)
{
    return {"No shared text is named " + quoted(name), kError};
}

inline Message sharedTextNotUtf8(std::string_view path)
{
    return {quoted(path) + " holds NUL or bytes that are no UTF-8: it is no shared text", kError};
}

inline Message tooLargeForSharedText(std::string_view path)
{
    return {quoted(path) + " is too large for a shared text", kError};
}

// A file in a folder of shared texts that is none: told once, and left alone.
inline Message noSharedTextFile(std::string_view path)
{
    return {quoted(path) + " is no shared text (a shared text is NAME.htm, NAME of letters, "
                           "digits, - and _): left alone",
            kWarning};
}

// Two files whose names differ only in case, which a Windows folder or a FAT stick holds as one.
inline Message sharedTextsDifferInCase(std::string_view path, std::string_view other)
{
    return {quoted(path) + " and " + quoted(other) +
                " differ only in case, which some systems take for one file: neither is used",
            kError};
}

// The window's page "Texts", which keeps the shared texts: what it refuses, and what it asks.
inline Message noSharedTextName(std::string_view name)
{
    return {quoted(name) + " is no name for a shared text: 1 to 64 letters A-Z and a-z, digits, "
                           "- and _. Nothing is saved",
            kError};
}

inline Message sharedTextNameTaken(std::string_view name, std::string_view other)
{
    if (name == other)
        return {"There is a shared text " + quoted(name) + " already. Nothing is saved", kError};
    return {quoted(name) + " differs from the shared text " + quoted(other) +
                " only in case, which some systems take for one file. Nothing is saved",
            kError};
}

inline Message sharedTextHoldsNul(std::string_view name)
{
    return {"The shared text " + quoted(name) +
                " holds a NUL character, as a picture or a program does and no text. Nothing "
                "is saved",
            kError};
}

inline Message sharedTextTooLarge(std::string_view name, std::size_t limit)
{
    return {"The shared text " + quoted(name) + " is larger than the " + std::to_string(limit) +
                " bytes a shared text may hold. Nothing is saved",
            kError};
}

// A text on the page that its file cannot give: its file stays as it is.
inline Message sharedTextNotShown(const Message& why)
{
    return {why.text + ". The file is left as it is; the page shows nothing of it", why.caption};
}

inline constexpr UnableTo unableToRemove{"remove"};

inline Message unableToRename(std::string_view path, std::string_view to)
{
    return {"Unable to rename " + quoted(path) + " to " + quoted(to), kError};
}

inline Message removeSharedTextQuestion(std::string_view name)
{
    return {"Remove the shared text " + quoted(name) + "? Every ad that names it loses it.",
            kWarning};
}

// Generate Ad of a template that names a shared text the page "Texts" does not hold.
inline Message missingSharedTextInWindow(std::string_view name, std::string_view folder)
{
    return {"The template names the shared text " + quoted(name) + " ({TEXT " + std::string(name) +
                "}), but there is none of that name in " + quoted(folder) +
                ". Add it on the page \"Texts\", or take it out of the template.",
            kError};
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

// Under the summary field: how long the summary is, as the ad takes it, against the phone's
// limit; an empty one is made of the description.
inline std::string summaryCount(std::size_t characters, std::size_t limit)
{
    if (characters == 0)
        return "Empty: made from the first lines of the description";
    std::string text = std::to_string(characters) + " of " + std::to_string(limit) + " characters";
    if (characters > limit)
        text += ": a phone shows no more than " + std::to_string(limit);
    return text;
}

// What bidloom-cli says of its command line, after "bidloom-cli: " and before its hint at
// --help.
namespace usage {

inline constexpr std::string_view kNoCommand = "no command given";
inline constexpr std::string_view kMissingArgument = "missing argument";
inline constexpr std::string_view kBatchNeedsTemplateAndFolder =
    "batch needs -t TEMPLATE and -o DIR";
inline std::string unknownCommand(std::string_view command)
{
    return "unknown command \"" + std::string(command) + '"';
}
inline std::string unexpectedArgument(std::string_view argument)
{
    return "unexpected argument \"" + std::string(argument) + '"';
}
// The option parser's own words, as Qt's parser said them.
inline std::string unknownOption(std::string_view option)
{
    return "Unknown option '" + std::string(option) + "'.";
}
inline std::string unknownOptions(std::string_view options)
{
    return "Unknown options: " + std::string(options);
}
inline std::string missingValue(std::string_view option)
{
    return "Missing value after '" + std::string(option) + "'.";
}
inline std::string unexpectedValue(std::string_view option)
{
    return "Unexpected value after '" + std::string(option) + "'.";
}

} // namespace usage

// What bidloom-cli batch reports of a folder of ad files (a shop): of an ad, after its path and
// ": "; of the run, whole lines.
namespace shop {

inline constexpr std::string_view kNoAdFile = "no ad file (.bdl or .lwk) nor hidden: left alone";
inline constexpr std::string_view kLink = "a symbolic link: left out, as no ad is read through one";
inline constexpr std::string_view kNoBdl = "not an ad file: a .bdl file begins with \"G\"";
inline constexpr std::string_view kNoLwk =
    "not an ad file: a .lwk file holds lines of text, no NUL or other control bytes";
inline constexpr std::string_view kNoTemplate =
    "names no template (a line file never does): give one with -t TEMPLATE";
inline constexpr std::string_view kNoAuctionId = "no auction ID: left out of the revise file";
inline constexpr std::string_view kNoAdWritten = "no ad written";
inline std::string sameOutput(std::string_view output, std::string_view other)
{
    return "would write " + quoted(output) + ", as " + quoted(other) +
           " does (names that differ only in case are one file on some systems): left out";
}
inline std::string sameAuctionId(std::string_view id, std::string_view other)
{
    return "the auction ID " + quoted(id) + " of " + quoted(other) +
           ": left out of the revise file";
}
inline std::string overRevisionLimit(std::size_t characters, std::size_t limit)
{
    return "a description of " + std::to_string(characters) + " characters, over the " +
           std::to_string(limit) + " the marketplace takes: left out of the revise file, never cut";
}
inline std::string outputIsInput(std::string_view path, std::string_view what)
{
    return quoted(path) + " is " + std::string(what) + "; nothing is written over it";
}
inline std::string changed(std::string_view output, bool isNew)
{
    return std::string(isNew ? "new: " : "changed: ") + std::string(output);
}
inline std::string revised(std::string_view path, std::size_t ads)
{
    return quoted(path) + ": " + std::to_string(ads) + (ads == 1 ? " ad" : " ads") + " to revise";
}
inline std::string summary(std::size_t ads, std::size_t changed, std::size_t unchanged,
                           std::size_t failed)
{
    return std::to_string(ads) + (ads == 1 ? " ad: " : " ads: ") + std::to_string(changed) +
           " changed, " + std::to_string(unchanged) + " unchanged, " + std::to_string(failed) +
           " failed";
}
inline constexpr std::string_view kNothingChanged = "nothing changed: no file written";

} // namespace shop

// What bidloom-cli batch reports: of a row, the reason after "CSV:LINE: "; of the run, whole
// lines.
namespace batch {

inline constexpr std::string_view kNoAdWritten = "no ad written";
inline constexpr std::string_view kFileNameHoldsNul = "FILE: a file name holds no NUL character";
inline constexpr std::string_view kQuotedCellNeverClosed = "a quoted cell is never closed";
inline constexpr std::string_view kMisplacedQuote =
    "a misplaced quotation mark: a quoted cell ends with one directly before a comma or a line "
    "break, and one inside it is doubled";
inline std::string cellNotUtf8(std::size_t cell)
{
    return "cell " + std::to_string(cell) + " is not UTF-8 text";
}
inline std::string noTemplateKeyNamed(std::string_view name)
{
    return "no template key is named \"" + std::string(name) + '"';
}
inline std::string columnNamedTwice(std::string_view name)
{
    return "the column \"" + std::string(name) + "\" is named twice";
}
inline std::string cellCount(std::size_t cells, std::size_t columns)
{
    return std::to_string(cells) + " cells, but the header has " + std::to_string(columns);
}
inline std::string noColour(std::string_view column, std::string_view text)
{
    return std::string(column) + ": \"" + std::string(text) +
           "\" is no colour; write six hex digits RRGGBB";
}
inline std::string noFileNameWithin(std::string_view name)
{
    return "FILE: \"" + std::string(name) + "\" is no file name within the folder";
}
inline std::string deviceFileName(std::string_view name)
{
    return "FILE: \"" + std::string(name) + "\" is the name of a device on Windows";
}
inline std::string writtenAlready(std::string_view name, std::size_t line)
{
    return quoted(name) + " is written already, for line " + std::to_string(line);
}
inline std::string noHeaderRow(std::string_view csv)
{
    return std::string(csv) + ": no header row";
}
inline std::string leftoverRemoved(std::string_view folder)
{
    return "removed " + quoted(folder) + ", which a run that ended before its time left behind";
}
inline std::string progress(std::size_t line, std::size_t written)
{
    return "line " + std::to_string(line) + ": " + std::to_string(written) + " ads written";
}
inline std::string speed(long long adsPerSecond)
{
    return std::to_string(adsPerSecond) + " ads a second";
}
inline std::string summary(std::size_t written, std::size_t rejected)
{
    return std::to_string(written) + " ads written, " + std::to_string(rejected) + " rows rejected";
}

} // namespace batch

// bidloom-cli's report of a command that ran out of memory.
inline constexpr std::string_view kOutOfMemory = "Out of memory";

// bidloom-clipboard's one complaint, on its standard error.
inline constexpr std::string_view kKeeperCannotRead = "bidloom-clipboard: cannot read the text";

} // namespace messages
