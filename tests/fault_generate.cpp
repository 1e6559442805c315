// Generate Ad in a process of its own: the second instance of the program in the fault tests.
// usage: fault_generate PROGRAM_DIR TEMPLATE TITLE
// Exits 0 when Generate returned 1 and showed nothing; prints every message it showed.
#include "platform/Ansi.h"
#include "platform/ScriptedDesktop.h"
#include "ufuncs/Ufuncs.h"
#include "ufuncs/ValueList.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: fault_generate PROGRAM_DIR TEMPLATE TITLE\n");
        return 2;
    }
    platform::ScriptedDesktop desktop;
    desktop.setExecutablePath(
        QDir(QString::fromLocal8Bit(argv[1])).filePath(QStringLiteral("bidloom")));
    // Answered, so that a message is recorded and reported rather than failing a test.
    for (int i = 0; i < 8; ++i)
        desktop.queueAnswer(platform::Answer::Ok);

    AdFields fields;
    fields[TextField::EdItemTitle] = argv[3];
    const int result =
        Generate(MakeValueList(fields), platform::ansi::encode(QString::fromLocal8Bit(argv[2])));
    for (const auto& box : desktop.messageBoxes())
        std::printf("%s: %s\n", qPrintable(box.caption), qPrintable(box.text));
    return result == 1 && desktop.messageBoxes().empty() ? 0 : 1;
}
