#include "platform/QtDesktop.h"

#include "core/io/MemoryFile.h"

#include <QApplication>
#include <QClipboard>
#include <QColorDialog>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>

namespace platform {
namespace {

QColor toQColor(Color color)
{
    return QColor(color.red(), color.green(), color.blue());
}

Color fromQColor(const QColor& color)
{
    return Color::fromRgb(color.red(), color.green(), color.blue());
}

} // namespace

QtDesktop::QtDesktop()
{
    // Qt's colour dialog keeps its custom colours in the settings file that all Qt programs
    // share, and its file dialog its folders. The program keeps no settings: the dialogs keep
    // theirs in memory for the run, and Qt's settings point below a file, where no folder can
    // ever be made, so that nothing is written nor left behind by a run that is killed. On
    // Windows, whose settings are the registry wherever they point, the dialogs of the program's
    // own Qt keep none (tools/windows-qt-no-settings.patch).
    for (const auto format : {QSettings::NativeFormat, QSettings::IniFormat})
        QSettings::setPath(format, QSettings::UserScope, QStringLiteral("/dev/null/settings"));
    setUpClipboard();
}

QString QtDesktop::executablePath() const
{
    return QCoreApplication::applicationFilePath();
}

Answer QtDesktop::showMessageBox(const MessageBoxRequest& request)
{
    QMessageBox box(request.icon == Icon::Error ? QMessageBox::Critical : QMessageBox::NoIcon,
                    request.caption, request.text, QMessageBox::NoButton,
                    QApplication::activeWindow());
    if (request.buttons == Buttons::YesNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
    } else {
        box.setStandardButtons(QMessageBox::Ok);
    }
    switch (box.exec()) {
    case QMessageBox::Yes:
        return Answer::Yes;
    case QMessageBox::No:
        return Answer::No;
    case QMessageBox::Ok:
        return Answer::Ok;
    default:
        return Answer::Cancel;
    }
}

bool QtDesktop::setClipboardText(const QString& text)
{
    // An X server refuses the selection to a program whose last event is older than another
    // program's claim, and Qt only warns; asked back, the clipboard then answers the other text.
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText(text);
    if (clipboard->text() != text)
        return false;
    clipboardText_ = text;
    return true;
}

void QtDesktop::keepClipboard()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    // Only the ad: not a text the user copied from a field since.
    if (clipboardText_.isNull() || !clipboard->ownsClipboard() ||
        clipboard->text() != clipboardText_)
        return;
    QProcess keeper;
    const QString platform = QGuiApplication::platformName();
    if (platform == u"xcb") {
        // It leaves the text to a clipboard manager where one runs, as Qt does at exit.
        keeper.setProgram(QFileInfo(executablePath()).path() +
                          QStringLiteral("/bidloom-clipboard"));
    } else if (platform.startsWith(u"wayland")) {
        // wl-copy serves it as the keeper does, until the clipboard has another owner.
        keeper.setProgram(QStandardPaths::findExecutable(QStringLiteral("wl-copy")));
        keeper.setArguments({QStringLiteral("--type"), QStringLiteral("text/plain;charset=utf-8")});
    }
    if (keeper.program().isEmpty())
        return;

    // The text goes through memory of its own that only the keeper then holds: no file, and
    // no pipe that could fill and keep the program from ending.
    const QByteArray bytes = clipboardText_.toUtf8();
    const std::optional<MemoryFile> text =
        MemoryFile::Holding(std::string_view(bytes.constData(), std::size_t(bytes.size())));
    if (!text)
        return;
    // It outlives the window, in a session of its own (as startDetached starts it): it holds
    // none of the window's streams, so a pipe from the window ends with the window, nor its
    // working folder, so the disk it was started from can be unmounted.
    keeper.setStandardInputFile(QFile::decodeName(QByteArray::fromStdString(text->path())));
    keeper.setStandardOutputFile(QProcess::nullDevice());
    keeper.setStandardErrorFile(QProcess::nullDevice());
    keeper.setWorkingDirectory(QStringLiteral("/"));
    if (keeper.startDetached())
        waitUntilClipboardTaken();
}

// On X11, a program that still owns the clipboard as it ends hands it to the clipboard manager
// and waits for the manager's answer, up to five seconds, which some managers never give. Once
// the keeper has taken the clipboard, this program owns nothing and ends at once; the keeper
// hands the text on.
void QtDesktop::waitUntilClipboardTaken()
{
    constexpr int kKeeperStartMs = 3000;
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard->ownsClipboard())
        return;
    QEventLoop loop;
    QObject::connect(clipboard, &QClipboard::changed, &loop, [&loop, clipboard] {
        if (!clipboard->ownsClipboard())
            loop.quit();
    });
    QTimer::singleShot(kKeeperStartMs, &loop, &QEventLoop::quit);
    loop.exec();
}

void QtDesktop::openUrl(const QUrl& url)
{
    QDesktopServices::openUrl(url);
}

QStringList qtNameFilters(const QString& filter)
{
    const QStringList parts = filter.split(u'|');
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString patterns = QString(parts[i + 1]).replace(u';', u' ');
        // Qt reads the patterns from the parentheses of the description.
        filters << (parts[i].contains(u'(' + patterns + u')')
                        ? parts[i]
                        : parts[i] + QStringLiteral(" (") + patterns + u')');
    }
    return filters;
}

std::optional<QString> QtDesktop::chooseFile(const FileDialogRequest& request)
{
    QFileDialog dialog(QApplication::activeWindow());
    const bool save = request.kind == FileDialogKind::Save;
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Neither dialog insists on an existing file, nor asks before one is replaced.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setNameFilters(qtNameFilters(request.filter));
    if (!request.folder.isEmpty())
        dialog.setDirectory(request.folder);
    if (!request.fileName.isEmpty())
        dialog.selectFile(request.fileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

std::optional<ColorDialogResult> QtDesktop::chooseColor(const ColorDialogRequest& request)
{
    for (int i = 0; i < int(request.customColors.size()); ++i)
        QColorDialog::setCustomColor(i, toQColor(request.customColors[std::size_t(i)]));
    QColorDialog dialog(toQColor(request.color), QApplication::activeWindow());
    // Qt's own dialog everywhere, so that it looks and behaves the same on every desktop.
    dialog.setOption(QColorDialog::DontUseNativeDialog);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    ColorDialogResult result{fromQColor(dialog.selectedColor()), {}};
    for (int i = 0; i < int(result.customColors.size()); ++i)
        result.customColors[std::size_t(i)] = fromQColor(QColorDialog::customColor(i));
    return result;
}

} // namespace platform
