#pragma once

#include "AdFields.h"

#include <string>
#include <string_view>

// The ad file: the marker byte "G", then 20 fields, each its text's bytes and one NUL. The files
// of the predecessor's line format (one value a line) are read too; the first byte tells them
// apart.

inline constexpr char kAdFileMarker = 'G';

// Appends one field as Save Ad writes it: the text up to its first NUL, then one NUL.
void WriteField(std::string& out, std::string_view text);

// Every byte of the ad file for these fields.
std::string EncodeAdFile(const AdFields& fields);

enum class AdFileLoad {
    Loaded,
    // A legacy line reached the piece limit: what came before it is applied, the rest is not.
    Corrupted,
};

// Applies the fields that the bytes of an ad file or a legacy file carry, as Load Ad does.
AdFileLoad ApplyAdFile(std::string_view bytes, AdFields& fields);

// New Ad: empties the texts and puts the sizes back; keeps the template, the font and the colours.
void ClearForNewAd(AdFields& fields);
