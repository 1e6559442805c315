#include "mainform/TextsPage.h"

#include "core/Messages.h"
#include "core/io/SharedTextStore.h"
#include "core/io/UserDataFolder.h"
#include "core/template/SharedTexts.h"
#include "platform/Ansi.h"
#include "platform/FileNames.h"
#include "ufuncs/Ufuncs.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

QPushButton* button(QWidget* sheet, const char* name, const QString& caption, const QString& hint,
                    QRect place)
{
    auto* made = new QPushButton(caption, sheet);
    made->setObjectName(QString::fromLatin1(name));
    made->setToolTip(hint);
    made->setAccessibleDescription(hint);
    made->setAutoDefault(false);
    made->setGeometry(place);
    return made;
}

// A name as the messages show it: Windows-1252 text, as every message is.
std::string shownName(const QString& name)
{
    return platform::ansi::encode(name);
}

} // namespace

TextsPage::TextsPage(QWidget* sheet)
{
    auto* caption = new QLabel(QStringLiteral("Name"), sheet);
    caption->setObjectName(QStringLiteral("lblTextName"));
    caption->setGeometry(168, 11, 40, 16);
    list_ = new QListWidget(sheet);
    list_->setObjectName(QStringLiteral("lbTexts"));
    list_->setGeometry(8, 8, 150, 277);
    list_->setAccessibleName(QStringLiteral("Shared texts"));
    list_->setToolTip(QStringLiteral("The shared texts that templates put in by {TEXT NAME}"));
    name_ = new QLineEdit(sheet);
    name_->setObjectName(QStringLiteral("edTextName"));
    name_->setGeometry(210, 8, 200, 24);
    name_->setAccessibleName(QStringLiteral("Name"));
    name_->setToolTip(QStringLiteral("The text's name: letters, digits, - and _"));
    text_ = new QPlainTextEdit(sheet);
    text_->setObjectName(QStringLiteral("mmText"));
    text_->setGeometry(168, 40, 372, 212);
    text_->setAccessibleName(QStringLiteral("Text"));
    text_->setToolTip(QStringLiteral("The text, HTML as the ad takes it"));
    text_->setTabChangesFocus(true);
    add_ = button(sheet, "btnTextAdd", QStringLiteral("Add"),
                  QStringLiteral("Add a text of the name and the text typed"), {168, 260, 69, 25});
    rename_ = button(sheet, "btnTextRename", QStringLiteral("Rename"),
                     QStringLiteral("Give the chosen text the name typed"), {245, 260, 69, 25});
    save_ = button(sheet, "btnTextSave", QStringLiteral("Save"),
                   QStringLiteral("Save the chosen text"), {322, 260, 69, 25});
    remove_ = button(sheet, "btnTextRemove", QStringLiteral("Remove"),
                     QStringLiteral("Remove the chosen text"), {399, 260, 69, 25});
}

std::vector<QWidget*> TextsPage::focusOrder() const
{
    return {list_, name_, text_, add_, rename_, save_, remove_};
}

SharedTextStore TextsPage::store() const
{
    const std::string folder = UserSharedTextsFolder();
    return SharedTextStore(folder, platform::ShownPath(folder));
}

void TextsPage::Shown()
{
    if (!saveChanges())
        return;
    relist(shown_, true);
}

bool TextsPage::Settle()
{
    return saveChanges();
}

void TextsPage::relist(const QString& choose, bool tell)
{
    std::vector<Message> notices;
    const std::vector<std::string> names = store().list(notices);
    listing_ = true;
    list_->clear();
    for (const std::string& name : names)
        list_->addItem(QString::fromStdString(name));
    const auto found = list_->findItems(choose, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (!found.isEmpty())
        list_->setCurrentItem(found.front());
    listing_ = false;
    show(found.isEmpty() ? QString() : choose);
    if (tell) {
        for (const Message& notice : notices)
            ShowMessage(notice);
    }
}

void TextsPage::show(const QString& name)
{
    shown_ = name;
    readable_ = false;
    crLf_ = false;
    name_->setText(name);
    text_->clear();
    if (!name.isEmpty()) {
        const SharedTextStore::Text read = store().read(name.toStdString());
        if (read.utf8) {
            readable_ = true;
            crLf_ = read.utf8->find("\r\n") != std::string::npos;
            text_->setPlainText(QString::fromStdString(*read.utf8));
        } else {
            ShowMessage(messages::sharedTextNotShown(*read.problem));
        }
    }
    text_->setReadOnly(!name.isEmpty() && !readable_);
    text_->document()->setModified(false);
}

void TextsPage::Chosen()
{
    if (listing_)
        return;
    const QListWidgetItem* item = list_->currentItem();
    const QString chosen = item != nullptr ? item->text() : QString();
    if (chosen == shown_)
        return;
    if (!saveChanges()) {
        // Back to the text whose changes could not be saved: they are still in the editor.
        listing_ = true;
        const auto found = list_->findItems(shown_, Qt::MatchExactly | Qt::MatchCaseSensitive);
        list_->setCurrentItem(found.isEmpty() ? nullptr : found.front());
        listing_ = false;
        return;
    }
    show(chosen);
}

std::string TextsPage::editedText() const
{
    std::string text = text_->toPlainText().toStdString();
    if (!crLf_)
        return text;
    std::string broken;
    broken.reserve(text.size() + text.size() / 16);
    for (const char c : text) {
        if (c == '\n')
            broken += '\r';
        broken += c;
    }
    return broken;
}

bool TextsPage::nameInBox(std::string& name) const
{
    const QString typed = name_->text();
    name = typed.toStdString();
    if (IsSharedTextName(name))
        return true;
    ShowMessage(messages::noSharedTextName(shownName(typed)));
    return false;
}

bool TextsPage::saveChanges()
{
    if (shown_.isEmpty() || !readable_ || !text_->document()->isModified())
        return true;
    if (const auto failure = store().save(shown_.toStdString(), editedText())) {
        ShowMessage(*failure);
        return false;
    }
    text_->document()->setModified(false);
    return true;
}

void TextsPage::Add()
{
    std::string name;
    if (!nameInBox(name))
        return;
    crLf_ = false; // a new file breaks lines as the editor does
    if (const auto failure = store().add(name, editedText())) {
        ShowMessage(*failure);
        return;
    }
    // A text that was being edited keeps its file as it was: the editor's text is the new one's.
    relist(QString::fromStdString(name), false);
}

void TextsPage::Rename()
{
    if (shown_.isEmpty())
        return;
    std::string name;
    if (!nameInBox(name) || !saveChanges())
        return;
    if (const auto failure = store().rename(shown_.toStdString(), name)) {
        ShowMessage(*failure);
        return;
    }
    relist(QString::fromStdString(name), false);
}

void TextsPage::Save()
{
    if (shown_.isEmpty()) {
        Add();
        return;
    }
    if (!readable_)
        return;
    if (const auto failure = store().save(shown_.toStdString(), editedText())) {
        ShowMessage(*failure);
        return;
    }
    text_->document()->setModified(false);
}

void TextsPage::Remove()
{
    if (shown_.isEmpty())
        return;
    if (ShowMessage(messages::removeSharedTextQuestion(shownName(shown_)),
                    platform::Buttons::YesNo) != platform::Answer::Yes)
        return;
    if (const auto failure = store().remove(shown_.toStdString())) {
        ShowMessage(*failure);
        return;
    }
    relist(QString(), false);
}
