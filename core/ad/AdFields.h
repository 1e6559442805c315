#pragma once

#include "core/ad/Color.h"

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

// The fields of one ad: 21 texts and 8 colours. The window holds them in its controls; this is
// the same ad as plain data, for everything that needs no window.

// The texts, in the order of the window's field table.
enum class TextField : std::size_t {
    EdItemTitle,
    EdItemSubTitle,
    EdDescription,
    cbTitleSize,
    cbSubTitleSize,
    cbDescriptionSize,
    EDName,
    EDEmail,
    EdHomePage,
    EdAuctionID,
    cbNameFontSize,
    cbEmailFontSize,
    cbHomePageFontSize,
    cbAuctionIDFontSize,
    edTemplate,
    cbAdFont,
    EdImage1,
    EdImage2,
    EdAuctionLink,
    EdBckgndImage,
    // What a phone shows of the ad; it came after the predecessor's fields, so it stands last.
    EdSummary,
};
inline constexpr std::size_t kTextFieldCount = 21;

// The colours, in the order the ad file stores them.
enum class ColorField : std::size_t {
    TitleColor,
    SubTitleColor,
    DescriptionColor,
    HomePageColor,
    AuctionIDColor,
    NameColor,
    EmailColor,
    BckGndColor,
};
inline constexpr std::size_t kColorFieldCount = 8;

enum class TextKind { Edit, Memo, SizeChoice, FontChoice };

struct TextFieldInfo
{
    std::string_view name;
    TextKind kind;
    std::string_view initial; // when the window is created; New Ad restores the sizes to it
};

inline constexpr std::array<TextFieldInfo, kTextFieldCount> kTextFields = {{
    {"EdItemTitle", TextKind::Edit, ""},
    {"EdItemSubTitle", TextKind::Edit, ""},
    {"EdDescription", TextKind::Memo, ""},
    {"cbTitleSize", TextKind::SizeChoice, "5"},
    {"cbSubTitleSize", TextKind::SizeChoice, "4"},
    {"cbDescriptionSize", TextKind::SizeChoice, "3"},
    {"EDName", TextKind::Edit, ""},
    {"EDEmail", TextKind::Edit, ""},
    {"EdHomePage", TextKind::Edit, ""},
    {"EdAuctionID", TextKind::Edit, ""},
    {"cbNameFontSize", TextKind::SizeChoice, "3"},
    {"cbEmailFontSize", TextKind::SizeChoice, "3"},
    {"cbHomePageFontSize", TextKind::SizeChoice, "3"},
    {"cbAuctionIDFontSize", TextKind::SizeChoice, "3"},
    {"edTemplate", TextKind::Edit, ""},
    {"cbAdFont", TextKind::FontChoice, "Arial"},
    {"EdImage1", TextKind::Edit, ""},
    {"EdImage2", TextKind::Edit, ""},
    {"EdAuctionLink", TextKind::Edit, ""},
    {"EdBckgndImage", TextKind::Edit, ""},
    {"EdSummary", TextKind::Memo, ""},
}};

inline constexpr std::array<std::string_view, kColorFieldCount> kColorFieldNames = {
    "TitleColor",     "SubTitleColor", "DescriptionColor", "HomePageColor",
    "AuctionIDColor", "NameColor",     "EmailColor",       "BckGndColor",
};

inline constexpr std::array<std::string_view, 7> kSizeChoices = {"1", "2", "3", "4", "5", "6", "7"};
inline constexpr std::array<std::string_view, 4> kFontChoices = {
    "Arial", "Courier", "Times New Roman", "Comic Sans MS"};

// A text as the description memo gives it back: every line break (CR LF, a lone CR, a lone LF)
// as CR LF. Also what a spreadsheet's cell (whose line breaks are often a lone CR) becomes.
std::string MemoLineBreaks(std::string_view text);
// The same into memo, whose memory serves again from one text to the next.
void MemoLineBreaks(std::string_view text, std::string& memo);
// The text with each of its line breaks (CR LF, a lone CR, a lone LF) as lineBreak, into out.
void LineBreaksAs(std::string_view text, std::string_view lineBreak, std::string& out);

// Texts are Windows-1252 bytes.
struct AdFields
{
    // The ad of a first start: the initial texts, every colour black but a white background.
    AdFields();

    std::string& operator[](TextField field) { return texts[std::size_t(field)]; }
    const std::string& operator[](TextField field) const { return texts[std::size_t(field)]; }
    Color& operator[](ColorField field) { return colors[std::size_t(field)]; }
    Color operator[](ColorField field) const { return colors[std::size_t(field)]; }

    bool operator==(const AdFields&) const = default;

    std::array<std::string, kTextFieldCount> texts;
    std::array<Color, kColorFieldCount> colors;
};
