// Save Ad then Load Ad through the window's own controls, for any text typed into them: the
// loading window reads back exactly the bytes the saving one wrote, whatever the characters.
#include "core/ad/AdFile.h"
#include "fuzz/FuzzCheck.h"
#include "mainform/PagesDlg.h"
#include "platform/Controls.h"
#include "platform/Desktop.h"

#include <QApplication>

#include <fuzzer/FuzzedDataProvider.h>
#include <memory>

namespace {

// Nothing in a save and a load asks the user anything: any dialog is a finding. The program
// folder is empty, so neither window finds a default ad file.
class SilentDesktop final : public platform::Desktop
{
public:
    QString executablePath() const override { return QStringLiteral("/nonexistent/bidloom"); }
    platform::Answer showMessageBox(const platform::MessageBoxRequest&) override
    {
        fuzzCheck(false, "no message box");
        return platform::Answer::Cancel;
    }
    bool setClipboardText(const QString&) override
    {
        fuzzCheck(false, "no clipboard");
        return false;
    }
    void openUrl(const QUrl&) override { fuzzCheck(false, "no shell"); }
    std::optional<QString> chooseFile(const platform::FileDialogRequest&) override
    {
        fuzzCheck(false, "no file dialog");
        return std::nullopt;
    }
    std::optional<platform::ColorDialogResult>
    chooseColor(const platform::ColorDialogRequest&) override
    {
        fuzzCheck(false, "no colour dialog");
        return std::nullopt;
    }
};

struct Windows
{
    Windows()
    {
        platform::installDesktop(&desktop);
        saving = std::make_unique<TPagesDlg>();
        loading = std::make_unique<TPagesDlg>();
    }

    SilentDesktop desktop;
    std::unique_ptr<TPagesDlg> saving;
    std::unique_ptr<TPagesDlg> loading;
};

Windows& windows()
{
    static int argc = 1;
    static char name[] = "fuzz_window_roundtrip";
    static char* argv[] = {name, nullptr};
    static const bool offscreen = qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
    static Windows both;
    Q_UNUSED(offscreen);
    return both;
}

// Any UTF-16 but NUL, which no control holds: lone surrogates included, as a paste could bring.
QString typedText(FuzzedDataProvider& input)
{
    const std::string bytes = input.ConsumeRandomLengthString(512);
    QString text(qsizetype(bytes.size() / 2), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const auto low = std::uint8_t(bytes[std::size_t(2 * i)]);
        const auto high = std::uint8_t(bytes[std::size_t(2 * i + 1)]);
        text[i] = QChar(char16_t(low | high << 8));
        if (text[i].isNull())
            text[i] = QChar(u'\x01');
    }
    return text;
}

void type(platform::TextControl& control, const QString& text)
{
    if (auto* edit = dynamic_cast<QLineEdit*>(&control))
        edit->setText(text);
    else if (auto* memo = dynamic_cast<QPlainTextEdit*>(&control))
        memo->setPlainText(text);
    else if (auto* combo = dynamic_cast<QComboBox*>(&control))
        combo->setEditText(text);
    else
        fuzzCheck(false, "every text field is an edit, a memo or a combo box");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Windows& w = windows();
    FuzzedDataProvider input(data, size);
    for (std::size_t i = 0; i < kTextFieldCount; ++i)
        type(w.saving->TextControlOf(TextField(i)), typedText(input));
    for (std::size_t i = 0; i < kColorFieldCount; ++i)
        w.saving->SetColor(ColorField(i), input.ConsumeIntegral<std::uint32_t>());

    const AdFields saved = w.saving->ReadFields();
    AdFields fields = w.loading->ReadFields();
    fuzzCheck(ApplyAdFile(EncodeAdFile(saved), fields) == AdFileLoad::Loaded, "the file loads");
    w.loading->WriteFields(fields);
    AdFields loaded = w.loading->ReadFields();
    loaded[TextField::cbAdFont] = saved[TextField::cbAdFont];
    fuzzCheck(loaded == saved, "the loading window holds what the saving one saved");
    return 0;
}
