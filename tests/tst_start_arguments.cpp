#include "platform/FileNames.h"
#include "project/StartArguments.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

using Action = StartArguments::Action;
Q_DECLARE_METATYPE(Action)
Q_DECLARE_METATYPE(PathSyntax)

// The window's command line: what it asks for, and the real program answering it.
class TestStartArguments : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parse_data();
    void parse();
    void program_data();
    void program();
    void fileAsWritten_data();
    void fileAsWritten();
    void fullPath_data();
    void fullPath();
};

void TestStartArguments::parse_data()
{
    QTest::addColumn<QStringList>("arguments"); // after the program's name
    QTest::addColumn<Action>("action");
    QTest::addColumn<QString>("file"); // null: none
    QTest::addColumn<QString>("textContains");

    const QString none;
    QTest::newRow("nothing") << QStringList() << Action::Run << none << QString();
    QTest::newRow("a file") << QStringList{QStringLiteral("ad.bdl")} << Action::Run
                            << QStringLiteral("ad.bdl") << QString();
    QTest::newRow("blanks and quotes")
        << QStringList{QStringLiteral("my \"best\" 'ad'.bdl")} << Action::Run
        << QStringLiteral("my \"best\" 'ad'.bdl") << QString();
    QTest::newRow("a leading dash after --")
        << QStringList{QStringLiteral("--"), QStringLiteral("-ad.bdl")} << Action::Run
        << QStringLiteral("-ad.bdl") << QString();
    QTest::newRow("--help after --") << QStringList{QStringLiteral("--"), QStringLiteral("--help")}
                                     << Action::Run << QStringLiteral("--help") << QString();
    QTest::newRow("an empty name")
        << QStringList{QString()} << Action::Run << QStringLiteral("") << QString();
    QTest::newRow("--help") << QStringList{QStringLiteral("--help")} << Action::Help << none
                            << QStringLiteral("Usage: bidloom [options] [[--] FILE]");
    QTest::newRow("-h with a file") << QStringList{QStringLiteral("-h"), QStringLiteral("a.bdl")}
                                    << Action::Help << none << QStringLiteral("--version");
    QTest::newRow("--version") << QStringList{QStringLiteral("--version")} << Action::Version
                               << none << QStringLiteral("bidloom " BIDLOOM_VERSION "\n");
    QTest::newRow("an unknown option")
        << QStringList{QStringLiteral("--bogus")} << Action::Usage << none
        << QStringLiteral("Unknown option 'bogus'.\nUsage: bidloom [--help] [--version]");
    QTest::newRow("a leading dash without --") << QStringList{QStringLiteral("-ad.bdl")}
                                               << Action::Usage << none << QStringLiteral("Usage:");
    QTest::newRow("Qt's own options are not taken")
        << QStringList{QStringLiteral("-platform"), QStringLiteral("xcb")} << Action::Usage << none
        << QStringLiteral("Usage:");
    QTest::newRow("two files") << QStringList{QStringLiteral("a.bdl"), QStringLiteral("b.bdl")}
                               << Action::Usage << none << QStringLiteral("one file at most");
}

void TestStartArguments::parse()
{
    QFETCH(QStringList, arguments);
    QFETCH(Action, action);
    QFETCH(QString, file);
    QFETCH(QString, textContains);

    const StartArguments start =
        ParseStartArguments(QStringList{QStringLiteral("/some/where/bidloom")} + arguments);
    QCOMPARE(start.action, action);
    QCOMPARE(start.file.has_value(), !file.isNull());
    if (start.file)
        QCOMPARE(*start.file, file);
    QVERIFY2(start.text.contains(textContains), qPrintable(start.text));
    QCOMPARE(start.text.isEmpty(), action == Action::Run);
}

void TestStartArguments::program_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");

    QTest::newRow("--help") << QStringList{QStringLiteral("--help")} << 0
                            << QStringLiteral("Usage: bidloom [options] [[--] FILE]") << QString();
    QTest::newRow("--version") << QStringList{QStringLiteral("--version")} << 0
                               << QStringLiteral("bidloom " BIDLOOM_VERSION) << QString();
    QTest::newRow("an unknown option")
        << QStringList{QStringLiteral("--bogus")} << 2 << QString()
        << QStringLiteral("bidloom: Unknown option 'bogus'.\n"
                          "Usage: bidloom [--help] [--version] [[--] FILE]\n");
    QTest::newRow("two files") << QStringList{QStringLiteral("a.bdl"), QStringLiteral("b.bdl")} << 2
                               << QString() << QStringLiteral("one file at most");
    // On Windows main's argv holds the ANSI code page's bytes, which the program would not read.
    QTest::newRow("a character beyond ASCII")
        << QStringList{QStringLiteral("--b\u00e4d")} << 2 << QString()
        << QStringLiteral("bidloom: Unknown option 'b\u00e4d'.");
}

// With no display to show a window on, the X11 platform would abort the program: so each of
// these ends before any window.
void TestStartArguments::program()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);

    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(BIDLOOM_PROGRAM), arguments);
    QVERIFY(program.waitForFinished(10000));
    QString stdOut = QString::fromLocal8Bit(program.readAllStandardOutput());
    QString stdErr = QString::fromLocal8Bit(program.readAllStandardError());
#ifdef _WIN32
    // A console's text ends each line in CR LF there.
    stdOut.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    stdErr.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
