#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// A colour as the window holds it and the ad file stores it: 0x00BBGGRR, red in the low byte.
// A number read from an ad file is kept whole, high byte and all; the ad and the screen use the
// low 24 bits only, so a set high byte (a system colour of the original, a negative number) is
// not resolved but read by its low bytes.
class Color
{
public:
    constexpr Color() = default;
    // The stored number.
    constexpr Color(std::uint32_t stored) : stored_(stored) {}

    static constexpr Color fromRgb(int red, int green, int blue)
    {
        return Color(std::uint32_t(red & 0xFF) | std::uint32_t(green & 0xFF) << 8 |
                     std::uint32_t(blue & 0xFF) << 16);
    }
    // Exactly six hex digits RRGGBB, of either case, as the ad shows a colour; nothing else (no
    // sign, blank or "0x").
    static std::optional<Color> fromHex(std::string_view rrggbb);

    constexpr std::uint32_t stored() const { return stored_; }
    constexpr int red() const { return int(stored_ & 0xFF); }
    constexpr int green() const { return int(stored_ >> 8 & 0xFF); }
    constexpr int blue() const { return int(stored_ >> 16 & 0xFF); }
    // The colour alone, without the high byte.
    constexpr Color rgbOnly() const { return Color(stored_ & 0x00FFFFFF); }

    // RRGGBB: six upper-case hex digits, no number sign; the high byte is ignored.
    std::string hex() const;

    friend constexpr bool operator==(Color, Color) = default;

private:
    std::uint32_t stored_ = 0;
};

inline constexpr Color kBlack = 0x000000;
inline constexpr Color kWhite = 0xFFFFFF;
