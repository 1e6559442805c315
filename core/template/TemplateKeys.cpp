#include "core/template/TemplateKeys.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// Three 8-byte words, at a key's start, in its middle and at its end, overlap to cover all of a
// key of 9 to 22 bytes (the header asserts that every key is one), so that one placeholder's
// lookup is a few integer compares rather than a string compare against every key.
constexpr std::size_t kMinKeyLength = kMinTemplateKeyLength;
constexpr std::size_t kMaxKeyLength = kMaxTemplateKeyLength;

struct KeyWords
{
    std::uint64_t head, middle, tail;
    bool operator==(const KeyWords&) const = default;
};

std::uint64_t wordAt(std::string_view text, std::size_t offset)
{
    std::uint64_t word;
    std::memcpy(&word, text.data() + offset, sizeof word);
    return word;
}

KeyWords wordsOf(std::string_view text)
{
    const std::size_t n = text.size();
    return {wordAt(text, 0), wordAt(text, std::min<std::size_t>(8, n - 8)), wordAt(text, n - 8)};
}

struct Candidate
{
    KeyWords words;
    std::size_t index;
};

struct KeysByLength
{
    std::array<std::array<Candidate, kTemplateKeyCount>, kMaxKeyLength + 1> candidates{};
    std::array<std::size_t, kMaxKeyLength + 1> counts{};

    KeysByLength()
    {
        for (std::size_t i = 0; i < kTemplateKeys.size(); ++i) {
            const std::string_view key = kTemplateKeys[i].name;
            const std::size_t n = key.size();
            candidates[n][counts[n]++] = {wordsOf(key), i};
        }
    }
};

} // namespace

std::optional<std::size_t> FindTemplateKey(std::string_view name)
{
    static const KeysByLength keys;
    const std::size_t n = name.size();
    if (n < kMinKeyLength || n > kMaxKeyLength)
        return std::nullopt;
    const KeyWords words = wordsOf(name);
    for (std::size_t c = 0; c < keys.counts[n]; ++c) {
        if (keys.candidates[n][c].words == words)
            return keys.candidates[n][c].index;
    }
    return std::nullopt;
}
