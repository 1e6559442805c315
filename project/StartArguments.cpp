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

QString FullStartPath(const QString& file, const QString& folder, PathSyntax syntax)
{
    if (syntax == PathSyntax::Posix)
        return QDir::cleanPath(file.startsWith(u'/') ? file : folder + u'/' + file);
    QString path = QString(file).replace(u'\\', u'/');
    const bool drive =
        path.size() >= 2 && path[0].unicode() < 0x80 && path[0].isLetter() && path[1] == u':';
    // A drive with no root after it ("Z:ad.bdl") is that drive's current folder's: the system
    // finds it.
    if (drive)
        return path.size() > 2 && path[2] == u'/' ? QDir::cleanPath(path) : path;
    // Cleaning would take the second slash of a share's name for one too many.
    if (path.startsWith(u"//"))
        return u'/' + QDir::cleanPath(path.mid(1));
    const QString root = QString(folder).replace(u'\\', u'/');
    if (path.startsWith(u'/'))
        return QDir::cleanPath(root.left(root.indexOf(u'/')) + path);
    return QDir::cleanPath(root + u'/' + path);
}

std::string StartFilePath(const QString& file)
{
    if (file.isEmpty())
        return {};
#ifdef _WIN32
    constexpr PathSyntax syntax = PathSyntax::Windows;
#else
    constexpr PathSyntax syntax = PathSyntax::Posix;
#endif
    // Qt's own absolute paths go through its lossy names; the current folder's bytes do not (on
    // Windows, its UTF-8).
    const std::u8string folder = std::filesystem::current_path().u8string();
    return platform::FileSystemName(FullStartPath(
        file, platform::ArgumentText({reinterpret_cast<const char*>(folder.data()), folder.size()}),
        syntax));
}
