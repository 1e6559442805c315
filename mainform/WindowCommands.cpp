#include "core/Messages.h"
#include "mainform/PagesDlg.h"
#include "mainform/SetList.h"
#include "mainform/TextsPage.h"
#include "mainform/Vendor.h"
#include "platform/Controls.h"
#include "platform/FileNames.h"
#include "platform/Shell.h"
#include "ufuncs/Ufuncs.h"
#include "ufuncs/UserFiles.h"

#include <QLineEdit>

using platform::ShellOpen;
using platform::ShellOpenFile;

namespace {

constexpr std::string_view kTemplateExt = "tem";
constexpr std::string_view kTemplateFilter = "Bidloom Templates (*.tem)|*.tem";

// The template box's own text: a name is taken as it stands there, never through the ads' code
// page, which would read a typed "&#937;" as "Ω".
QLineEdit& templateBox(TPagesDlg& form)
{
    return *form.findChild<QLineEdit*>(QStringLiteral("edTemplate"));
}

} // namespace

void TPagesDlg::FormActivate()
{
    findChild<QWidget*>(QStringLiteral("btnNewAd"))->setFocus(Qt::ActiveWindowFocusReason);
}

bool TPagesDlg::FormHelp()
{
    ShellOpenFile(AddExepath("help.htm"));
    return true;
}

void TPagesDlg::BtnGenAdClick()
{
    // A shared text being edited is the ad's as it stands: saved first, or no ad.
    if (!texts_->Settle())
        return;
    ValueList list = SetList(*this);
    if (Generate(list, platform::TemplatePathOf(templateBox(*this).text(), AddExepath({}))) != 0)
        ShowMessage(messages::kPasteNotice);
    ClearList(list);
}

void TPagesDlg::BtnViewClick()
{
    BtnGenAdClick();
    // Also after a failed expansion: the browser shows what is left in the file.
    ShellOpenFile(WritableFilePath("out.htm"));
}

void TPagesDlg::btnCloseClick()
{
    close();
}

void TPagesDlg::btnHelpClick()
{
    ShellOpenFile(AddExepath("help.htm"));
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
    OpenDialog1.InitialDir = DialogStartFolder();
    if (OpenDialog1.Execute())
        templateBox(*this).setText(platform::QtPath(OpenDialog1.FileName));
}

void TPagesDlg::Image1Click()
{
    ShellOpen(kVendorWebAddress);
}

void TPagesDlg::StaticText2Click()
{
    ShellOpen(kVendorMailAddress);
}
