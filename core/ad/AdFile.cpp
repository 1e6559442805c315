#include "core/ad/AdFile.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace {

using TF = TextField;

// The lines of a legacy file; lines 0 and 8 are dropped, and every line past the table is
// appended to the description.
constexpr std::array<std::optional<TextField>, 10> kLegacyLines = {
    std::nullopt, TF::EdItemTitle,   TF::EdItemSubTitle, TF::EdImage1, TF::EdImage2,
    TF::EDEmail,  TF::EdAuctionLink, TF::EdHomePage,     std::nullopt, TF::EdBckgndImage,
};

std::string EncodeColorField(const std::array<Color, kColorFieldCount>& colors)
{
    std::string text;
    for (const Color color : colors) {
        text += std::to_string(std::int32_t(color.stored()));
        text += ' ';
    }
    return text;
}

// The next number is read from the next blank on, so every number must be followed by one; a
// colour that gets no number keeps its value.
void DecodeColorField(const std::string& piece, std::array<Color, kColorFieldCount>& colors)
{
    std::size_t at = 0;
    for (Color& color : colors) {
        if (at >= piece.size())
            return;
        if (const auto value = ReadColorNumber(std::string_view(piece).substr(at)))
            color = Color(*value);
        at = piece.find(' ', at + 1);
    }
}

void ApplyAdFilePiece(std::size_t counter, const std::string& piece, AdFields& fields)
{
    if (counter == kColorPiece)
        DecodeColorField(piece, fields.colors);
    else if (counter < kAdFilePieces.size())
        fields[*kAdFilePieces[counter]] = piece;
    else if (counter == kSummaryPiece)
        fields[TF::EdSummary] = piece;
}

void ApplyLegacyLine(std::size_t counter, const std::string& piece, AdFields& fields)
{
    if (counter >= kLegacyLines.size())
        fields[TF::EdDescription] += piece;
    else if (kLegacyLines[counter])
        fields[*kLegacyLines[counter]] = piece;
}

} // namespace

std::optional<std::uint32_t> ReadColorNumber(std::string_view text)
{
    std::size_t at = text.find_first_not_of(" \t\n\v\f\r");
    if (at == std::string_view::npos)
        return std::nullopt;
    const bool negative = text[at] == '-';
    if (text[at] == '-' || text[at] == '+')
        ++at;
    std::uint32_t value = 0;
    const std::size_t digits = at;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at)
        value = value * 10U + std::uint32_t(text[at] - '0');
    if (at == digits)
        return std::nullopt;
    return negative ? 0U - value : value;
}

void WriteField(std::string& out, std::string_view text)
{
    out += text.substr(0, text.find('\0'));
    out += '\0';
}

std::string EncodeAdFile(const AdFields& fields)
{
    std::string out(1, kAdFileMarker);
    for (const std::optional<TextField>& field : kAdFilePieces)
        WriteField(out, field ? fields[*field] : EncodeColorField(fields.colors));
    if (!fields[TF::EdSummary].empty())
        WriteField(out, fields[TF::EdSummary]);
    return out;
}

AdFileLoad ApplyAdFile(std::string_view bytes, AdFields& fields)
{
    if (bytes.empty())
        return AdFileLoad::Loaded;
    const bool legacy = bytes.front() != kAdFileMarker;
    if (!legacy)
        bytes.remove_prefix(1);

    // One counter for both kinds of piece end: a NUL in a legacy file is applied as the ad file
    // field of that number.
    std::size_t counter = 0;
    std::string piece;
    for (const char c : bytes) {
        if (c == '\0') {
            ApplyAdFilePiece(counter++, piece, fields);
            piece.clear();
        } else if (legacy && c == '\r') {
            ApplyLegacyLine(counter++, piece, fields);
            piece.clear();
        } else if (legacy && c == '\n') {
            continue;
        } else if (legacy && piece.size() == kLegacyPieceLimit) {
            return AdFileLoad::Corrupted;
        } else {
            piece += c;
        }
    }
    // A file that ends with its 20th field holds an ad without a summary; one cut short within
    // the summary leaves it, as any field cut short.
    if (!legacy && counter == kSummaryPiece && piece.empty())
        fields[TF::EdSummary].clear();
    return AdFileLoad::Loaded;
}

bool IsPicture(std::string_view bytes)
{
    const auto at = [bytes](std::size_t offset, std::string_view signature) {
        return bytes.size() >= offset + signature.size() &&
               bytes.substr(offset, signature.size()) == signature;
    };
    return at(0, "\x89PNG\r\n\x1A\n") || at(0, "\xFF\xD8\xFF") || at(0, "GIF87a") ||
           at(0, "GIF89a") || (at(0, "BM") && at(6, std::string_view("\0\0\0\0", 4))) ||
           (at(0, "RIFF") && at(8, "WEBP")) || at(0, std::string_view("II*\0", 4)) ||
           at(0, std::string_view("MM\0*", 4)) || at(4, "ftypavif") || at(4, "ftypheic");
}

bool IsOtherProgramsFile(std::string_view bytes)
{
    // A zip's local file header, or an empty zip's end record; a program's "MZ" header.
    return IsPicture(bytes) || bytes.starts_with("PK\x03\x04") || bytes.starts_with("PK\x05\x06") ||
           bytes.starts_with("MZ");
}

void ClearForNewAd(AdFields& fields)
{
    // New Ad resets the texts that the ad file stores before the colours, in that order, each
    // to its initial text: empty, or the size the window starts with; and empties the summary.
    for (std::size_t i = 0; i < kColorPiece; ++i) {
        const TextField field = *kAdFilePieces[i];
        fields[field] = kTextFields[std::size_t(field)].initial;
    }
    fields[TF::EdSummary].clear();
}

std::optional<Message> AdFileLoadMessage(AdFileLoad status, std::string_view name)
{
    switch (status) {
    case AdFileLoad::Loaded:
        break;
    case AdFileLoad::Corrupted:
        return messages::kAdFileCorrupted;
    case AdFileLoad::Unreadable:
        return messages::unableToOpen(name);
    case AdFileLoad::TooLarge:
        return messages::tooLargeForAdFile(name);
    case AdFileLoad::OtherProgramsFile:
        return messages::otherProgramsFile(name);
    }
    return std::nullopt;
}
