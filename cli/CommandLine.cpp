#include "cli/CommandLine.h"

#include <QCoreApplication>

#include <cstdio>

namespace commandline {

std::optional<int> parse(QCommandLineParser& parser, const QStringList& arguments,
                         qsizetype positionals)
{
    const QCommandLineOption help = parser.addHelpOption();
    if (!parser.parse(arguments))
        return usageError(parser.errorText());
    if (parser.isSet(help)) {
        std::fputs(qPrintable(parser.helpText()), stdout);
        return kSuccess;
    }
    const qsizetype given = parser.positionalArguments().size();
    if (given < positionals)
        return usageError(QStringLiteral("missing argument"));
    if (given > positionals)
        return usageError(QStringLiteral("unexpected argument \"%1\"")
                              .arg(parser.positionalArguments().at(positionals)));
    return std::nullopt;
}

int usageError(const QString& text)
{
    const QString name = QCoreApplication::applicationName();
    std::fprintf(stderr, "%s: %s\nTry \"%s --help\".\n", qPrintable(name), qPrintable(text),
                 qPrintable(name));
    return kUsage;
}

int showVersion()
{
    std::fputs(qPrintable(QCoreApplication::applicationName() + u' ' +
                          QCoreApplication::applicationVersion() + u'\n'),
               stdout);
    return kSuccess;
}

} // namespace commandline
