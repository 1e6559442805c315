#pragma once

#include "core/ad/AdFields.h"
#include "platform/Dialogs.h"

#include <QWidget>

#include <array>
#include <functional>
#include <memory>

class QAbstractButton;
class QLabel;
class TextsPage;

namespace platform {
class TColorButton;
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
    Color ColorOf(ColorField field) const;
    // Sets the field and the colour its button shows.
    void SetColor(ColorField field, Color color);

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
    // The colour buttons' handlers, each for the field of its row (the design ties each button
    // to its field).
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
    // The page "Texts" (mainform/TextsPage.h).
    void lbTextsChange();
    void btnTextAddClick();
    void btnTextRenameClick();
    void btnTextSaveClick();
    void btnTextRemoveClick();

protected:
    void changeEvent(QEvent* event) override;

private:
    // The window as designed: every page and control in its place, in the tab order, each
    // connected to what it runs.
    void buildWindow();
    void connectClick(QAbstractButton* button, const std::function<void()>& handler);
    // Every event handler runs through here: Qt's event loop must not see an exception, so one
    // that a handler raises is shown in the exception box and the window goes on.
    void runHandler(const std::function<void()>& handler);

    void pickColor(ColorField field);
    // The count caption shows the length of the field's text as it changes.
    void countOf(TextField field, QLabel* caption);

    bool activated_ = false;
    std::array<platform::TextControl*, kTextFieldCount> textControls_{};
    // The colour fields, in the order the ad file stores them, and the button of each.
    std::array<Color, kColorFieldCount> colors_{};
    std::array<platform::TColorButton*, kColorFieldCount> colorButtons_{};
    std::unique_ptr<TextsPage> texts_;
};

// Shows the exception being handled in the exception box: its message, or a general one for an
// exception that carries none. Only within a catch block.
void ShowCurrentException();
