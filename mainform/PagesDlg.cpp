#include "mainform/PagesDlg.h"

#include "core/Messages.h"
#include "mainform/LoadAdFile.h"
#include "mainform/TextsPage.h"
#include "platform/Application.h"
#include "platform/Controls.h"
#include "ufuncs/Ufuncs.h"
#include "ufuncs/UserFiles.h"

#include <QAccessibleWidget>
#include <QEvent>

namespace {

// To a screen reader the window is a frame named by its caption; Qt calls a plain widget a
// filler, even when it is a window of its own.
class FormAccessible final : public QAccessibleWidget
{
public:
    explicit FormAccessible(TPagesDlg* form) : QAccessibleWidget(form, QAccessible::Window) {}
};

QAccessibleInterface* formAccessible(const QString& className, QObject* object)
{
    if (className == u"TPagesDlg") {
        if (auto* form = qobject_cast<TPagesDlg*>(object))
            return new FormAccessible(form);
    }
    return nullptr;
}

} // namespace

TPagesDlg::TPagesDlg(QWidget* parent) : QWidget(parent)
{
    static const bool accessible = [] {
        QAccessible::installFactory(formAccessible);
        return true;
    }();
    Q_UNUSED(accessible);
    setObjectName(QStringLiteral("PagesDlg"));
    buildWindow();

    // The form's initial contents; the colours are set by FormCreate.
    const AdFields initial;
    for (std::size_t i = 0; i < kTextFieldCount; ++i)
        textControls_[i]->SetText(initial.texts[i]);

    // Not through runHandler: a window that cannot be created ends the program (see main).
    FormCreate();
}

TPagesDlg::~TPagesDlg() = default;

void TPagesDlg::connectClick(QAbstractButton* button, const std::function<void()>& handler)
{
    connect(button, &QAbstractButton::clicked, this, [this, handler] { runHandler(handler); });
}

void ShowCurrentException()
{
    try {
        throw;
    } catch (const std::exception& error) {
        platform::Application().ShowException(error.what());
    } catch (...) {
        platform::Application().ShowException(std::string(messages::kUnknownException));
    }
}

void TPagesDlg::runHandler(const std::function<void()>& handler)
{
    try {
        handler();
    } catch (...) {
        ShowCurrentException();
    }
}

void TPagesDlg::changeEvent(QEvent* event)
{
    // Only the first activation is the form's: Qt activates the window again each time one of
    // its message boxes or dialogs closes.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && !activated_) {
        activated_ = true;
        runHandler([this] { FormActivate(); });
    }
    QWidget::changeEvent(event);
}

void TPagesDlg::FormCreate()
{
    for (std::size_t i = 0; i < kColorFieldCount; ++i)
        SetColor(ColorField(i), kBlack);
    SetColor(ColorField::BckGndColor, kWhite);
    // Where the program may not write, its user's own default ad comes first; the one beside the
    // program is then a default that a package or an administrator ships, and none that another
    // user may have put there.
    if (!ProgramFolderWritable() &&
        LoadAdFile(*this, UserFilePath(kDefaultAdFileName), AdFileKinds::RegularNotLink))
        return;
    if (!OthersMayWriteInProgramFolder())
        LoadAdFile(*this, AddExepath(kDefaultAdFileName));
}

platform::TextControl& TPagesDlg::TextControlOf(TextField field) const
{
    return *textControls_[std::size_t(field)];
}

Color TPagesDlg::ColorOf(ColorField field) const
{
    return colors_[std::size_t(field)];
}

AdFields TPagesDlg::ReadFields() const
{
    AdFields fields;
    for (std::size_t i = 0; i < kTextFieldCount; ++i)
        fields.texts[i] = textControls_[i]->Text();
    fields.colors = colors_;
    return fields;
}

void TPagesDlg::WriteFields(const AdFields& fields)
{
    for (std::size_t i = 0; i < kTextFieldCount; ++i)
        textControls_[i]->SetText(fields.texts[i]);
    for (std::size_t i = 0; i < kColorFieldCount; ++i)
        SetColor(ColorField(i), fields.colors[i]);
}

// The field keeps a high byte read from an ad file; the button, like the ad, shows the colour
// without it.
void TPagesDlg::SetColor(ColorField field, Color color)
{
    colors_[std::size_t(field)] = color;
    colorButtons_[std::size_t(field)]->SetShownColor(
        QColor(color.red(), color.green(), color.blue()));
}

void TPagesDlg::lbTextsChange()
{
    texts_->Chosen();
}

void TPagesDlg::btnTextAddClick()
{
    texts_->Add();
}

void TPagesDlg::btnTextRenameClick()
{
    texts_->Rename();
}

void TPagesDlg::btnTextSaveClick()
{
    texts_->Save();
}

void TPagesDlg::btnTextRemoveClick()
{
    texts_->Remove();
}
