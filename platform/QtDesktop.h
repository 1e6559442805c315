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
};

// "Bidloom (*.bdl)|*.bdl|..." as a Qt name filter list.
QStringList qtNameFilters(const QString& filter);

} // namespace platform
