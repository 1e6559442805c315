#pragma once

#include "ufuncs/AdFields.h"
#include "ufuncs/Messages.h"

#include <QString>

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// The ad file: the marker byte "G", then 20 fields, each its text's bytes and one NUL. The files
// of the predecessor's line format (one value a line) are read too; the first byte tells them
// apart.

inline constexpr char kAdFileMarker = 'G';

// The fields of an ad file in their order; the colours stand at kColorPiece.
inline constexpr std::size_t kColorPiece = 18;
inline constexpr std::array<std::optional<TextField>, 20> kAdFilePieces = {
    TextField::EdItemTitle,
    TextField::EdItemSubTitle,
    TextField::EdImage1,
    TextField::EdImage2,
    TextField::EDEmail,
    TextField::EdAuctionLink,
    TextField::EdHomePage,
    TextField::EdBckgndImage,
    TextField::cbTitleSize,
    TextField::cbSubTitleSize,
    TextField::EdDescription,
    TextField::cbDescriptionSize,
    TextField::cbHomePageFontSize,
    TextField::EdAuctionID,
    TextField::cbAuctionIDFontSize,
    TextField::EDName,
    TextField::cbNameFontSize,
    TextField::cbEmailFontSize,
    std::nullopt, // the colours
    TextField::edTemplate,
};

// A line of a legacy file holds at most this many characters; a longer one means the file is
// damaged. The pieces of an ad file have no limit.
inline constexpr std::size_t kLegacyPieceLimit = 49999;

// Appends one field as Save Ad writes it: the text up to its first NUL, then one NUL.
void WriteField(std::string& out, std::string_view text);

// Every byte of the ad file for these fields.
std::string EncodeAdFile(const AdFields& fields);

enum class AdFileLoad {
    Loaded,
    // A legacy line reached the piece limit: what came before it is applied, the rest is not.
    Corrupted,
    // The file could not be opened or read: nothing is applied. Only ReadAdFile says so.
    Unreadable,
    // The file holds more than kAdFileSizeLimit bytes: nothing is applied. Only ReadAdFile
    // says so.
    TooLarge,
};

// Applies the fields that the bytes of an ad file or a legacy file carry, as Load Ad does.
AdFileLoad ApplyAdFile(std::string_view bytes, AdFields& fields);

// New Ad: empties the texts and puts the sizes back; keeps the template, the font and the colours.
void ClearForNewAd(AdFields& fields);

// An ad file holds no more bytes than this: eight times the 500,000 characters of the largest
// marketplace's description. Laying out a text this long takes the window about a second; one
// of a few hundred megabytes crashed Qt's text layout.
inline constexpr std::size_t kAdFileSizeLimit = 4'000'000;

struct AdFileBytes
{
    enum class Status { Read, CannotOpen, TooLarge };
    Status status = Status::CannotOpen;
    std::string bytes;
};

// The whole file; nothing when it cannot be opened or read, or holds more than the limit (a
// device or a pipe is read no further than that).
AdFileBytes ReadAdFileBytes(const QString& path);

// Replaces the file with these bytes once every one of them is written, or leaves it exactly as
// it was and returns false. An existing file without any write permission bit, or one that is
// not a regular file, is never replaced.
bool WriteAdFileBytes(const QString& path, std::string_view bytes);

// Which files ReadAdFile reads. The window waits for the whole file, so it takes regular files
// only: a named pipe would hang it in open(), a device such as /dev/zero would never end. A
// script may hand bidloom-cli a pipe.
enum class AdFileKinds { RegularOnly, Any };

struct AdFileRead
{
    AdFileLoad status = AdFileLoad::Loaded;
    std::optional<Message> message; // what the user is told; none when loaded
};

// Load Ad: applies the file to the fields and says what the user is to be told. name is the
// path as the messages show it.
AdFileRead ReadAdFile(const QString& path, std::string_view name, AdFields& fields,
                      AdFileKinds kinds);

// Save Ad: nothing when the file holds the ad, else what the user is told.
std::optional<Message> SaveAdFile(const QString& path, std::string_view name,
                                  const AdFields& fields);
