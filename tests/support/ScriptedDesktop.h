#pragma once

#include "platform/Desktop.h"

#include <QStringList>

#include <deque>
#include <functional>
#include <vector>

namespace platform {

// The desktop of the tests: every message box and dialog takes the next queued answer and is
// recorded, the clipboard and the shell only record. A box or dialog that finds no answer queued
// fails the running test at once and is answered Cancel, so nothing ever blocks.
class ScriptedDesktop final : public Desktop
{
public:
    ScriptedDesktop();
    ~ScriptedDesktop() override;

    // --- answers, used in the order queued
    void queueAnswer(Answer answer) { answers_.push_back(answer); }
    // A file name chosen, or nothing for Cancel.
    void queueFileName(const std::optional<QString>& fileName)
    {
        fileNames_.push_back(fileName ? *fileName : QString());
    }
    void queueColor(std::optional<ColorDialogResult> result) { colors_.push_back(result); }
    void setExecutablePath(QString path) { executablePath_ = std::move(path); }
    // Called while each message box is up, to look at the world as the user sees it then.
    // Another program keeps the clipboard: setting it changes nothing and fails.
    void setClipboardTaken(bool taken) { clipboardTaken_ = taken; }
    void setWhileMessageBoxShown(std::function<void(const MessageBoxRequest&)> probe)
    {
        whileMessageBoxShown_ = std::move(probe);
    }

    // --- what the program showed and did
    const std::vector<MessageBoxRequest>& messageBoxes() const { return messageBoxes_; }
    const std::vector<FileDialogRequest>& fileDialogs() const { return fileDialogs_; }
    const std::vector<ColorDialogRequest>& colorDialogs() const { return colorDialogs_; }
    const QStringList& clipboardTexts() const { return clipboardTexts_; }
    const std::vector<QUrl>& openedUrls() const { return openedUrls_; }
    // The system clipboard's text as the program left it.
    QString clipboard() const
    {
        return clipboardTexts_.isEmpty() ? QString() : clipboardTexts_.back();
    }

    // Answers queued that nothing asked for.
    bool allAnswersUsed() const
    {
        return answers_.empty() && fileNames_.empty() && colors_.empty();
    }
    void clearRecords();

    QString executablePath() const override { return executablePath_; }
    Answer showMessageBox(const MessageBoxRequest& request) override;
    bool setClipboardText(const QString& text) override;
    void openUrl(const QUrl& url) override { openedUrls_.push_back(url); }
    std::optional<QString> chooseFile(const FileDialogRequest& request) override;
    std::optional<ColorDialogResult> chooseColor(const ColorDialogRequest& request) override;

private:
    QString executablePath_;
    bool clipboardTaken_ = false;
    std::function<void(const MessageBoxRequest&)> whileMessageBoxShown_;
    std::deque<Answer> answers_;
    std::deque<QString> fileNames_; // a null string stands for Cancel
    std::deque<std::optional<ColorDialogResult>> colors_;
    std::vector<MessageBoxRequest> messageBoxes_;
    std::vector<FileDialogRequest> fileDialogs_;
    std::vector<ColorDialogRequest> colorDialogs_;
    QStringList clipboardTexts_;
    std::vector<QUrl> openedUrls_;
};

} // namespace platform
