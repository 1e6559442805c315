#include "mainform/LoadAdFile.h"
#include "mainform/PagesDlg.h"
#include "platform/Application.h"
#include "platform/QtDesktop.h"
#include "project/StartArguments.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QTimer>

#include <cstdio>

int main(int argc, char* argv[])
{
    // Read before Qt starts, so that --help, --version and a wrong command line answer on the
    // terminal without a display and open no window.
    const StartArguments start = ParseStartArguments(ProgramArguments(argc, argv));
    if (start.action != StartArguments::Action::Run) {
        const bool usage = start.action == StartArguments::Action::Usage;
        std::fputs(start.text.toLocal8Bit().constData(), usage ? stderr : stdout);
        return usage ? kUsageExit : 0;
    }

    QApplication app(argc, argv);
    // The name a screen reader gives the program, and the class of its X11 window.
    QApplication::setApplicationName(QStringLiteral("Bidloom"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/pictures/icon.png")));
    // A Wayland compositor takes the window's name and icon from the desktop entry of this id.
    QGuiApplication::setDesktopFileName(QStringLiteral(BIDLOOM_APP_ID));
    platform::QtDesktop desktop;
    platform::installDesktop(&desktop);
    platform::Application().SetTitle("Bidloom");

    // A window that cannot be created is reported like any other fault; the program then ends,
    // with exit code 0 as on every path.
    try {
        TPagesDlg PagesDlg;
        PagesDlg.setGeometry(
            QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, PagesDlg.size(),
                                QGuiApplication::primaryScreen()->availableGeometry()));
        PagesDlg.show();
        // The file named on the command line, once the window is up and its own start-up load
        // is done: the window then shows that file, not the default ad.
        if (start.file) {
            const std::string path = StartFilePath(*start.file);
            QTimer::singleShot(0, &PagesDlg, [&PagesDlg, path] {
                try {
                    OpenAdFile(PagesDlg, path);
                } catch (...) {
                    ShowCurrentException();
                }
            });
        }
        app.exec();
    } catch (...) {
        ShowCurrentException();
    }
    desktop.keepClipboard();
    return 0;
}
