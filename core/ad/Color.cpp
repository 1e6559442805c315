#include "core/ad/Color.h"

namespace {

constexpr std::string_view kHexDigits = "0123456789ABCDEF";

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

} // namespace

std::optional<Color> Color::fromHex(std::string_view rrggbb)
{
    if (rrggbb.size() != 6)
        return std::nullopt;
    int channels[3];
    for (std::size_t i = 0; i < 3; ++i) {
        const int high = hexValue(rrggbb[2 * i]);
        const int low = hexValue(rrggbb[2 * i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        channels[i] = high << 4 | low;
    }
    return fromRgb(channels[0], channels[1], channels[2]);
}

std::string Color::hex() const
{
    std::string digits(6, '0');
    const int channels[3] = {red(), green(), blue()};
    for (std::size_t i = 0; i < 3; ++i) {
        digits[2 * i] = kHexDigits[std::size_t(channels[i] >> 4)];
        digits[2 * i + 1] = kHexDigits[std::size_t(channels[i] & 0xF)];
    }
    return digits;
}
