#pragma once

#include "core/ad/AdFields.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

// The 29 template keys in their fixed order, each with the field that feeds it. Value list slot
// i holds the value of key i.

inline constexpr std::size_t kTemplateKeyCount = 29;

// A value made of other keys' values rather than of one field.
enum class MadeValue {
    // The summary's block: ITEM.SUMMARY.TEXT's value, or one made of ITEM.DESCRIPTION.TEXT's.
    SummaryBlock,
};

struct TemplateKey
{
    std::string_view name;
    std::variant<TextField, ColorField, MadeValue> source;
};

inline constexpr std::array<TemplateKey, kTemplateKeyCount> kTemplateKeys = {{
    {"ITEM.TITLE.TEXT", TextField::EdItemTitle},
    {"ITEM.TITLE.COLOR", ColorField::TitleColor},
    {"ITEM.TITLE.SIZE", TextField::cbTitleSize},
    {"ITEM.SUBTITLE.TEXT", TextField::EdItemSubTitle},
    {"ITEM.SUBTITLE.COLOR", ColorField::SubTitleColor},
    {"ITEM.SUBTITLE.SIZE", TextField::cbSubTitleSize},
    {"ITEM.DESCRIPTION.TEXT", TextField::EdDescription},
    {"ITEM.DESCRIPTION.COLOR", ColorField::DescriptionColor},
    {"ITEM.DESCRIPTION.SIZE", TextField::cbDescriptionSize},
    {"HOMEPAGE.TEXT", TextField::EdHomePage},
    {"HOMEPAGE.COLOR", ColorField::HomePageColor},
    {"HOMEPAGE.SIZE", TextField::cbHomePageFontSize},
    {"AUCTIONID.TEXT", TextField::EdAuctionID},
    {"AUCTIONID.COLOR", ColorField::AuctionIDColor},
    {"AUCTIONID.SIZE", TextField::cbAuctionIDFontSize},
    {"IMAGE1.TEXT", TextField::EdImage1},
    {"IMAGE2.TEXT", TextField::EdImage2},
    {"AUCTIONLINK.TEXT", TextField::EdAuctionLink},
    {"BACKGROUNDIMAGE.TEXT", TextField::EdBckgndImage},
    {"NAME.TEXT", TextField::EDName},
    {"EMAIL.TEXT", TextField::EDEmail},
    {"ADFONT.TEXT", TextField::cbAdFont},
    {"NAME.FONT.COLOR", ColorField::NameColor},
    {"NAME.FONT.SIZE", TextField::cbNameFontSize},
    {"EMAIL.FONT.COLOR", ColorField::EmailColor},
    {"EMAIL.FONT.SIZE", TextField::cbEmailFontSize},
    {"BACKGROUND.COLOR", ColorField::BckGndColor},
    {"ITEM.SUMMARY.TEXT", TextField::EdSummary},
    {"ITEM.SUMMARY.BLOCK", MadeValue::SummaryBlock},
}};

// FindTemplateKey compares a name with the keys as three overlapping 8-byte words, which cover a
// key of 9 to 22 bytes and no other: a shorter or longer key would never be found.
inline constexpr std::size_t kMinTemplateKeyLength = 9;
inline constexpr std::size_t kMaxTemplateKeyLength = 22;
static_assert(std::all_of(kTemplateKeys.begin(), kTemplateKeys.end(),
                          [](const TemplateKey& key) {
                              return key.name.size() >= kMinTemplateKeyLength &&
                                     key.name.size() <= kMaxTemplateKeyLength;
                          }),
              "every template key must be 9 to 22 bytes long for FindTemplateKey");

// The index of the key that equals name exactly (case and blanks count), if any.
std::optional<std::size_t> FindTemplateKey(std::string_view name);

// One value per key, in key order: Windows-1252 bytes, ready to be written into the ad.
using ValueList = std::array<std::string, kTemplateKeyCount>;
