#include "platform/QtDesktop.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <sys/mman.h>
#include <unistd.h>

namespace platform {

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
        keeper.setProgram(QCoreApplication::applicationDirPath() +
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
    const int fd = ::memfd_create("bidloom-clipboard", MFD_CLOEXEC);
    if (fd < 0)
        return;
    QFile text;
    const QByteArray bytes = clipboardText_.toUtf8();
    if (text.open(fd, QIODevice::WriteOnly, QFileDevice::DontCloseHandle) &&
        text.write(bytes) == bytes.size() && text.flush()) {
        // It outlives the window, in a session of its own (as startDetached starts it): it holds
        // none of the window's streams, so a pipe from the window ends with the window, nor its
        // working folder, so the disk it was started from can be unmounted.
        keeper.setStandardInputFile(QStringLiteral("/proc/%1/fd/%2").arg(::getpid()).arg(fd));
        keeper.setStandardOutputFile(QProcess::nullDevice());
        keeper.setStandardErrorFile(QProcess::nullDevice());
        keeper.setWorkingDirectory(QStringLiteral("/"));
        if (keeper.startDetached())
            waitUntilClipboardTaken();
    }
    ::close(fd);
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

} // namespace platform