#endif
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), exitCode);
    QVERIFY2(out.isEmpty() ? stdOut.isEmpty() : stdOut.contains(out), qPrintable(stdOut));
    QVERIFY2(err.isEmpty() ? stdErr.isEmpty() : stdErr.contains(err), qPrintable(stdErr));
}

void TestStartArguments::fileAsWritten_data()
{
    QTest::addColumn<QByteArray>("argument");
    QTest::addColumn<QByteArray>("path"); // after the current folder's, when relative

    QTest::newRow("a literal reference") << QByteArray("&#937;.bdl") << QByteArray("/&#937;.bdl");
    QTest::newRow("Latin-1") << QByteArray("caf\xe9.bdl") << QByteArray("/caf\xe9.bdl");
    QTest::newRow("UTF-8") << QByteArray("caf\xc3\xa9 \xce\xa9.bdl")
                           << QByteArray("/caf\xc3\xa9 \xce\xa9.bdl");
    QTest::newRow("no UTF-8 at all, absolute") << QByteArray("/x/\xff\xfe\xc0\x80\xed\xa0\x80.bdl")
                                               << QByteArray("/x/\xff\xfe\xc0\x80\xed\xa0\x80.bdl");
    QTest::newRow("cleaned") << QByteArray("./a//b/../caf\xe9.bdl") << QByteArray("/a/caf\xe9.bdl");
}

// bidloom FILE loads the file of those bytes, as Load Ad loads the file picked.
void TestStartArguments::fileAsWritten()
{
#ifdef _WIN32
    QSKIP("Windows names files in UTF-16: an argument is never bytes there");
#endif
    QFETCH(QByteArray, argument);
    QFETCH(QByteArray, path);

    const StartArguments start =
        ParseStartArguments({platform::ArgumentText("bidloom"), platform::ArgumentText("--"),
                             platform::ArgumentText(argument.toStdString())});
    QVERIFY(start.file);
    const QByteArray expected =
        path.startsWith(argument.left(1)) ? path : QFile::encodeName(QDir::currentPath()) + path;
    QCOMPARE(QByteArray::fromStdString(StartFilePath(*start.file)), expected);
}

void TestStartArguments::fullPath_data()
{
    QTest::addColumn<PathSyntax>("syntax");
    QTest::addColumn<QString>("folder"); // the current one
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("path");

    const auto windows = PathSyntax::Windows;
    const QString work = QStringLiteral("C:/Users/Ann");
    // Qt's cleaning takes a backslash on Windows for the separator it is there.
#ifndef _WIN32
    const auto posix = PathSyntax::Posix;
    const QString home = QStringLiteral("/home/ann");
    QTest::newRow("Linux: relative") << posix << home << QStringLiteral("samples/lamp.bdl")
                                     << QStringLiteral("/home/ann/samples/lamp.bdl");
    QTest::newRow("Linux: absolute")
        << posix << home << QStringLiteral("/srv/./lamp.bdl") << QStringLiteral("/srv/lamp.bdl");
    QTest::newRow("Linux: a backslash is part of a name")
        << posix << home << QStringLiteral("a\\b.bdl") << QStringLiteral("/home/ann/a\\b.bdl");
    QTest::newRow("Linux: a colon is part of a name")
        << posix << home << QStringLiteral("Z:\\lamp.bdl")
        << QStringLiteral("/home/ann/Z:\\lamp.bdl");
#endif
    // What Explorer passes on a double click.
    QTest::newRow("Windows: a drive's root")
        << windows << work << QStringLiteral("Z:\\srv\\samples\\lamp.bdl")
        << QStringLiteral("Z:/srv/samples/lamp.bdl");
    QTest::newRow("Windows: a drive with a slash")
        << windows << work << QStringLiteral("z:/srv/../lamp.bdl") << QStringLiteral("z:/lamp.bdl");
    QTest::newRow("Windows: relative, with backslashes")
        << windows << work << QStringLiteral("samples\\L\u00e4mpe.bdl")
        << QStringLiteral("C:/Users/Ann/samples/L\u00e4mpe.bdl");
    QTest::newRow("Windows: relative, cleaned")
        << windows << work << QStringLiteral(".\\a\\..\\lamp.bdl")
        << QStringLiteral("C:/Users/Ann/lamp.bdl");
    QTest::newRow("Windows: the current drive's root")
        << windows << work << QStringLiteral("\\srv\\lamp.bdl")
        << QStringLiteral("C:/srv/lamp.bdl");
    QTest::newRow("Windows: a share")
        << windows << work << QStringLiteral("\\\\host\\share\\.\\lamp.bdl")
        << QStringLiteral("//host/share/lamp.bdl");
    QTest::newRow("Windows: a drive's current folder")
        << windows << work << QStringLiteral("Z:lamp.bdl") << QStringLiteral("Z:lamp.bdl");
    QTest::newRow("Windows: a letter beyond ASCII is no drive")
        << windows << work << QStringLiteral("\u00c4:lamp.bdl")
        << QStringLiteral("C:/Users/Ann/\u00c4:lamp.bdl");
}

// A path as each system writes it, absolute or relative.
void TestStartArguments::fullPath()
{
    QFETCH(PathSyntax, syntax);
    QFETCH(QString, folder);
    QFETCH(QString, file);
    QFETCH(QString, path);

    QCOMPARE(FullStartPath(file, folder, syntax), path);
}

QTEST_GUILESS_MAIN(TestStartArguments)
#include "tst_start_arguments.moc"
