#pragma once

#include <QString>

#include <string>
#include <vector>

class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QWidget;
class SharedTextStore;

// The page "Texts": the seller's shared texts, which templates put in by {TEXT NAME}, listed,
// added, renamed, edited and removed. The page only reads and writes its controls; the texts are
// the user's folder of them (core/io's SharedTextStore), where every change is whole or nothing.
// A text whose file cannot be shown (binary, too large) is shown as nothing, and read-only, so
// that no save can replace it unseen; it can still be renamed or removed.
class TextsPage
{
public:
    // Makes the page's controls on sheet.
    explicit TextsPage(QWidget* sheet);
    // The controls are the sheet's: one page of them.
    TextsPage(const TextsPage&) = delete;
    TextsPage& operator=(const TextsPage&) = delete;

    // The controls that take the focus, in the tab order.
    std::vector<QWidget*> focusOrder() const;
    QListWidget* list() const { return list_; }
    QPushButton* addButton() const { return add_; }
    QPushButton* renameButton() const { return rename_; }
    QPushButton* saveButton() const { return save_; }
    QPushButton* removeButton() const { return remove_; }

    // The page is shown: the folder is listed again, what it holds that is no text told.
    void Shown();
    // The page is left, or an ad is to be made of the texts: the text being edited is saved, if
    // changed; false when that failed (and was told).
    bool Settle();
    // Another text is chosen in the list: the one being edited is saved first, if changed.
    void Chosen();
    void Add();
    void Rename();
    void Save();
    void Remove();

private:
    SharedTextStore store() const;
    // Lists the folder, choosing the text of that name; tells what is wrong in it when asked.
    void relist(const QString& choose, bool tell);
    // Shows the text of that name in the editor, or nothing.
    void show(const QString& name);
    // Saves the editor's text when it was changed; false when that failed (and was told).
    bool saveChanges();
    // The editor's text as its file keeps it: UTF-8, with the line breaks the file had.
    std::string editedText() const;
    // The name box's name, when it is one a text may have; else told, and nothing.
    bool nameInBox(std::string& name) const;

    QListWidget* list_;
    QLineEdit* name_;
    QPlainTextEdit* text_;
    QPushButton* add_;
    QPushButton* rename_;
    QPushButton* save_;
    QPushButton* remove_;
    QString shown_;         // the text in the editor; empty for none
    bool readable_ = false; // the text's file could be shown
    bool crLf_ = false;     // its file breaks lines with CR LF
    bool listing_ = false;
};
