#include "core/Messages.h"
#include "mainform/PagesDlg.h"
#include "mainform/SetList.h"
#include "mainform/Vendor.h"
#include "platform/Controls.h"
#include "platform/Shell.h"
#include "ufuncs/Ufuncs.h"
#include "ufuncs/UserFiles.h"

using platform::ShellOpen;

namespace {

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
        ShowMessage(messages::kPasteNotice);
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
