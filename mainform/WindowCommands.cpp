#include "mainform/PagesDlg.h"
#include "mainform/SetList.h"
#include "mainform/Vendor.h"
#include "platform/Application.h"
#include "platform/Controls.h"
#include "platform/Shell.h"
#include "ufuncs/Messages.h"
#include "ufuncs/Ufuncs.h"
#include "ufuncs/UserFiles.h"

using platform::Application;
using platform::ShellOpen;

namespace {

// How to paste the ad, shown once it is on the clipboard.
constexpr std::string_view kPasteNotice =
    "Your auction ad has been copied to your Windows clipboard!\n"
    "\n"
    "To place your ad:\n"
    "\n"
    "1.  Open your browser to the auction page where you add your New Item\n"
    "2.  Click your mouse in the blank item description box.\n"
    "3.  Click your \"right\" mouse button and select \"Paste\".\n"
    "    This will paste your HTML ad into the description box.";

constexpr std::string_view kTemplateExt = "tem";
constexpr std::string_view kTemplateFilter = "Bidloom Templates (*.tem)|*.tem";

} // namespace

void TPagesDlg::FormActivate()
{
    findChild<QWidget*>(QStringLiteral("btnNewAd"))->setFocus(Qt::ActiveWindowFocusReason);
}

bool TPagesDlg::FormHelp()
{
    ShellOpen(AddExepath("help.htm"));
    return true;
}

void TPagesDlg::BtnGenAdClick()
{
    ValueList list = SetList(*this);
    if (Generate(list, TextControlOf(TextField::edTemplate).Text()) != 0)
        Application().MessageBox(std::string(kPasteNotice), std::string(messages::kNotice));
    ClearList(list);
}

void TPagesDlg::BtnViewClick()
{
    BtnGenAdClick();
    // Also after a failed expansion: the browser shows what is left in the file.
    ShellOpen(WritableFilePath("out.htm"));
}

void TPagesDlg::btnCloseClick()
{
    close();
}

void TPagesDlg::btnHelpClick()
{
    ShellOpen(AddExepath("help.htm"));
}

// The one dialog keeps the custom colours for every button; Cancel leaves Color, and so the
// field, as it was.
void TPagesDlg::pickColor(ColorField field)
{
    ColorDialog1.Color = ColorOf(field);
    ColorDialog1.Execute();
    SetColor(field, ColorDialog1.Color);
}

void TPagesDlg::btnTemplateClick()
{
    // Set every time: Load Ad shows the same dialog with its own.
    OpenDialog1.DefaultExt = kTemplateExt;
    OpenDialog1.Filter = kTemplateFilter;
    if (OpenDialog1.Execute())
        TextControlOf(TextField::edTemplate).SetText(OpenDialog1.FileName);
}

void TPagesDlg::Image1Click()
{
    ShellOpen(kVendorWebAddress);
}

void TPagesDlg::StaticText2Click()
{
    ShellOpen(kVendorMailAddress);
}
