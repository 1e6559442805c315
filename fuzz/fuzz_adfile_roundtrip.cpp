// Save Ad then Load Ad for any ad the window can hold (texts without NUL): every field comes
// back equal, and the ad font, which the file does not carry, keeps the loading window's value.
#include "core/ad/AdFile.h"
#include "fuzz/FuzzCheck.h"

#include <algorithm>
#include <fuzzer/FuzzedDataProvider.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    AdFields saved;
    for (Color& color : saved.colors)
        color = input.ConsumeIntegral<std::uint32_t>();
    for (std::string& text : saved.texts) {
        text = input.ConsumeRandomLengthString(4096);
        std::replace(text.begin(), text.end(), '\0', '\x01');
    }
    const std::string file = EncodeAdFile(saved);

    AdFields loaded;
    for (std::string& text : loaded.texts)
        text = "older";
    loaded.colors.fill(0x00ABCDEF);
    const std::string fontBefore = loaded[TextField::cbAdFont];
    fuzzCheck(ApplyAdFile(file, loaded) == AdFileLoad::Loaded, "a saved ad file loads");
    fuzzCheck(loaded[TextField::cbAdFont] == fontBefore, "the ad font is not in the file");
    loaded[TextField::cbAdFont] = saved[TextField::cbAdFont];
    fuzzCheck(loaded == saved, "every field comes back equal");

    std::size_t textBytes = 0;
    for (const std::string& text : saved.texts)
        textBytes += text.size();
    textBytes -= saved[TextField::cbAdFont].size();
    // The marker, 19 texts and the colours (8 numbers of 1 to 11 characters, each with a blank),
    // each of the 20 with its NUL; and a summary, when there is one, as a 21st piece with its own.
    constexpr std::size_t kShortestColors = 16;
    constexpr std::size_t kLongestColors = 96;
    const std::size_t nuls = saved[TextField::EdSummary].empty() ? 20 : 21;
    fuzzCheck(file.size() >= 1 + textBytes + kShortestColors + nuls &&
                  file.size() <= 1 + textBytes + kLongestColors + nuls,
              "the file holds the marker, the texts, the colours and a NUL after each, nothing "
              "else");
    return 0;
}
