#include "PagesDlg.h"

#include "LoadAdFile.h"
#include "Ufuncs.h"

#include "Controls.h"

namespace {

using ColorMember = Color TPagesDlg::*;
constexpr std::array<ColorMember, kColorFieldCount> kColorMembers = {
    &TPagesDlg::TitleColor,     &TPagesDlg::SubTitleColor, &TPagesDlg::DescriptionColor,
    &TPagesDlg::HomePageColor,  &TPagesDlg::AuctionIDColor, &TPagesDlg::NameColor,
    &TPagesDlg::EmailColor,     &TPagesDlg::BckGndColor,
};

void addChoices(platform::TComboBox& box, TextKind kind)
{
    const auto addAll = [&box](const auto& items) {
        for (const std::string_view item : items)
            box.addItem(QString::fromLatin1(item));
    };
    if (kind == TextKind::SizeChoice)
        addAll(kSizeChoices);
    else
        addAll(kFontChoices);
}

} // namespace

template <typename Control>
void TPagesDlg::makeControl(Control*& member, TextField field)
{
    const TextFieldInfo& info = kTextFields[std::size_t(field)];
    member = new Control(this);
    member->setObjectName(QString::fromLatin1(info.name));
    if constexpr (std::is_same_v<Control, platform::TComboBox>)
        addChoices(*member, info.kind);
    textControls_[std::size_t(field)] = member;
}

TPagesDlg::TPagesDlg(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("PagesDlg"));
    makeControl(EdItemTitle, TextField::EdItemTitle);
    makeControl(EdItemSubTitle, TextField::EdItemSubTitle);
    makeControl(EdDescription, TextField::EdDescription);
    makeControl(cbTitleSize, TextField::cbTitleSize);
    makeControl(cbSubTitleSize, TextField::cbSubTitleSize);
    makeControl(cbDescriptionSize, TextField::cbDescriptionSize);
    makeControl(EDName, TextField::EDName);
    makeControl(EDEmail, TextField::EDEmail);
    makeControl(EdHomePage, TextField::EdHomePage);
    makeControl(EdAuctionID, TextField::EdAuctionID);
    makeControl(cbNameFontSize, TextField::cbNameFontSize);
    makeControl(cbEmailFontSize, TextField::cbEmailFontSize);
    makeControl(cbHomePageFontSize, TextField::cbHomePageFontSize);
    makeControl(cbAuctionIDFontSize, TextField::cbAuctionIDFontSize);
    makeControl(edTemplate, TextField::edTemplate);
    makeControl(cbAdFont, TextField::cbAdFont);
    makeControl(EdImage1, TextField::EdImage1);
    makeControl(EdImage2, TextField::EdImage2);
    makeControl(EdAuctionLink, TextField::EdAuctionLink);
    makeControl(EdBckgndImage, TextField::EdBckgndImage);

    // The form's initial contents; the colours are set by FormCreate.
    const AdFields initial;
    for (std::size_t i = 0; i < kTextFieldCount; ++i)
        textControls_[i]->SetText(initial.texts[i]);

    FormCreate();
}

TPagesDlg::~TPagesDlg() = default;

void TPagesDlg::FormCreate()
{
    for (const ColorMember member : kColorMembers)
        this->*member = kBlack;
    BckGndColor = kWhite;
    LoadAdFile(*this, AddExepath("Bidloom.bdl"));
}

platform::TextControl& TPagesDlg::TextControlOf(TextField field) const
{
    return *textControls_[std::size_t(field)];
}

Color& TPagesDlg::ColorOf(ColorField field)
{
    return this->*kColorMembers[std::size_t(field)];
}

Color TPagesDlg::ColorOf(ColorField field) const
{
    return this->*kColorMembers[std::size_t(field)];
}

AdFields TPagesDlg::ReadFields() const
{
    AdFields fields;
    for (std::size_t i = 0; i < kTextFieldCount; ++i)
        fields.texts[i] = textControls_[i]->Text();
    for (std::size_t i = 0; i < kColorFieldCount; ++i)
        fields.colors[i] = this->*kColorMembers[i];
    return fields;
}

void TPagesDlg::WriteFields(const AdFields& fields)
{
    for (std::size_t i = 0; i < kTextFieldCount; ++i)
        textControls_[i]->SetText(fields.texts[i]);
    for (std::size_t i = 0; i < kColorFieldCount; ++i)
        this->*kColorMembers[i] = fields.colors[i];
}
