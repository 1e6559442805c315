// The template engine against a plain byte-by-byte reading of the template language, and against
// itself fed in arbitrary chunks through an arbitrarily small output buffer, streamed and
// compiled.
#include "core/template/TemplateExpander.h"
#include "fuzz/FuzzCheck.h"

#include <algorithm>
#include <fuzzer/FuzzedDataProvider.h>
#include <optional>
#include <random>

namespace {

// Each key gets one of these, two bits of the input apiece; one holds a placeholder to show that
// values are never scanned, one a NUL.
constexpr std::string_view kValueChoices[] = {"", "v", "{ITEM.TITLE.TEXT}", {"a\0b", 3}};

// The shared texts every expansion gets: one that holds a brace, one empty; any other name is
// missing.
SharedTextMap sharedTexts()
{
    SharedTextMap texts;
    texts.set("a", "T{ITEM.TITLE.TEXT}");
    texts.set("e", "");
    return texts;
}

// The text of a name, as the reference reads the language: nothing when there is none.
std::optional<std::string_view> referenceText(std::string_view name)
{
    if (name == "a")
        return "T{ITEM.TITLE.TEXT}";
    if (name == "e")
        return "";
    return std::nullopt;
}

bool referenceTextName(std::string_view name)
{
    if (name.empty() || name.size() > 64)
        return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '-' || c == '_';
    });
}

struct Reference
{
    std::string out;
    std::size_t tooLong = 0;
    bool textMissing = false; // a text the output needed was not there
};

// The language as a two-state machine over single bytes, written for clarity, not speed.
Reference expandByBytes(const ValueList& values, std::string_view templ)
{
    Reference ref;
    bool inPlaceholder = false;
    bool outputOn = true;
    bool reported = false;
    std::string name;
    for (const char byte : templ) {
        if (!inPlaceholder) {
            if (byte == '{') {
                inPlaceholder = true;
                name.clear();
                reported = false;
            } else if (outputOn) {
                ref.out += byte;
            }
            continue;
        }
        if (byte != '}') {
            if (name.size() < kFieldNameLimit) {
                name += byte;
            } else if (!reported) {
                reported = true;
                ++ref.tooLong;
            }
            continue;
        }
        inPlaceholder = false;
        const std::string_view whole(name.c_str()); // a NUL ends the name
        if (whole == "ENDIF")
            outputOn = true;
        const bool condition = whole.substr(0, 3) == "IF ";
        const std::string_view lookup = condition ? whole.substr(3) : whole;
        if (lookup.substr(0, 5) == "TEXT " && referenceTextName(lookup.substr(5))) {
            const auto text = referenceText(lookup.substr(5));
            if (condition && (!text || text->empty()))
                outputOn = false;
            else if (!condition && outputOn && text)
                ref.out += *text;
            else if (!condition && outputOn)
                ref.textMissing = true;
            continue;
        }
        for (std::size_t i = 0; i < kTemplateKeys.size(); ++i) {
            if (kTemplateKeys[i].name != lookup)
                continue;
            if (condition && values[i].empty())
                outputOn = false;
            else if (!condition && outputOn)
                ref.out += values[i];
            break;
        }
    }
    return ref;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The choices come from the last 13 bytes of the input, the template is the rest: a seed is
    // a template with 13 bytes appended.
    FuzzedDataProvider input(data, size);
    const auto valueBits = input.ConsumeIntegral<std::uint64_t>();
    const auto chunkSeed = input.ConsumeIntegral<std::uint32_t>();
    const auto bufferSize = input.ConsumeIntegralInRange<std::size_t>(1, 64);
    const std::string templ = input.ConsumeRemainingBytesAsString();

    ValueList values;
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = kValueChoices[(valueBits >> (2 * i)) & 3];
    const Reference expected = expandByBytes(values, templ);
    SharedTextMap texts = sharedTexts();
    const ExpandStatus expectedStatus =
        expected.textMissing ? ExpandStatus::TextMissing : ExpandStatus::Ok;

    // Whole, through the function Generate uses.
    StringSink whole;
    {
        StringSource in(templ);
        std::size_t tooLong = 0;
        const auto status = ExpandTemplate(
            values, in, whole, [&] { ++tooLong; }, &texts);
        fuzzCheck(status == expectedStatus, "expansion into memory succeeds, or lacks a text");
        fuzzCheck(tooLong == expected.tooLong, "one report for each over-long field name");
    }
    fuzzCheck(whole.bytes() == expected.out, "ExpandTemplate matches the byte reading");

    // In random chunks, through a tiny output buffer.
    StringSink chunked;
    {
        OutputBuffer buffer(chunked, bufferSize);
        std::size_t tooLong = 0;
        TemplateScanner scanner(
            values, buffer, [&] { ++tooLong; }, &texts);
        std::minstd_rand chunks(chunkSeed);
        for (std::string_view rest = templ; !rest.empty();) {
            const std::size_t n = std::min<std::size_t>(rest.size(), 1 + chunks() % 97);
            scanner.feed(rest.substr(0, n));
            rest.remove_prefix(n);
        }
        fuzzCheck(buffer.flush(), "the buffer writes into memory");
        fuzzCheck(tooLong == expected.tooLong, "chunks do not change the reports");
        fuzzCheck(scanner.textProblem().has_value() == expected.textMissing,
                  "a missing text is told when the output needs it");
    }
    fuzzCheck(chunked.bytes() == whole.bytes(), "chunk boundaries do not change the result");

    // Compiled from other random chunks, expanded twice through the same tiny buffer: the second
    // time must not see anything of the first.
    CompiledTemplate compiled;
    std::minstd_rand chunks(chunkSeed ^ 0x9E3779B9U);
    for (std::string_view rest = templ; !rest.empty();) {
        const std::size_t n = std::min<std::size_t>(rest.size(), 1 + chunks() % 61);
        compiled.feed(rest.substr(0, n));
        rest.remove_prefix(n);
    }
    compiled.finish();
    std::string expanded;
    OutputBuffer buffer(
        [&expanded](std::string_view bytes) {
            expanded.append(bytes);
            return true;
        },
        bufferSize);
    for (int pass = 0; pass < 2; ++pass) {
        expanded.clear();
        buffer.reset();
        std::size_t tooLong = 0;
        const auto problem = compiled.expand(
            values, buffer, [&] { ++tooLong; }, &texts);
        fuzzCheck(problem.has_value() == expected.textMissing,
                  "the compiled form tells the missing text");
        fuzzCheck(buffer.flush(), "the buffer writes into memory");
        fuzzCheck(tooLong == expected.tooLong, "the compiled form repeats the reports");
        fuzzCheck(expanded == expected.out, "the compiled form matches the byte reading");
    }
    return 0;
}
