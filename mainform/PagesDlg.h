#pragma once

#include "platform/Dialogs.h"
#include "ufuncs/AdFields.h"

#include <QWidget>

#include <array>
#include <functional>

class QAbstractButton;
class QLabel;
class QPushButton;
class QTabWidget;
class QTextEdit;
class QToolButton;

namespace platform {
class TClickLabel;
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

    // The frame: the pages above, the command row below.
    QWidget* Panel1;
    QTabWidget* PageControl1;
    QWidget* TabSheet1;
    QWidget* TabSheet2;
    QWidget* TabSheet3;
    QWidget* TabSheet4;
    QWidget* Panel2;

    // "Item" page
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label10;
    QLabel* Label11;
    platform::TEdit* EdItemTitle;
    platform::TEdit* EdItemSubTitle;
    platform::TMemo* EdDescription;
    platform::TComboBox* cbTitleSize;
    platform::TComboBox* cbSubTitleSize;
    platform::TComboBox* cbDescriptionSize;
    QToolButton* btnTitleColor;
    QToolButton* btnSubTitleColor;
    QToolButton* btnDescriptionColor;
    // "Preferences" page
    QLabel* Label4;
    QLabel* Label5;
    QLabel* Label6;
    QLabel* Label7;
    QLabel* Label19;
    QLabel* Label17;
    QLabel* Label8;
    platform::TEdit* EDName;
    platform::TEdit* EDEmail;
    platform::TEdit* EdHomePage;
    platform::TEdit* EdAuctionID;
    platform::TComboBox* cbNameFontSize;
    platform::TComboBox* cbEmailFontSize;
    platform::TComboBox* cbHomePageFontSize;
    platform::TComboBox* cbAuctionIDFontSize;
    platform::TEdit* edTemplate;
    QPushButton* btnTemplate;
    QToolButton* btnNameColor;
    QToolButton* btnEmailColor;
    QToolButton* btnHomePageColor;
    QToolButton* btnYourAuctionColor;
    // "Options" page
    QLabel* Label9;
    QLabel* Label12;
    QLabel* Label13;
    QLabel* Label14;
    QLabel* Label15;
    QLabel* Label16;
    platform::TComboBox* cbAdFont;
    QToolButton* btnBckGndColor;
    platform::TEdit* EdImage1;
    platform::TEdit* EdImage2;
    platform::TEdit* EdAuctionLink;
    platform::TEdit* EdBckgndImage;
    // "License" page
    platform::TClickLabel* Image1;
    platform::TClickLabel* Image2;
    QTextEdit* Memo1;
    platform::TClickLabel* StaticText2;
    // The command row
    QPushButton* btnNewAd;
    QPushButton* btnLoadAd;
    QPushButton* btnSaveAd;
    QPushButton* BtnGenAd;
    QPushButton* BtnView;
    QPushButton* btnClose;
    QPushButton* btnHelp;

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
    // The colour buttons, each for the field of its row; a click on a button runs pickColor
    // with that field (see connectEvents).
    void btnTitleColorClick() { pickColor(ColorField::TitleColor); }
    void btnSubTitleColorClick() { pickColor(ColorField::SubTitleColor); }
    void btnDescriptionColorClick() { pickColor(ColorField::DescriptionColor); }
    void btnNameColorClick() { pickColor(ColorField::NameColor); }
    void btnEmailColorClick() { pickColor(ColorField::EmailColor); }
    void btnHomePageColorClick() { pickColor(ColorField::HomePageColor); }
    void btnYourAuctionColorClick() { pickColor(ColorField::AuctionIDColor); }
    void btnBckGndColorClick() { pickColor(ColorField::BckGndColor); }
    void btnTemplateClick();
    void Image1Click();
    void StaticText2Click();

protected:
    void changeEvent(QEvent* event) override;

private:
    // The window as designed: every page and control in its place, in the tab order.
    void buildWindow();
    template <typename Control>
    void makeControl(Control*& member, TextField field, QWidget* page, const QRect& place,
                     const char* hint);
    QToolButton* makeColorButton(ColorField field, QWidget* page, const char* name,
                                 const QRect& place);
    void connectEvents();
    void connectClick(QAbstractButton* button, const std::function<void()>& handler);
    // Every event handler runs through here: Qt's event loop must not see an exception, so one
    // that a handler raises is shown in the exception box and the window goes on.
    void runHandler(const std::function<void()>& handler);

    void pickColor(ColorField field);

    bool activated_ = false;

    std::array<platform::TextControl*, kTextFieldCount> textControls_{};
    // The colour fields, in the order the ad file stores them, and the button of each.
    std::array<Color, kColorFieldCount> colors_{};
    std::array<QToolButton*, kColorFieldCount> colorButtons_{};
};

// Shows the exception being handled in the exception box: its message, or a general one for an
// exception that carries none. Only within a catch block.
void ShowCurrentException();
