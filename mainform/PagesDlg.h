#pragma once

#include "AdFields.h"

#include "Dialogs.h"

#include <QWidget>

#include <array>

namespace platform {
class TComboBox;
class TEdit;
class TMemo;
class TextControl;
} // namespace platform

// The main window. Its controls and its eight colour fields are the ad: the only copy of it,
// read and written by every command at the moment it runs.
class TPagesDlg : public QWidget
{
    Q_OBJECT

public:
    explicit TPagesDlg(QWidget* parent = nullptr);
    ~TPagesDlg() override;

    // The ad as it stands in the controls, and back.
    AdFields ReadFields() const;
    void WriteFields(const AdFields& fields);

    platform::TextControl& TextControlOf(TextField field) const;
    Color& ColorOf(ColorField field);
    Color ColorOf(ColorField field) const;

    // "Item" page
    platform::TEdit* EdItemTitle;
    platform::TEdit* EdItemSubTitle;
    platform::TMemo* EdDescription;
    platform::TComboBox* cbTitleSize;
    platform::TComboBox* cbSubTitleSize;
    platform::TComboBox* cbDescriptionSize;
    // "Preferences" page
    platform::TEdit* EDName;
    platform::TEdit* EDEmail;
    platform::TEdit* EdHomePage;
    platform::TEdit* EdAuctionID;
    platform::TComboBox* cbNameFontSize;
    platform::TComboBox* cbEmailFontSize;
    platform::TComboBox* cbHomePageFontSize;
    platform::TComboBox* cbAuctionIDFontSize;
    platform::TEdit* edTemplate;
    // "Options" page
    platform::TComboBox* cbAdFont;
    platform::TEdit* EdImage1;
    platform::TEdit* EdImage2;
    platform::TEdit* EdAuctionLink;
    platform::TEdit* EdBckgndImage;

    // 0x00BBGGRR, in the order the ad file stores them.
    Color TitleColor = kBlack;
    Color SubTitleColor = kBlack;
    Color DescriptionColor = kBlack;
    Color HomePageColor = kBlack;
    Color AuctionIDColor = kBlack;
    Color NameColor = kBlack;
    Color EmailColor = kBlack;
    Color BckGndColor = kBlack;

    // The common dialogs, one object each, shared by all their users.
    platform::TColorDialog ColorDialog1;
    platform::TOpenDialog OpenDialog1;
    platform::TSaveDialog SaveDialog1;

    // Event handlers.
    void FormCreate();
    void FormActivate();
    bool FormHelp();
    void btnNewAdClick();
    void btnLoadAdClick();
    void btnSaveAdClick();
    void BtnGenAdClick();
    void BtnViewClick();
    void btnCloseClick();
    void btnHelpClick();
    void btnTitleColorClick();
    void btnSubTitleColorClick();
    void btnDescriptionColorClick();
    void btnNameColorClick();
    void btnEmailColorClick();
    void btnHomePageColorClick();
    void btnYourAuctionColorClick();
    void btnBckGndColorClick();
    void btnTemplateClick();
    void Image1Click();
    void StaticText2Click();

private:
    template <typename Control>
    void makeControl(Control*& member, TextField field);

    std::array<platform::TextControl*, kTextFieldCount> textControls_{};
};
