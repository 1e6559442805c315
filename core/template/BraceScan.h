#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Where the template language's braces are, found a block of a chunk at a time (SSE2 where the
// compiler has it, word loads elsewhere), and the short compares of names the tokenizer makes.
namespace detail {

template <typename Word>
inline Word load(const char* bytes)
{
    Word word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

// Finds the braces of a chunk, from where the last one was found on.
class BraceScan
{
public:
    explicit BraceScan(std::string_view chunk) : end_(chunk.data() + chunk.size())
    {
#if defined(__SSE2__)
        load(chunk.data());
#endif
    }

    // The first '{' (Brace '{') or '}' at or after from, or the chunk's end when none follows.
    template <char Brace>
    const char* next(const char* from);

private:
#if defined(__SSE2__)
    // Where the machine compares sixteen bytes at once (every x86-64), both braces of 64 bytes
    // are found in one pass into two masks: a dense template has several in every 64 bytes, and
    // each is then found by a shift and a bit count. A block without the brace looked for hands
    // the rest of the chunk to the library's search, so that long literal runs go as fast as
    // memchr takes them. (bench/expand_memory over the dense template of bench/expand_vs_cat.py,
    // 64 MiB: 0.86 of the time of the search below; the same masks made of eight-byte words took
    // 1.28 times as long as it.)
    static constexpr std::size_t kBlock = 64;

    template <char Brace>
    std::uint64_t mask() const
    {
        return Brace == '{' ? open_ : close_;
    }

    // The block that begins at at: bit i of each mask for byte i, none past the chunk's end.
    void load(const char* at)
    {
        block_ = at;
        if (std::size_t(end_ - at) >= kBlock) {
            find(at);
        } else {
            char tail[kBlock] = {};
            std::copy(at, end_, tail);
            find(tail);
        }
    }

    void find(const char* bytes)
    {
        const __m128i open = _mm_set1_epi8('{');
        const __m128i close = _mm_set1_epi8('}');
        open_ = 0;
        close_ = 0;
        for (std::size_t offset = 0; offset < kBlock; offset += 16) {
            __m128i part;
            std::memcpy(&part, bytes + offset, sizeof part);
            open_ |= std::uint64_t(std::uint16_t(_mm_movemask_epi8(_mm_cmpeq_epi8(part, open))))
                     << offset;
            close_ |= std::uint64_t(std::uint16_t(_mm_movemask_epi8(_mm_cmpeq_epi8(part, close))))
                      << offset;
        }
    }

    const char* block_ = nullptr;
    std::uint64_t open_ = 0;
    std::uint64_t close_ = 0;
#endif
    const char* end_;
};

#if defined(__SSE2__)
template <char Brace>
inline const char* BraceScan::next(const char* from)
{
    static_assert(Brace == '{' || Brace == '}');
    if (std::size_t(from - block_) >= kBlock)
        load(from);
    const std::uint64_t here = mask<Brace>() >> std::size_t(from - block_);
    if (here != 0)
        return from + std::countr_zero(here);
    if (std::size_t(end_ - block_) <= kBlock)
        return end_;
    const char* const following = block_ + kBlock;
    load(following);
    if (const std::uint64_t there = mask<Brace>(); there != 0)
        return following + std::countr_zero(there);
    if (std::size_t(end_ - following) <= kBlock)
        return end_;
    const char* const rest = following + kBlock;
    const void* found = std::memchr(rest, Brace, std::size_t(end_ - rest));
    return found != nullptr ? static_cast<const char*>(found) : end_;
}
#else
// Elsewhere, the library's search after a look at the first sixteen bytes in two word loads: in
// a dense template most runs between braces are that short, and memchr's call costs more than
// they do.
template <char Brace>
inline const char* BraceScan::next(const char* from)
{
    static_assert(Brace == '{' || Brace == '}');
    const std::size_t size = std::size_t(end_ - from);
    std::size_t offset = 0;
    if constexpr (std::endian::native == std::endian::little) {
        constexpr std::uint64_t ones = 0x0101010101010101;
        constexpr std::uint64_t pattern = ones * std::uint8_t(Brace);
        for (; offset < 16 && offset + 8 <= size; offset += 8) {
            // The lowest byte that is the brace sets the lowest high bit; a borrow only sets
            // bits above it.
            const std::uint64_t x = detail::load<std::uint64_t>(from + offset) ^ pattern;
            const std::uint64_t found = (x - ones) & ~x & (ones << 7);
            if (found != 0)
                return from + offset + std::size_t(std::countr_zero(found)) / 8;
        }
    }
    const void* found = std::memchr(from + offset, Brace, size - offset);
    return found != nullptr ? static_cast<const char*>(found) : end_;
}
#endif

// Whether the first size bytes (1 to 32) of a and b are the same, in a few word compares that
// overlap rather than a call of memcmp: a dense template compares a name at every placeholder.
inline bool sameShortBytes(const char* a, const char* b, std::size_t size)
{
    if (size < 4) {
        for (std::size_t i = 0; i < size; ++i) {
            if (a[i] != b[i])
                return false;
        }
        return true;
    }
    if (size < 8)
        return load<std::uint32_t>(a) == load<std::uint32_t>(b) &&
               load<std::uint32_t>(a + size - 4) == load<std::uint32_t>(b + size - 4);
    bool same = load<std::uint64_t>(a) == load<std::uint64_t>(b) &&
                load<std::uint64_t>(a + size - 8) == load<std::uint64_t>(b + size - 8);
    for (std::size_t offset = 8; same && offset + 8 < size; offset += 8)
        same = load<std::uint64_t>(a + offset) == load<std::uint64_t>(b + offset);
    return same;
}

} // namespace detail
