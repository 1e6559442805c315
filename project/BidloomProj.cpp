#include "PagesDlg.h"

#include "Application.h"
#include "QtDesktop.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    platform::QtDesktop desktop;
    platform::installDesktop(&desktop);
    platform::Application().SetTitle("Bidloom");

    TPagesDlg PagesDlg;
    PagesDlg.show();
    app.exec();
    return 0;
}
