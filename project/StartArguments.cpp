#include "project/StartArguments.h"

#include "platform/FileNames.h"

#include <QCommandLineParser>
#include <QDir>

#include <filesystem>

namespace {

const QString kName = QStringLiteral("bidloom");

StartArguments usage(const QString& problem)
{
    return {StartArguments::Action::Usage,
            {},
            kName + QStringLiteral(": ") + problem +
                QStringLiteral("\nUsage: bidloom [--help] [--version] [[--] FILE]\n")};
}

} // namespace

StartArguments ParseStartArguments(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Bidloom writes the description of an online auction item as a finished HTML ad.\n"
        "FILE, an ad file (.bdl) or a line file of the predecessor program (.lwk), is\n"
        "loaded once the window is up, as Load Ad loads it. A FILE whose name begins\n"
        "with a dash follows \"--\"."));
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("The ad file to load."),
                                 QStringLiteral("[[--] FILE]"));
    // Options of our own rather than Qt's, whose help also offers the options of Qt's own
    // that this command line does not take.
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help and exit."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Show the version and exit."));
    parser.addOptions({help, version});

    if (!parser.parse(arguments))
        return usage(parser.errorText());
    if (parser.isSet(help)) {
        // Qt's usage line names the program by the path it was started by.
        const QString text = parser.helpText();
        return {StartArguments::Action::Help,
                {},
                QStringLiteral("Usage: bidloom [options] [[--] FILE]") +
                    text.mid(text.indexOf(u'\n'))};
    }
    if (parser.isSet(version))
        return {StartArguments::Action::Version,
                {},
                kName + QStringLiteral(" ") + QStringLiteral(BIDLOOM_VERSION) + u'\n'};
    const QStringList files = parser.positionalArguments();
    if (files.size() > 1)
        return usage(QStringLiteral("one file at most, not %1").arg(files.size()));
    if (files.isEmpty())
        return {};
    return {StartArguments::Action::Run, files.front(), {}};
}

std::string StartFilePath(const QString& file)
{
    if (file.isEmpty())
        return {};
    // Qt's own absolute paths go through its lossy names; the current folder's bytes do not.
    const QString path =
        file.startsWith(u'/')
            ? file
            : platform::ArgumentText(std::filesystem::current_path().native()) + u'/' + file;
    return platform::FileSystemName(QDir::cleanPath(path));
}
