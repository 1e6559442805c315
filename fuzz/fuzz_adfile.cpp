// The ad file reader fed any bytes, in both formats: whatever it loads, Save Ad writes back so
// that loading that file gives the same ad; an ad file sets exactly the pieces it ends.
#include "core/ad/AdFile.h"
#include "fuzz/FuzzCheck.h"

#include <algorithm>

namespace {

// Texts no file can produce, since a piece never holds a NUL: a field that still has one was
// left alone.
AdFields untouched()
{
    AdFields fields;
    for (std::size_t i = 0; i < kTextFieldCount; ++i)
        fields.texts[i] = std::string("\0before ", 8) + std::to_string(i);
    fields.colors = {1, 2, 3, 4, 5, 6, 7, 8};
    return fields;
}

bool wasSet(const AdFields& fields, TextField field)
{
    return fields[field].find('\0') == std::string::npos;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const bool adFormat = !bytes.empty() && bytes.front() == kAdFileMarker;

    AdFields loaded;
    const AdFileLoad result = ApplyAdFile(bytes, loaded);
    fuzzCheck(loaded[TextField::cbAdFont] == AdFields()[TextField::cbAdFont],
              "no file carries the ad font");
    fuzzCheck(result == AdFileLoad::Loaded || (!adFormat && size > kLegacyPieceLimit),
              "only a legacy line past the limit is damage");

    // Save what was loaded, load it into a fresh window: the same ad.
    AdFields reloaded;
    fuzzCheck(ApplyAdFile(EncodeAdFile(loaded), reloaded) == AdFileLoad::Loaded,
              "a saved ad file loads");
    fuzzCheck(reloaded == loaded, "saving a loaded ad and loading it again changes nothing");

    if (!adFormat)
        return 0;
    AdFields marked = untouched();
    ApplyAdFile(bytes, marked);
    const auto ended = std::size_t(std::count(bytes.begin(), bytes.end(), '\0'));
    for (std::size_t piece = 0; piece < kColorPiece; ++piece)
        fuzzCheck(wasSet(marked, *kAdFilePieces[piece]) == (piece < ended),
                  "an ad file sets exactly the pieces it ends");
    fuzzCheck(wasSet(marked, TextField::edTemplate) == (ended > 19),
              "the template name is piece 19");
    fuzzCheck(ended > 18 || marked.colors == untouched().colors,
              "colours change only with piece 18");
    fuzzCheck(wasSet(marked, TextField::EdSummary) ==
                  (ended > kSummaryPiece || (ended == kSummaryPiece && bytes.back() == '\0')),
              "the summary is piece 20, and a file that ends with piece 19 has none");

    AdFields twice = marked;
    ApplyAdFile(bytes, twice);
    fuzzCheck(twice == marked, "loading an ad file twice is loading it once");
    return 0;
}
