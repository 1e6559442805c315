#include "core/Messages.h"
#include "core/io/AdFileIo.h"
#include "mainform/LoadAdFile.h"
#include "mainform/PagesDlg.h"
#include "platform/Ansi.h"
#include "platform/Application.h"
#include "platform/Controls.h"
#include "platform/FileNames.h"
#include "ufuncs/Ufuncs.h"
#include "ufuncs/UserFiles.h"

#include <optional>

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

} // namespace

namespace {

// The file's fields over the base: the window's own for Load Ad, or those New Ad leaves.
bool loadAdFile(TPagesDlg& form, const std::string& path, bool reportUnreadable, AdFileKinds kinds,
                const std::optional<AdFields>& base = std::nullopt)
{
    const AdFields before = form.ReadFields();
    AdFields fields = base.value_or(before);
    const AdFileRead read = ReadAdFile(path, platform::ShownPath(path), fields, kinds);
    const bool loaded = read.status == AdFileLoad::Loaded || read.status == AdFileLoad::Corrupted;
    if (loaded)
        applyChanges(form, before, fields);
    if (read.message && (loaded || reportUnreadable))
        ShowMessage(*read.message);
    return loaded;
}

} // namespace

bool LoadAdFile(TPagesDlg& form, const std::string& path, AdFileKinds kinds)
{
    return loadAdFile(form, path, false, kinds);
}

void LoadAdFileOrReport(TPagesDlg& form, const std::string& path)
{
    loadAdFile(form, path, true, AdFileKinds::RegularOnly);
}

void OpenAdFile(TPagesDlg& form, const std::string& path)
{
    AdFields cleared = form.ReadFields();
    ClearForNewAd(cleared);
    loadAdFile(form, path, true, AdFileKinds::RegularOnly, cleared);
}

void TPagesDlg::btnNewAdClick()
{
    if (ShowMessage(messages::kClearFieldsQuestion, platform::Buttons::YesNo) !=
        platform::Answer::Yes)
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
    OpenDialog1.InitialDir = DialogStartFolder();
    if (!OpenDialog1.Execute())
        return;
    LoadAdFileOrReport(*this, OpenDialog1.FileName);
}

void TPagesDlg::btnSaveAdClick()
{
    SaveDialog1.DefaultExt = kAdFileExt;
    SaveDialog1.Filter = kSaveFilter;
    SaveDialog1.InitialDir = DialogStartFolder();
    if (!SaveDialog1.Execute())
        return;
    if (const auto failure = SaveAdFile(SaveAdFilePath(SaveDialog1.FileName),
                                        platform::ShownPath(SaveDialog1.FileName), ReadFields()))
        ShowMessage(*failure);
}
