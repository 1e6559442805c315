// Generate Ad in a process of its own: the second instance of the program in the fault tests.
// usage: fault_generate PROGRAM_DIR TEMPLATE TITLE [BYTES GATE]
// With BYTES and GATE, the expansion stops once it has read BYTES of the template and goes on
// only when the file GATE exists: the instance is then caught in the middle of its expansion.
// Exits 0 when Generate returned 1 and showed nothing; prints every message it showed.
#include "core/template/ValueList.h"
#include "platform/Ansi.h"
#include "tests/support/ScriptedDesktop.h"
#include "ufuncs/Ufuncs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <string>
#include <unistd.h>

namespace {

std::string heldTemplate; // the template's full path; empty: nothing is held
std::size_t holdAfter = 0;
std::string gate;
std::size_t templateBytesRead = 0;

bool isHeldTemplate(int fd)
{
    char target[4096];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t length = ::readlink(link.c_str(), target, sizeof target);
    return length > 0 && std::string(target, std::size_t(length)) == heldTemplate;
}

} // namespace

// Defined in the program itself, this comes before the C library's read, for Qt's calls too.
// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
extern "C" ssize_t read(int fd, void* buffer, size_t count)
{
    using Read = ssize_t(int, void*, size_t);
    static Read* const original = reinterpret_cast<Read*>(dlsym(RTLD_NEXT, "read"));
    if (heldTemplate.empty() || !isHeldTemplate(fd))
        return original(fd, buffer, count);
    if (templateBytesRead >= holdAfter) {
        while (::access(gate.c_str(), F_OK) != 0)
            ::usleep(10000);
        heldTemplate.clear();
    }
    const ssize_t got = original(fd, buffer, count);
    if (got > 0)
        templateBytesRead += std::size_t(got);
    return got;
}

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 4 && argc != 6) {
        std::fprintf(stderr, "usage: fault_generate PROGRAM_DIR TEMPLATE TITLE [BYTES GATE]\n");
        return 2;
    }
    if (argc == 6) {
        holdAfter = std::strtoull(argv[4], nullptr, 10);
        gate = argv[5];
        heldTemplate = QFileInfo(QString::fromLocal8Bit(argv[2])).absoluteFilePath().toStdString();
    }
    platform::ScriptedDesktop desktop;
    desktop.setExecutablePath(
        QDir(QString::fromLocal8Bit(argv[1])).filePath(QStringLiteral("bidloom")));
    // Answered, so that a message is recorded and reported rather than failing a test.
    for (int i = 0; i < 8; ++i)
        desktop.queueAnswer(platform::Answer::Ok);

    AdFields fields;
    fields[TextField::EdItemTitle] = argv[3];
    const int result = Generate(MakeValueList(fields), argv[2]);
    for (const auto& box : desktop.messageBoxes())
        std::printf("%s: %s\n", qPrintable(box.caption), qPrintable(box.text));
    return result == 1 && desktop.messageBoxes().empty() ? 0 : 1;
}
