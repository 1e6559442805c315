#pragma once

#include "core/ad/AdFields.h"

#include <cstddef>
#include <iterator>
#include <string_view>
#include <variant>

// The window's design: every control of the pages and of the command row, with its place, its
// texts and what it is bound to. Places and sizes are those of the design at 96 dots per inch,
// relative to the page or panel. Nothing is laid out but the frame: when the window is resized
// only the panels and the tab control follow it, and every control keeps its place and size.
// It is data alone, with no Qt: the window makes its controls of it (PagesLayout.cpp), and the
// web edition's build prints its field rows from it (web/tools/PrintDesign.cpp).

namespace design {

// The pages of the tab control, then the command row below it.
enum class Page { Item, Preferences, Options, Summary, Texts, License, CommandRow };
inline constexpr std::size_t kPageCount = std::size_t(Page::CommandRow);

enum class Kind {
    Label,       // a fixed caption; takes no focus
    Field,       // the control of a text field: edit box, memo or choice, as kTextFields says
    ColorButton, // the button of a colour field: mouse only, the palette picture
    Button,      // a push button
    Picture,     // a picture that opens the vendor's page
    Link,        // a caption drawn as a link
    Notice,      // the licence, in a memo nothing reads
    Count,       // a caption that tells the length of its text field as the ad takes it
};

// What a click runs: the window's handler of this name (TPagesDlg's member function).
using Handler = std::string_view;

// A place and size at 96 dots per inch, relative to the page or panel.
struct Place
{
    int x;
    int y;
    int w;
    int h;
};

struct ControlDesign
{
    Kind kind;
    Page page;
    Place place;
    // What the control holds: its text field or its colour field.
    std::variant<std::monostate, TextField, ColorField> field = {};
    // What a click on it runs.
    Handler handler = {};
    std::string_view name = {}; // a field's control goes by the field's name
    std::string_view caption = {};
    std::string_view hint = {};
    // What a screen reader calls it: the caption of the label beside it; a button goes by its
    // caption.
    std::string_view accessibleName = {};
    std::string_view picture = {}; // the resource a picture shows
};

// One maker for each kind of row, so that a row says what it is.
constexpr ControlDesign label(Page page, Place place, std::string_view name,
                              std::string_view caption)
{
    return {Kind::Label, page, place, {}, {}, name, caption};
}

constexpr ControlDesign field(Page page, Place place, TextField field, std::string_view hint,
                              std::string_view accessibleName)
{
    return {Kind::Field, page, place, field, {}, {}, {}, hint, accessibleName};
}

// The design gives each colour button a handler of its own, which picks the colour of its field.
constexpr ControlDesign colorButton(Page page, Place place, ColorField field, Handler handler,
                                    std::string_view name, std::string_view accessibleName,
                                    std::string_view hint = {})
{
    return {Kind::ColorButton, page, place, field, handler, name, {}, hint, accessibleName};
}

constexpr ControlDesign button(Page page, Place place, Handler handler, std::string_view name,
                               std::string_view caption, std::string_view hint)
{
    return {Kind::Button, page, place, {}, handler, name, caption, hint};
}

// Both pictures open the vendor's page, which is their hint too: the build's (Vendor.h), as the
// mail link's hint is.
constexpr ControlDesign picture(Place place, std::string_view name, std::string_view resource)
{
    return {Kind::Picture,         Page::License, place, {}, "Image1Click", name, {}, {},
            "Visit us on the web", resource};
}

constexpr ControlDesign link(Place place, std::string_view name, std::string_view caption,
                             Handler handler)
{
    return {Kind::Link, Page::License, place, {}, handler, name, caption, {}, caption};
}

// The count under a field: of the field's text as the ad takes it, against the phone's limit.
constexpr ControlDesign count(Page page, Place place, TextField field, std::string_view name,
                              std::string_view accessibleName)
{
    return {Kind::Count, page, place, field, {}, name, {}, {}, accessibleName};
}

using TF = TextField;
using CF = ColorField;
inline constexpr Page kItem = Page::Item;
inline constexpr Page kPreferences = Page::Preferences;
inline constexpr Page kOptions = Page::Options;
inline constexpr Page kSummary = Page::Summary;
inline constexpr Page kCommandRow = Page::CommandRow;

// In the order of each page's tab order; a page's controls are made, and stacked, in this order.
inline constexpr ControlDesign kDesign[] = {
    label(kItem, {48, 31, 26, 16}, "Label1", "Title"),
    label(kItem, {20, 65, 54, 16}, "Label2", "Sub-Title"),
    label(kItem, {6, 97, 68, 16}, "Label3", "Description"),
    label(kItem, {414, 7, 32, 16}, "Label10", "Color"),
    label(kItem, {469, 6, 26, 16}, "Label11", "Size"),
    field(kItem, {79, 27, 322, 24}, TF::EdItemTitle, "Enter title for item", "Title"),
    field(kItem, {79, 61, 322, 24}, TF::EdItemSubTitle, "Type the subtitle of the item for sale",
          "Sub-Title"),
    field(kItem, {79, 97, 322, 183}, TF::EdDescription, "Type a description of the item for sale",
          "Description"),
    field(kItem, {462, 27, 40, 24}, TF::cbTitleSize, "Select Font size", "Title size"),
    field(kItem, {462, 61, 40, 24}, TF::cbSubTitleSize, "Select Font size", "Sub-Title size"),
    field(kItem, {462, 97, 40, 24}, TF::cbDescriptionSize, "Select Font size", "Description size"),
    colorButton(kItem, {419, 28, 23, 22}, CF::TitleColor, "btnTitleColorClick", "btnTitleColor",
                "Title Color"),
    colorButton(kItem, {419, 62, 23, 22}, CF::SubTitleColor, "btnSubTitleColorClick",
                "btnSubTitleColor", "Sub-Title Color"),
    colorButton(kItem, {419, 97, 23, 22}, CF::DescriptionColor, "btnDescriptionColorClick",
                "btnDescriptionColor", "Description Color"),

    label(kPreferences, {70, 84, 59, 16}, "Label4", "Affiliate ID"),
    label(kPreferences, {73, 114, 65, 16}, "Label5", "Your Email"),
    label(kPreferences, {38, 144, 100, 16}, "Label6", "Your home page"),
    label(kPreferences, {47, 174, 91, 16}, "Label7", "Your Auction ID"),
    label(kPreferences, {57, 204, 78, 16}, "Label19", "Ad Template"),
    label(kPreferences, {395, 61, 32, 16}, "Label17", "Color"),
    label(kPreferences, {435, 61, 26, 16}, "Label8", "Size"),
    // The label "Affiliate ID" and the hint "Type your name" belong to one field.
    field(kPreferences, {149, 80, 248, 24}, TF::EDName, "Type your name", "Affiliate ID"),
    field(kPreferences, {149, 110, 248, 24}, TF::EDEmail, "Enter your Email address", "Your Email"),
    field(kPreferences, {149, 140, 248, 24}, TF::EdHomePage, "Enter the address of your home page",
          "Your home page"),
    field(kPreferences, {149, 170, 248, 24}, TF::EdAuctionID, "Enter your auction ID",
          "Your Auction ID"),
    field(kPreferences, {430, 80, 40, 24}, TF::cbNameFontSize, "Select Font size",
          "Affiliate ID size"),
    field(kPreferences, {430, 110, 40, 24}, TF::cbEmailFontSize, "Select Font size",
          "Your Email size"),
    field(kPreferences, {430, 140, 40, 24}, TF::cbHomePageFontSize, "Select Font size",
          "Your home page size"),
    field(kPreferences, {430, 170, 40, 24}, TF::cbAuctionIDFontSize, "Select Font size",
          "Your Auction ID size"),
    field(kPreferences, {149, 200, 248, 24}, TF::edTemplate, "Ad template to use", "Ad Template"),
    button(kPreferences, {404, 200, 66, 25}, "btnTemplateClick", "btnTemplate", "Choose",
           "Select ad template to use"),
    colorButton(kPreferences, {401, 81, 23, 22}, CF::NameColor, "btnNameColorClick", "btnNameColor",
                "Affiliate ID Color"),
    colorButton(kPreferences, {401, 111, 23, 22}, CF::EmailColor, "btnEmailColorClick",
                "btnEmailColor", "Your Email Color"),
    colorButton(kPreferences, {401, 141, 23, 22}, CF::HomePageColor, "btnHomePageColorClick",
                "btnHomePageColor", "Your home page Color"),
    colorButton(kPreferences, {401, 171, 23, 22}, CF::AuctionIDColor, "btnYourAuctionColorClick",
                "btnYourAuctionColor", "Your Auction ID Color"),

    label(kOptions, {117, 62, 46, 16}, "Label9", "Ad Font"),
    label(kOptions, {35, 99, 128, 16}, "Label12", "Ad Background Color"),
    label(kOptions, {118, 135, 45, 16}, "Label13", "Image1"),
    label(kOptions, {118, 171, 45, 16}, "Label14", "Image2"),
    label(kOptions, {96, 206, 67, 16}, "Label15", "Auction link"),
    label(kOptions, {50, 240, 114, 16}, "Label16", "Background Image"),
    field(kOptions, {173, 60, 145, 21}, TF::cbAdFont, "Select font for your ad", "Ad Font"),
    // Of the colour buttons only this one has a hint, and a label of its own.
    colorButton(kOptions, {173, 96, 23, 22}, CF::BckGndColor, "btnBckGndColorClick",
                "btnBckGndColor", "Ad Background Color", "Select background color of ad"),
    field(kOptions, {173, 131, 271, 24}, TF::EdImage1,
          "Paste or enter the URL address of the 1st .JPG/.GIF image", "Image1"),
    field(kOptions, {173, 167, 271, 24}, TF::EdImage2,
          "Paste or enter the URL address of the 2nd .JPG/.GIF image", "Image2"),
    field(kOptions, {173, 202, 271, 24}, TF::EdAuctionLink,
          "Paste or type the URL address of your current auction page", "Auction link"),
    field(kOptions, {173, 236, 271, 24}, TF::EdBckgndImage,
          "Paste or type the URL address of your ad's background image", "Background Image"),

    // The Item page has no room left: the description fills it down to its foot.
    label(kSummary, {6, 31, 68, 16}, "LabelSummary", "Summary"),
    field(kSummary, {79, 27, 322, 183}, TF::EdSummary,
          "Type what a phone shows of the item; left empty, it is made from the description",
          "Summary"),
    count(kSummary, {79, 216, 440, 16}, TF::EdSummary, "LabelSummaryCount", "Summary length"),

    // The banner starts two pixels left of the page's edge, and its last rows lie under the
    // notice.
    picture({452, 18, 72, 81}, "Image1", ":/pictures/logo.png"),
    picture({-2, 0, 305, 107}, "Image2", ":/pictures/banner.png"),
    {Kind::Notice, Page::License, {59, 104, 400, 185}, {}, {}, "Memo1", {}, {}, "License"},
    link({482, 176, 29, 17}, "StaticText2", "Email", "StaticText2Click"),

    button(kCommandRow, {8, 3, 69, 25}, "btnNewAdClick", "btnNewAd", "New Ad",
           "Clear all fields for new AD"),
    button(kCommandRow, {85, 3, 69, 25}, "btnLoadAdClick", "btnLoadAd", "Load Ad",
           "Fill fields with saved AD"),
    button(kCommandRow, {162, 3, 69, 25}, "btnSaveAdClick", "btnSaveAd", "Save Ad",
           "Save fields to a file"),
    button(kCommandRow, {239, 3, 69, 25}, "BtnGenAdClick", "BtnGenAd", "Generate Ad",
           "Generate Ad and put into clipboard"),
    button(kCommandRow, {316, 3, 69, 25}, "BtnViewClick", "BtnView", "View Ad", "View current AD"),
    button(kCommandRow, {393, 3, 69, 25}, "btnCloseClick", "btnClose", "Close", "Close Bidloom"),
    button(kCommandRow, {470, 3, 69, 25}, "btnHelpClick", "btnHelp", "&Help", "Press for HELP"),
};

// The tab sheets, in the pages' order: the object name and the caption of each.
struct Sheet
{
    Page page;
    std::string_view name;
    std::string_view caption;
};
inline constexpr Sheet kSheets[] = {
    {Page::Item, "TabSheet1", "Item"},       {Page::Preferences, "TabSheet2", "Preferences"},
    {Page::Options, "TabSheet3", "Options"}, {Page::Summary, "TabSheetSummary", "Summary"},
    {Page::Texts, "TabSheetTexts", "Texts"}, {Page::License, "TabSheet4", "License"}};
static_assert(std::size(kSheets) == kPageCount, "a sheet for every page");

} // namespace design
