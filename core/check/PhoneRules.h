#pragma once

#include "core/check/TemplateCheck.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// What a phone shows of a listing, by the marketplace's published rules: its developer guide's
// "Mobile-friendly listings" (Trading API user guide: the summary block, 800 characters with its
// tags), its seller help on the item description summary (the summary replaces the description
// on a phone when that is over 800 characters) and its mobile-friendly listing tips (a base font
// of 16 px, never under 12 px; no sideways scrolling), and the listing's title of at most 80
// characters. The markup rules call these where their scan meets a font or a width, and report
// what they return there.

namespace phone {

// The smallest font a phone shows well, in CSS pixels.
inline constexpr double kSmallestFontPixels = 12;
// The narrowest phone a listing is seen on, in CSS pixels.
inline constexpr double kPhoneWidthPixels = 375;
// The most characters of a title.
inline constexpr std::size_t kTitleCharacterLimit = 80;

// The characters a text stands for: each byte one character, as in Windows-1252, and each
// numeric character reference, or a common named one (as DecodeHtmlReferences decodes them),
// the one character it stands for.
std::size_t Characters(std::string_view text);

// Why a CSS font-size value is too small for a phone; nothing when it is not, or when its size
// is not known exactly (em, %, smaller: relative to a size set elsewhere).
std::optional<std::string> SmallCssFont(std::string_view value);
// The same for the size attribute of a <font>; nothing for any other attribute or element.
std::optional<std::string> SmallLegacyFont(std::string_view element, std::string_view attribute,
                                           std::string_view value);
// Each font-size declaration of a style sheet: its offset in the sheet and its value.
std::vector<std::pair<std::size_t, std::string_view>> FontSizesOfSheet(std::string_view sheet);

// What one start tag says of its width, gathered attribute by attribute: a phone cannot show an
// element wider than its screen unless a max-width holds it in.
class TagWidth
{
public:
    // The width attribute.
    void attribute(std::string_view value, std::size_t offset);
    // A declaration of the style attribute.
    void declaration(std::string_view property, std::string_view value, std::size_t offset);
    // Where and why the element is too wide, once the tag is read; nothing for an element that
    // is no table, picture or block. Makes ready for the next tag.
    std::optional<std::pair<std::size_t, std::string>> tooWide(std::string_view element);
    bool touched() const { return touched_; }

private:
    struct Width
    {
        double pixels;
        std::size_t offset;
        std::string_view property;
    };
    std::optional<Width> width_, minWidth_;
    bool capped_ = false;
    bool touched_ = false;
};

// What the summary-missing rule says of an ad of this many characters.
std::string SummaryMissing(std::size_t characters);

} // namespace phone

// The marketplace's rules on the ad's own fields that the ad itself does not show: a title of
// more than 80 characters (Windows-1252 bytes, character references the character each stands
// for). Found at 1:1 of the ad file.
std::vector<Finding> CheckAdFields(std::string_view title);
