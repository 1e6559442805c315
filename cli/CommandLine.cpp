#include "cli/CommandLine.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>

namespace commandline {

void parse(QCommandLineParser& parser, const QStringList& arguments, qsizetype positionals)
{
    const QCommandLineOption help = parser.addHelpOption();
    if (!parser.parse(arguments))
        usageError(parser.errorText());
    if (parser.isSet(help))
        parser.showHelp(kSuccess);
    const qsizetype given = parser.positionalArguments().size();
    if (given < positionals)
        usageError(QStringLiteral("missing argument"));
    if (given > positionals)
        usageError(QStringLiteral("unexpected argument \"%1\"")
                       .arg(parser.positionalArguments().at(positionals)));
}

void usageError(const QString& text)
{
    const QString name = QCoreApplication::applicationName();
    std::fprintf(stderr, "%s: %s\nTry \"%s --help\".\n", qPrintable(name), qPrintable(text),
                 qPrintable(name));
    std::exit(kUsage);
}

} // namespace commandline
