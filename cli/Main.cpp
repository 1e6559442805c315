#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "cli/Console.h"
#include "core/Messages.h"
#include "platform/FileNames.h"

#include <QCoreApplication>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <stdio_ext.h>

namespace {

// Output that never reached standard output (a full disk, a file grown to its limit) fails the
// command. Run at exit, so that every way out of the program is checked, --help and --version
// included. Standard output closed from the start is no failure while nothing was written.
void checkStandardOutput()
{
    const bool pending = __fpending(stdout) != 0;
    const bool failedBefore = std::ferror(stdout) != 0;
    const bool closeFailed = std::fclose(stdout) != 0;
    if (failedBefore || (closeFailed && (pending || errno != EBADF))) {
        console::error(messages::unableToWrite("standard output"));
        std::_Exit(commandline::kFailure);
    }
}

struct Command
{
    QLatin1StringView name;
    int (*run)(const QStringList& arguments);
};

constexpr Command kCommands[] = {
    {QLatin1StringView("generate"), RunGenerate},
    {QLatin1StringView("show"), RunShow},
    {QLatin1StringView("check"), RunCheck},
    {QLatin1StringView("batch"), RunBatch},
};

} // namespace

int main(int argc, char* argv[])
{
    std::atexit(checkStandardOutput);
    // A write past the file size limit (ulimit -f) fails with EFBIG instead of ending the
    // program, so that it is reported as a full disk is, and batch goes on to its summary.
    std::signal(SIGXFSZ, SIG_IGN);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("bidloom-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(BIDLOOM_VERSION));

    // Each argument as its bytes read, so that a file name reaches the file system as it was
    // written, whatever its bytes (Qt's own arguments() turn a Latin-1 name's into U+FFFD).
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << platform::ArgumentText(argv[i]);
    if (arguments.size() > 1) {
        for (const Command& command : kCommands) {
            if (arguments.at(1) == command.name) {
                arguments.removeAt(1);
                return command.run(arguments);
            }
        }
        if (!arguments.at(1).startsWith(u'-'))
            return commandline::usageError(
                QStringLiteral("unknown command \"%1\"").arg(arguments.at(1)));
    }

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Writes Bidloom's HTML auction ads without the window.\n"
        "\n"
        "Commands:\n"
        "  generate AD_FILE [-t TEMPLATE] [-o OUT] [--clipboard]\n"
        "      The ad exactly as Generate Ad writes out.htm, or its clipboard text.\n"
        "  show AD_FILE\n"
        "      Every field, one KEY=value line each by template key, then TEMPLATE=path;\n"
        "      CR, LF and backslash written \\r, \\n and \\\\.\n"
        "  check TEMPLATE [--ad AD_FILE]\n"
        "      What in the template silently goes wrong, and with --ad what auction sites\n"
        "      refuse in the ad; FILE:LINE:COLUMN: RULE: message.\n"
        "  batch CSV -t TEMPLATE -o DIR\n"
        "      One ad per row of a CSV file whose header names template keys.\n"
        "\n"
        "\"bidloom-cli COMMAND --help\" tells more of each. Messages go to standard error.\n"
        "Exit status: 0 on success, 1 when the work failed or a check found problems, 2 on\n"
        "bad usage."));
    parser.addPositionalArgument(QStringLiteral("command"),
                                 QStringLiteral("generate, show, check or batch."));
    const QCommandLineOption version = parser.addVersionOption();
    if (const auto status = commandline::parse(parser, arguments, 0))
        return *status;
    if (parser.isSet(version))
        return commandline::showVersion();
    return commandline::usageError(QStringLiteral("no command given"));
}
