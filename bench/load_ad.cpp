// Load Ad in the real window: writes an ad file of the given shape and size, shows the main
// window with its "Item" page in front, loads the file as Load Ad does and prints the seconds
// until the window has painted the result, then the peak resident memory in KiB. Run it on a
// real display (or Xvfb), not offscreen: the text layout is what is measured.
// usage: load_ad SHAPE BYTES FILE
//   legacy-lines  a legacy file of 1-character lines, all glued into one description line
//   memo-breaks   an ad file whose description is nothing but line breaks (a bare CR each)
//   memo-lines    an ad file whose description is 1-character lines (CR LF)
//   memo-line     an ad file whose description is one line
//   every-field   an ad file whose every text holds an equal share
#include "core/ad/AdFile.h"
#include "mainform/LoadAdFile.h"
#include "mainform/PagesDlg.h"
#include "platform/Ansi.h"
#include "platform/QtDesktop.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTabWidget>

#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <sys/resource.h>

namespace {

std::string repeated(std::string_view unit, std::size_t bytes)
{
    std::string text;
    text.reserve(bytes + unit.size());
    while (text.size() + unit.size() <= bytes)
        text += unit;
    return text;
}

std::string adFileWith(const std::string& description)
{
    AdFields fields;
    fields[TextField::EdDescription] = description;
    return EncodeAdFile(fields);
}

// The file's bytes, or empty for an unknown shape.
std::string fileOf(std::string_view shape, std::size_t bytes)
{
    if (shape == "legacy-lines") {
        std::string file =
            repeated("line\r\n", std::size_t{10} * 6); // the fields before the description
        file += repeated("x\r", bytes - file.size());
        return file;
    }
    if (shape == "memo-breaks")
        return adFileWith(repeated("\r", bytes - 60));
    if (shape == "memo-lines")
        return adFileWith(repeated("x\r\n", bytes - 60));
    if (shape == "memo-line")
        return adFileWith(repeated("x", bytes - 60));
    if (shape == "every-field") {
        AdFields fields;
        for (std::size_t i = 0; i < kTextFieldCount; ++i)
            fields.texts[i] = repeated("x", (bytes - 120) / kTextFieldCount);
        return EncodeAdFile(fields);
    }
    return {};
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: load_ad SHAPE BYTES FILE\n");
        return 2;
    }
    const std::string file = fileOf(argv[1], std::strtoull(argv[2], nullptr, 10));
    if (file.empty()) {
        std::fprintf(stderr, "load_ad: no shape \"%s\"\n", argv[1]);
        return 2;
    }
    QFile out(QString::fromLocal8Bit(argv[3]));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        out.write(file.data(), qint64(file.size())) != qint64(file.size()))
        return 1;
    out.close();

    platform::QtDesktop desktop;
    platform::installDesktop(&desktop);
    TPagesDlg form;
    form.findChild<QTabWidget*>()->setCurrentIndex(0); // "Item", where the description is
    form.show();
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();

    QElapsedTimer clock;
    clock.start();
    LoadAdFile(form, QFile::encodeName(out.fileName()).toStdString());
    form.repaint();
    QCoreApplication::processEvents();
    const double seconds = double(clock.nsecsElapsed()) / 1e9;

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%.3f %ld\n", seconds, usage.ru_maxrss);
    return 0;
}
