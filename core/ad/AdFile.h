#pragma once

#include "core/Messages.h"
#include "core/ad/AdFields.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The ad file: the marker byte "G", then 20 fields, each its text's bytes and one NUL, and the
// summary as a 21st when the ad has one. The files of the predecessor's line format (one value a
// line) are read too; the first byte tells them apart.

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

// The summary follows the 20 fields, and only when it is not empty: an ad without one is saved
// byte for byte as before, and a reader that knows 20 fields drops the 21st and loads the rest
// unchanged. A file that ends after its 20th field has no summary.
inline constexpr std::size_t kSummaryPiece = kAdFilePieces.size();

// A line of a legacy file holds at most this many characters; a longer one means the file is
// damaged. The pieces of an ad file have no limit.
inline constexpr std::size_t kLegacyPieceLimit = 49999;

// Appends one field as Save Ad writes it: the text up to its first NUL, then one NUL.
void WriteField(std::string& out, std::string_view text);

// A colour number as atol reads it (white space skipped, an optional sign, the digits that
// follow), kept as its low 32 bits: the value of all its digits modulo 2^32, then its sign. One
// rule whatever the size of the system's long, so that a number beyond 32 bits (no Save Ad writes
// one) reads the same everywhere, and as a 64-bit long read it before. Nothing when there is no
// digit. The ad file's colours are read so, and the web page's kept colours.
std::optional<std::uint32_t> ReadColorNumber(std::string_view text);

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
    // The file is a picture, an archive or a program (IsOtherProgramsFile): nothing is applied.
    // Only ReadAdFile says so.
    OtherProgramsFile,
};

// A picture's first bytes, by the signature of each kind a seller keeps beside an ad: PNG, JPEG,
// GIF, BMP (its reserved bytes zero), WebP, TIFF, AVIF and HEIC. Read as an ad file, a GIF would
// pass for one (its "G"), the others for a legacy file of junk.
bool IsPicture(std::string_view bytes);

// Another program's file that Load Ad would take for a legacy file of junk: a picture, a zip
// archive (as a download of the program, or an office document, is), a Windows program.
bool IsOtherProgramsFile(std::string_view bytes);

// Applies the fields that the bytes of an ad file or a legacy file carry, as Load Ad does.
AdFileLoad ApplyAdFile(std::string_view bytes, AdFields& fields);

// What Load Ad tells the user when it ends so; nothing when the file was loaded. name is the
// file as the message shows it.
std::optional<Message> AdFileLoadMessage(AdFileLoad status, std::string_view name);

// New Ad: empties the texts and puts the sizes back; keeps the template, the font and the colours.
void ClearForNewAd(AdFields& fields);

// An ad file holds no more bytes than this: eight times the 500,000 characters of the largest
// marketplace's description. Laying out a text this long takes the window about a second; one
// of a few hundred megabytes crashed Qt's text layout.
inline constexpr std::size_t kAdFileSizeLimit = 4'000'000;
