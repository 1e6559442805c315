#pragma once

#include "core/ad/Color.h"

#include <QString>
#include <QUrl>

#include <array>
#include <optional>

// Everything the program asks of the desktop goes through one Desktop: the real one shows Qt
// dialogs and talks to the system clipboard and the default handlers; a scripted one answers
// tests. Nothing else in the program shows a dialog or touches the clipboard.
namespace platform {

enum class Buttons { Ok, YesNo };
enum class Icon { None, Error };
enum class Answer { Ok, Yes, No, Cancel };

struct MessageBoxRequest
{
    QString text;
    QString caption;
    Buttons buttons = Buttons::Ok;
    Icon icon = Icon::None;
};

enum class FileDialogKind { Open, Save };

struct FileDialogRequest
{
    FileDialogKind kind = FileDialogKind::Open;
    QString fileName;   // offered in the name box; the last name chosen, or empty
    QString defaultExt; // added to a name typed without an extension
    QString filter;     // "Description|pattern|Description|pattern..."
    QString folder;     // where it opens while no name is offered; empty: the platform's choice
};

using CustomColorList = std::array<Color, 16>;

struct ColorDialogRequest
{
    Color color;
    CustomColorList customColors{};
};

struct ColorDialogResult
{
    Color color;
    CustomColorList customColors{};
};

class Desktop
{
public:
    virtual ~Desktop() = default;

    // Full path of the running executable.
    virtual QString executablePath() const = 0;
    virtual Answer showMessageBox(const MessageBoxRequest& request) = 0;
    // Puts the text on the clipboard; true when the clipboard then holds it, false when another
    // program kept it.
    virtual bool setClipboardText(const QString& text) = 0;
    // Hands a file, web address or mail link to the desktop's default handler; never waits.
    virtual void openUrl(const QUrl& url) = 0;
    // The chosen file name as typed or picked, or nothing when cancelled.
    virtual std::optional<QString> chooseFile(const FileDialogRequest& request) = 0;
    virtual std::optional<ColorDialogResult> chooseColor(const ColorDialogRequest& request) = 0;
};

// The desktop in use; installing one replaces the previous one, which the caller still owns.
Desktop& desktop();
void installDesktop(Desktop* desktop);

// Installs a desktop for the lifetime of a scope and puts the previous one back.
class ScopedDesktop
{
public:
    explicit ScopedDesktop(Desktop& desktop);
    ~ScopedDesktop();
    ScopedDesktop(const ScopedDesktop&) = delete;
    ScopedDesktop& operator=(const ScopedDesktop&) = delete;

private:
    Desktop* previous_;
};

} // namespace platform
