#include "mainform/PagesDlg.h"
#include "platform/Application.h"
#include "platform/QtDesktop.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QStyle>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/pictures/icon.png")));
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
        app.exec();
    } catch (...) {
        ShowCurrentException();
    }
    desktop.keepClipboard();
    return 0;
}
