#include "mainform/LoadAdFile.h"
#include "mainform/PagesDlg.h"
#include "platform/Ansi.h"
#include "platform/Application.h"
#include "platform/Controls.h"
#include "ufuncs/AdFile.h"
#include "ufuncs/UserFiles.h"

#include <QFileInfo>

using platform::Application;

namespace {

constexpr std::string_view kAdFileExt = "bdl";
constexpr std::string_view kSaveFilter = "Bidloom (*.bdl)|*.bdl";
constexpr std::string_view kLoadFilter = "Bidloom Files (*.bdl)|*.bdl|Lotwick Files (*.lwk)|*.lwk";

// Only the controls whose text changes are set: setting a text resets its control's cursor and
// undo history, and would fold a typed "&#937;" into the character it names.
void applyChanges(TPagesDlg& form, const AdFields& before, const AdFields& after)
{
    for (std::size_t i = 0; i < kTextFieldCount; ++i) {
        if (after.texts[i] != before.texts[i])
            form.TextControlOf(TextField(i)).SetText(after.texts[i]);
    }
    for (std::size_t i = 0; i < kColorFieldCount; ++i)
        form.SetColor(ColorField(i), after.colors[i]);
}

void showError(const std::string& text)
{
    Application().MessageBox(text, std::string(messages::kError));
}

} // namespace

bool LoadAdFile(TPagesDlg& form, const std::string& path)
{
    // The whole file is read, and the window waits for it: a named pipe would hang it in
    // open(), a device such as /dev/zero would never end.
    const QString file = platform::ansi::decodeText(path);
    if (!QFileInfo(file).isFile())
        return false;
    const std::optional<std::string> bytes = ReadAdFileBytes(file);
    if (!bytes)
        return false;
    const AdFields before = form.ReadFields();
    AdFields fields = before;
    const AdFileLoad result = ApplyAdFile(*bytes, fields);
    applyChanges(form, before, fields);
    if (result == AdFileLoad::Corrupted)
        Application().MessageBox(std::string(messages::kAdFileCorrupted),
                                 std::string(messages::kOops));
    return true;
}

void LoadAdFileOrReport(TPagesDlg& form, const std::string& path)
{
    if (!LoadAdFile(form, path))
        showError(messages::unableToOpen(path));
}

void TPagesDlg::btnNewAdClick()
{
    const platform::Answer answer =
        Application().MessageBox(std::string(messages::kClearFieldsQuestion),
                                 std::string(messages::kWarning), platform::Buttons::YesNo);
    if (answer != platform::Answer::Yes)
        return;
    const AdFields before = ReadFields();
    AdFields fields = before;
    ClearForNewAd(fields);
    applyChanges(*this, before, fields);
}

void TPagesDlg::btnLoadAdClick()
{
    btnNewAdClick();
    // Set every time: the template chooser shows the same dialog with its own.
    OpenDialog1.DefaultExt = kAdFileExt;
    OpenDialog1.Filter = kLoadFilter;
    if (!OpenDialog1.Execute())
        return;
    LoadAdFileOrReport(*this, OpenDialog1.FileName);
}

void TPagesDlg::btnSaveAdClick()
{
    SaveDialog1.DefaultExt = kAdFileExt;
    SaveDialog1.Filter = kSaveFilter;
    if (!SaveDialog1.Execute())
        return;
    if (!WriteAdFileBytes(platform::ansi::decodeText(SaveAdFilePath(SaveDialog1.FileName)),
                          EncodeAdFile(ReadFields())))
        showError(messages::unableToSave(SaveDialog1.FileName));
}
