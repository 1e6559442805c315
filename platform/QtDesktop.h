#pragma once

#include "platform/Desktop.h"

namespace platform {

// The real desktop: Qt's dialogs and message boxes, the system clipboard and the default
// handlers of QDesktopServices.
class QtDesktop final : public Desktop
{
public:
    QtDesktop();

    QString executablePath() const override;
    Answer showMessageBox(const MessageBoxRequest& request) override;
    bool setClipboardText(const QString& text) override;
    void openUrl(const QUrl& url) override;
    std::optional<QString> chooseFile(const FileDialogRequest& request) override;
    std::optional<ColorDialogResult> chooseColor(const ColorDialogRequest& request) override;

    // Once the window has gone: an ad this program still holds on the clipboard is handed to a
    // small process that keeps it there until another program takes the clipboard. Returns at
    // once; when that process cannot start, the ad goes with this program.
    void keepClipboard();

private:
    void setUpClipboard(); // the bytes the system clipboard is given
    void waitUntilClipboardTaken();

    QString clipboardText_; // the last text put on the clipboard
};

// "Bidloom (*.bdl)|*.bdl|..." as a Qt name filter list.
QStringList qtNameFilters(const QString& filter);

} // namespace platform
