#include "core/ad/AdFile.h"
#include "core/ad/ClipboardText.h"
#include "core/template/TemplateExpander.h"
#include "core/template/ValueList.h"
#include "platform/Ansi.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/ScriptedDesktop.h"
#include "tests/support/TemplateBytes.h"
#include "tests/support/TestFiles.h"
#include "ufuncs/Ufuncs.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using platform::Answer;
using platform::ScriptedDesktop;

namespace {

using Run = ProgramRun;

// A run's exit status against the one expected; a wrong one is told with what the run wrote to
// standard error, so that a failure under another system's runner says why.
QByteArray exitMismatch(const Run& run, int expected)
{
    return "exit status " + QByteArray::number(run.exitCode) + ", expected " +
           QByteArray::number(expected) + "; standard error: " + run.err;
}
#define COMPARE_EXIT(run, expected)                                                                \
    QVERIFY2((run).exitCode == (expected), exitMismatch((run), (expected)).constData())

// The lines of show for an ad at the window's initial values; a test names what differs.
const QList<std::pair<QByteArray, QByteArray>> kInitialShow = {
    {"ITEM.TITLE.TEXT", ""},
    {"ITEM.TITLE.COLOR", "000000"},
    {"ITEM.TITLE.SIZE", "5"},
    {"ITEM.SUBTITLE.TEXT", ""},
    {"ITEM.SUBTITLE.COLOR", "000000"},
    {"ITEM.SUBTITLE.SIZE", "4"},
    {"ITEM.DESCRIPTION.TEXT", ""},
    {"ITEM.DESCRIPTION.COLOR", "000000"},
    {"ITEM.DESCRIPTION.SIZE", "3"},
    {"HOMEPAGE.TEXT", ""},
    {"HOMEPAGE.COLOR", "000000"},
    {"HOMEPAGE.SIZE", "3"},
    {"AUCTIONID.TEXT", ""},
    {"AUCTIONID.COLOR", "000000"},
    {"AUCTIONID.SIZE", "3"},
    {"IMAGE1.TEXT", ""},
    {"IMAGE2.TEXT", ""},
    {"AUCTIONLINK.TEXT", ""},
    {"BACKGROUNDIMAGE.TEXT", ""},
    {"NAME.TEXT", ""},
    {"EMAIL.TEXT", ""},
    {"ADFONT.TEXT", "Arial"},
    {"NAME.FONT.COLOR", "000000"},
    {"NAME.FONT.SIZE", "3"},
    {"EMAIL.FONT.COLOR", "000000"},
    {"EMAIL.FONT.SIZE", "3"},
    {"BACKGROUND.COLOR", "FFFFFF"},
    {"ITEM.SUMMARY.TEXT", ""},
    {"TEMPLATE", ""},
};

QByteArray showLines(const QMap<QByteArray, QByteArray>& differing)
{
    QByteArray out;
    for (const auto& [key, initial] : kInitialShow)
        out += key + '=' + differing.value(key, initial) + '\n';
    return out;
}

// The ads a batch wrote: file name and contents.
using Ads = QMap<QString, QByteArray>;

} // namespace

class TestCli : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void usage_data();
    void usage();
    void usageLineOfTheHelpRuns_data();
    void usageLineOfTheHelpRuns();
    void generateMatchesTheWindow_data();
    void generateMatchesTheWindow();
    void generateFailures_data();
    void generateFailures();
    void show_data();
    void show();
    void sameOnEverySystem_data();
    void sameOnEverySystem();
    void check_data();
    void check();
    void checkOfALargeAd_data();
    void checkOfALargeAd();
    void checkOfTheTitle_data();
    void checkOfTheTitle();
    void checkTheAdFilesTemplate_data();
    void checkTheAdFilesTemplate();
    void aTemplateOffThisComputer_data();
    void aTemplateOffThisComputer();
    void whatCountsAsATemplate_data();
    void whatCountsAsATemplate();
    void checkOfATemplateCutShort_data();
    void checkOfATemplateCutShort();
    void templateFromTheProgramFolder_data();
    void templateFromTheProgramFolder();
    void namesAsWritten_data();
    void namesAsWritten();
    void batch();
    void batchManyRows();
    void batchNamesFarBack_data();
    void batchNamesFarBack();
    void batchTemplateReadOnce_data();
    void batchTemplateReadOnce();
    void batchIntoANewFolderNamedWithASlash();
    void batchLeavesALinkNamedLikeALeftover();
    void batchRemovesAKilledRunsFolder();
    void batchHeaderFaults_data();
    void batchHeaderFaults();
    void batchColourCells_data();
    void batchColourCells();
    void batchBadRows_data();
    void batchBadRows();

private:
    // Runs the program in the fixtures' folder, or in the one given; "%TMP%" in an argument is
    // this test's folder. input, if any, goes to its standard input through a pipe.
    Run cli(QStringList arguments, const QString& folder = {}, const QByteArray* input = nullptr);
    // The same with arguments of any bytes, in this test's folder: a QString argument would be
    // UTF-8, so they go through a shell script.
    Run cliBytes(const QList<QByteArray>& arguments);
    QString tmp(const QString& name) const { return dir_->filePath(name); }

    QString fixtures_;
    QString program_; // the bidloom-cli that cli() runs
    std::unique_ptr<QTemporaryDir> dir_;
};

// The Windows build run under Wine (BIDLOOM_CLI_RUNNER starts it, BIDLOOM_CLI_PROGRAM its .exe) has
// no named pipes, devices, permission bits or symbolic links of POSIX.
namespace {
bool posixOnly()
{
    return !qEnvironmentVariableIsEmpty("BIDLOOM_CLI_RUNNER");
}
} // namespace

void TestCli::initTestCase()
{
    fixtures_ = QStringLiteral(BIDLOOM_CLI_FIXTURES);
    // The ad files name their template relative to the current folder, for the window as for
    // the command line.
    QVERIFY(QDir::setCurrent(fixtures_));
}

void TestCli::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    program_ =
        posixOnly() ? qEnvironmentVariable("BIDLOOM_CLI_PROGRAM") : QStringLiteral(BIDLOOM_CLI);
}

void TestCli::cleanup()
{
    dir_.reset();
}

Run TestCli::cli(QStringList arguments, const QString& folder, const QByteArray* input)
{
    for (QString& argument : arguments)
        argument.replace(QStringLiteral("%TMP%"), dir_->path());
    QProcess process;
    process.setWorkingDirectory(folder.isEmpty() ? fixtures_ : folder);
    if (const QString runner = qEnvironmentVariable("BIDLOOM_CLI_RUNNER"); !runner.isEmpty())
        return RunToEnd(process, runner, QStringList{program_} + arguments, input);
    return RunToEnd(process, program_, arguments, input);
}

Run TestCli::cliBytes(const QList<QByteArray>& arguments)
{
    QByteArray script = "exec '" + QFile::encodeName(program_) + '\'';
    for (const QByteArray& argument : arguments)
        script += " '" + QByteArray(argument).replace('\'', "'\\''") + '\'';
    writeFile(tmp(QStringLiteral("run.sh")), script + '\n');
    QProcess process;
    process.setWorkingDirectory(dir_->path());
    return RunToEnd(process, QStringLiteral("/bin/sh"), {tmp(QStringLiteral("run.sh"))});
}

void TestCli::usage_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("out");   // a part of standard output
    QTest::addColumn<QByteArray>("error"); // a part of standard error

    QTest::newRow("help") << QStringList{QStringLiteral("--help")} << 0
                          << QByteArray("show AD_FILE") << QByteArray();
    QTest::newRow("help of a command")
        << QStringList{QStringLiteral("show"), QStringLiteral("--help")} << 0
        << QByteArray("KEY=value") << QByteArray();
    QTest::newRow("version") << QStringList{QStringLiteral("--version")} << 0
                             << QByteArray("bidloom-cli 1.0.0\n") << QByteArray();
    QTest::newRow("no command") << QStringList() << 2 << QByteArray()
                                << QByteArray("no command given");
    QTest::newRow("unknown command") << QStringList{QStringLiteral("print")} << 2 << QByteArray()
                                     << QByteArray("unknown command \"print\"");
    QTest::newRow("unknown option")
        << QStringList{QStringLiteral("show"), QStringLiteral("--all"), QStringLiteral("a.bdl")}
        << 2 << QByteArray() << QByteArray("Unknown option 'all'");
    QTest::newRow("help-all shows the help")
        << QStringList{QStringLiteral("generate"), QStringLiteral("--help-all")} << 0
        << QByteArray("-o, --output <OUT>") << QByteArray();
    QTest::newRow("a long name cut short is unknown")
        << QStringList{QStringLiteral("generate"), QStringLiteral("--temp"),
                       QStringLiteral("x.tem"), QStringLiteral("a.bdl")}
        << 2 << QByteArray() << QByteArray("Unknown option 'temp'.");
    QTest::newRow("every unknown option is told")
        << QStringList{QStringLiteral("show"), QStringLiteral("-xy"), QStringLiteral("--z=1"),
                       QStringLiteral("a.bdl")}
        << 2 << QByteArray() << QByteArray("Unknown options: x, y, z.");
    QTest::newRow("a flag given a value")
        << QStringList{QStringLiteral("generate"), QStringLiteral("--clipboard=yes"),
                       QStringLiteral("a.bdl")}
        << 2 << QByteArray() << QByteArray("Unexpected value after '--clipboard'.");
    QTest::newRow("a letter given a value")
        << QStringList{QStringLiteral("show"), QStringLiteral("-h=1"), QStringLiteral("a.bdl")} << 2
        << QByteArray() << QByteArray("Unexpected value after '-h'.");
    QTest::newRow("an option without its value")
        << QStringList{QStringLiteral("generate"), QStringLiteral("a.bdl"), QStringLiteral("-t")}
        << 2 << QByteArray() << QByteArray("Missing value after '-t'.");
    QTest::newRow("after --, no options")
        << QStringList{QStringLiteral("show"), QStringLiteral("--"), QStringLiteral("--help")} << 1
        << QByteArray() << QByteArray("Unable to open \"--help\"");
    QTest::newRow("missing argument") << QStringList{QStringLiteral("generate")} << 2
                                      << QByteArray() << QByteArray("missing argument");
    QTest::newRow("one argument too many")
        << QStringList{QStringLiteral("check"), QStringLiteral("a.tem"), QStringLiteral("b.tem")}
        << 2 << QByteArray() << QByteArray("unexpected argument \"b.tem\"");
    QTest::newRow("batch without a folder")
        << QStringList{QStringLiteral("batch"), QStringLiteral("a.csv"), QStringLiteral("-t"),
                       QStringLiteral("lamp.tem")}
        << 2 << QByteArray() << QByteArray("batch needs -t TEMPLATE and -o DIR");
}

void TestCli::usage()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, out);
    QFETCH(QByteArray, error);

    const Run run = cli(arguments);
    COMPARE_EXIT(run, exitCode);
    QVERIFY2(run.out.contains(out), run.out.constData());
    QVERIFY2(run.err.contains(error), run.err.constData());
    QCOMPARE(run.err.isEmpty(), error.isEmpty());
}

void TestCli::usageLineOfTheHelpRuns_data()
{
    QTest::addColumn<QString>("command");
    for (const char* command : {"generate", "show", "check", "batch"})
        QTest::newRow(command) << QString::fromLatin1(command);
}

// The usage line that a command's help begins with runs once its names are filled in; and the
// help, --help-all's too, speaks of this program alone.
void TestCli::usageLineOfTheHelpRuns()
{
    QFETCH(QString, command);
    writeFile(tmp(QStringLiteral("rows.csv")), "ITEM.TITLE.TEXT\nLamp\n");
    const QMap<QString, QString> filled = {
        {QStringLiteral("AD_FILE"), QStringLiteral("lamp.bdl")},
        {QStringLiteral("TEMPLATE"), QStringLiteral("lamp.tem")},
        {QStringLiteral("CSV"), tmp(QStringLiteral("rows.csv"))},
        {QStringLiteral("DIR"), tmp(QStringLiteral("ads"))},
    };
    for (const QString& help : {QStringLiteral("--help"), QStringLiteral("--help-all")}) {
        const Run run = cli({command, help});
        COMPARE_EXIT(run, 0);
        QVERIFY2(!run.out.contains("Qt"), run.out.constData());
        const QString first = QString::fromUtf8(run.out.left(run.out.indexOf('\n')));
        const QString prefix = QStringLiteral("Usage: bidloom-cli ") + command + u' ';
        QVERIFY2(first.startsWith(prefix), qPrintable(first));
        QStringList arguments{command};
        for (const QString& word : first.mid(prefix.size()).split(u' ')) {
            if (word != u"[options]")
                arguments += filled.value(word, word);
        }
        const Run used = cli(arguments);
        QVERIFY2(used.exitCode == 0, qPrintable(arguments.join(u' ') + QStringLiteral(": ") +
                                                QString::fromUtf8(used.err)));
    }
}

void TestCli::generateMatchesTheWindow_data()
{
    QTest::addColumn<QString>("adFile");
    QTest::addColumn<QByteArray>("templ"); // empty: the ad file's own template
    QTest::addColumn<bool>("toFile");

    QTest::newRow("ad file and its template")
        << QStringLiteral("lamp.bdl") << QByteArray() << false;
    QTest::newRow("legacy file, -t")
        << QStringLiteral("chair.lwk") << readFile(QStringLiteral("lamp.tem")) << false;
    QTest::newRow("-o") << QStringLiteral("lamp.bdl") << QByteArray() << true;
    QTest::newRow("the summary, own and made")
        << QStringLiteral("summary.bdl")
        << QByteArray("<html>{IF ITEM.SUMMARY.TEXT}{ITEM.SUMMARY.BLOCK}{ENDIF}|{ITEM.SUMMARY.TEXT}"
                      "</html>")
        << false;
    QTest::newRow("the summary made of the description")
        << QStringLiteral("lamp.bdl") << QByteArray("<html>{ITEM.SUMMARY.BLOCK}</html>") << false;
    QByteArray large = "<html>";
    while (large.size() < 3 * qsizetype(kClipboardReadBack))
        large += "{ITEM.TITLE.TEXT}{IF ITEM.SUBTITLE.TEXT}gone{ENDIF}<br>\r\n";
    QTest::newRow("larger than the clipboard takes")
        << QStringLiteral("lamp.bdl") << large + "</html>" << false;
    QTest::newRow("shorter than the frame")
        << QStringLiteral("lamp.bdl") << QByteArray("<p>{ITEM.TITLE.SIZE}") << false;
    // Past the bytes that tell a template (core/template/TemplateBytes.h), a NUL passes through.
    QTest::newRow("NUL in the ad")
        << QStringLiteral("lamp.bdl")
        << "<html>" + QByteArray(1 << 20, 'x') + QByteArray("a\0b{AUCTIONID.TEXT}</html>", 26)
        << true;
}

void TestCli::generateMatchesTheWindow()
{
    QFETCH(QString, adFile);
    QFETCH(QByteArray, templ);
    QFETCH(bool, toFile);

    QStringList arguments{QStringLiteral("generate"), adFile};
    AdFields fields;
    QCOMPARE(ApplyAdFile(readFile(adFile).toStdString(), fields), AdFileLoad::Loaded);
    std::string templatePath = fields[TextField::edTemplate];
    if (!templ.isEmpty()) {
        writeFile(tmp(QStringLiteral("t.tem")), templ);
        templatePath = QFile::encodeName(tmp(QStringLiteral("t.tem"))).toStdString();
        arguments += {QStringLiteral("-t"), tmp(QStringLiteral("t.tem"))};
    }

    // The window's Generate Ad, its out.htm in this test's folder. It takes no template with a
    // NUL in it, which bidloom-cli expands as the language says.
    ScriptedDesktop desktop;
    desktop.setExecutablePath(tmp(QStringLiteral("bidloom")));
    QByteArray window;
    if (templ.contains('\0')) {
        StringSource in(std::string_view(templ.constData(), std::size_t(templ.size())));
        StringSink expansion;
        ExpandTemplate(MakeValueList(fields), in, expansion, [] {});
        window = QByteArray::fromStdString(expansion.bytes());
        QVERIFY(desktop.setClipboardText(platform::ansi::decode(ClipboardText(expansion.bytes()))));
    } else {
        QCOMPARE(Generate(MakeValueList(fields), templatePath), 1);
        window = readFile(tmp(QStringLiteral("out.htm")));
    }
    QVERIFY(!window.isEmpty());

    const Run ad =
        cli(toFile ? arguments + QStringList{QStringLiteral("-o"), tmp(QStringLiteral("ad.htm"))}
                   : arguments);
    COMPARE_EXIT(ad, 0);
    QCOMPARE(ad.err, QByteArray());
    QCOMPARE(toFile ? readFile(tmp(QStringLiteral("ad.htm"))) : ad.out, window);

    const Run clipboard = cli(arguments + QStringList{QStringLiteral("--clipboard")});
    COMPARE_EXIT(clipboard, 0);
    QCOMPARE(platform::ansi::decode(clipboard.out.toStdString()), desktop.clipboard());
}

void TestCli::generateFailures_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("templ"); // written to %TMP%/t.tem
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("error");

    const QString generate = QStringLiteral("generate");
    const QString lamp = QStringLiteral("lamp.bdl");
    const QString t = QStringLiteral("-t");
    const QString o = QStringLiteral("-o");
    QTest::newRow("missing template")
        << QStringList{generate, lamp, t, QStringLiteral("none.tem")} << QByteArray() << 1
        << QByteArray("Unable to find \"none.tem\"\n");
    QTest::newRow("ad without a template")
        << QStringList{generate, QStringLiteral("chair.lwk")} << QByteArray() << 1
        << QByteArray("Unable to find \"\"\n");
    QTest::newRow("missing ad file")
        << QStringList{generate, QStringLiteral("none.bdl")} << QByteArray() << 1
        << QByteArray("Unable to open \"none.bdl\"\n");
    QTest::newRow("folder for the output")
        << QStringList{generate, lamp, o, QStringLiteral("%TMP%")} << QByteArray() << 1
        << QByteArray("Unable to create \"%TMP%\"\n");
    QTest::newRow("full disk") << QStringList{generate, lamp, o, QStringLiteral("/dev/full")}
                               << QByteArray() << 1
                               << QByteArray("Unable to write \"/dev/full\"\n");
    QTest::newRow("overlong field names, once each")
        << QStringList{generate, lamp, t, QStringLiteral("%TMP%/t.tem")}
        << ("<html>{" + QByteArray(50001, 'x') + "}{" + QByteArray(60000, 'y')) << 0
        << QByteArray("Generate:Exceeded field buf size\nGenerate:Exceeded field buf size\n");
    // Reading this process's memory from address 0 opens fine and then fails. (The window takes
    // no file of the kernel's for a template.)
    QTest::newRow("a template that opens and cannot be read")
        << QStringList{generate, lamp, t, QStringLiteral("/proc/self/mem")} << QByteArray() << 1
        << QByteArray("Unable to read \"/proc/self/mem\"\n");
    QTest::newRow("Windows-1252 path shown as typed")
        << QStringList{generate, lamp, t, QStringLiteral("caf\u00e9 \u03a9.tem")} << QByteArray()
        << 1 << QByteArray("Unable to find \"caf\xc3\xa9 \xce\xa9.tem\"\n");
}

void TestCli::generateFailures()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, templ);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, error);

    if (arguments.contains(QStringLiteral("/dev/full")) && posixOnly())
        QSKIP("a device of POSIX");
    if (!templ.isEmpty())
        writeFile(tmp(QStringLiteral("t.tem")), templ);
    const Run run = cli(arguments);
    COMPARE_EXIT(run, exitCode);
    QCOMPARE(run.err, QByteArray(error).replace("%TMP%", dir_->path().toUtf8()));
}

void TestCli::show_data()
{
    QTest::addColumn<QString>("adFile");
    QTest::addColumn<QByteArray>("out");

    QTest::newRow("ad file")
        << QStringLiteral("lamp.bdl")
        << showLines({
               {"ITEM.TITLE.TEXT", "Brass lamp"},
               {"ITEM.TITLE.COLOR", "FF0000"},
               {"ITEM.TITLE.SIZE", "6"},
               {"ITEM.DESCRIPTION.TEXT", "Solid brass, caf\xc3\xa9 style.\\r\\nRewired in 2024."},
               {"AUCTIONID.TEXT", "A-1234"},
               {"IMAGE1.TEXT", "https://img.example/lamp.jpg"},
               {"AUCTIONLINK.TEXT", "https://auction.example/item?id=7\\\\back"},
               {"NAME.TEXT", "lampman"},
               {"EMAIL.TEXT", "seller@example.com"},
               {"TEMPLATE", "lamp.tem"},
           });
    // The summary after the 20 fields of lamp.bdl; its block is made of the fields, no field.
    QTest::newRow("ad file with a summary")
        << QStringLiteral("summary.bdl")
        << showLines({
               {"ITEM.TITLE.TEXT", "Brass lamp"},
               {"ITEM.TITLE.COLOR", "FF0000"},
               {"ITEM.TITLE.SIZE", "6"},
               {"ITEM.DESCRIPTION.TEXT", "Solid brass, caf\xc3\xa9 style.\\r\\nRewired in 2024."},
               {"AUCTIONID.TEXT", "A-1234"},
               {"IMAGE1.TEXT", "https://img.example/lamp.jpg"},
               {"AUCTIONLINK.TEXT", "https://auction.example/item?id=7\\\\back"},
               {"NAME.TEXT", "lampman"},
               {"EMAIL.TEXT", "seller@example.com"},
               {"ITEM.SUMMARY.TEXT", "Brass lamp\\r\\n<ul><li>rewired</li></ul>"},
               {"TEMPLATE", "lamp.tem"},
           });
    QTest::newRow("legacy file") << QStringLiteral("chair.lwk")
                                 << showLines({
                                        {"ITEM.TITLE.TEXT", "Oak chair"},
                                        {"ITEM.SUBTITLE.TEXT", "Sturdy"},
                                        {"ITEM.DESCRIPTION.TEXT", "One owner. Light wear."},
                                        {"HOMEPAGE.TEXT", "https://chairs.example/"},
                                        {"IMAGE1.TEXT", "https://img.example/chair.jpg"},
                                        {"AUCTIONLINK.TEXT", "https://auction.example/chair"},
                                        {"BACKGROUNDIMAGE.TEXT", "https://img.example/wood.gif"},
                                        {"EMAIL.TEXT", "chairs@example.com"},
                                    });
}

void TestCli::show()
{
    QFETCH(QString, adFile);
    QFETCH(QByteArray, out);

    const Run run = cli({QStringLiteral("show"), adFile});
    COMPARE_EXIT(run, 0);
    QCOMPARE(run.err, QByteArray());
    QCOMPARE(run.out, out);
}

// An ad file's colour numbers beyond 32 bits and a description's lone CR and LF give one ad,
// whatever the size of the system's long (this runs against the Windows build too).
void TestCli::sameOnEverySystem_data()
{
    QTest::addColumn<QByteArray>("colors");
    QTest::addColumn<QByteArray>("description");
    QTest::addColumn<QByteArray>("ad");

    QTest::newRow("colours past 32 and 64 bits")
        << QByteArray("4294967295 2147483648 99999999999 -99999999999 100000000000000000000 "
                      "18446744073709551617 -1 16777215 ")
        << QByteArray() << QByteArray("FFFFFF 000000 FFE776 011889 000010 010000 FFFFFF FFFFFF|");
    QTest::newRow("lone CR and LF are line breaks")
        << QByteArray("0 0 0 0 0 0 0 16777215 ") << QByteArray("a\nb\rc\r\nd\n\re")
        << QByteArray("000000 000000 000000 000000 000000 000000 000000 FFFFFF|"
                      "a<br>\nb<br>\nc<br>\nd<br>\n<br>\ne");
}

void TestCli::sameOnEverySystem()
{
    QFETCH(QByteArray, colors);
    QFETCH(QByteArray, description);
    QFETCH(QByteArray, ad);

    AdFields fields;
    fields[TextField::EdDescription] = description.toStdString();
    QByteArray bytes = QByteArray::fromStdString(EncodeAdFile(fields));
    bytes.replace(QByteArray("0 0 0 0 0 0 0 16777215 "), colors);
    writeFile(tmp(QStringLiteral("rules.bdl")), bytes);
    writeFile(tmp(QStringLiteral("rules.tem")),
              "{ITEM.TITLE.COLOR} {ITEM.SUBTITLE.COLOR} {ITEM.DESCRIPTION.COLOR} {HOMEPAGE.COLOR} "
              "{AUCTIONID.COLOR} {NAME.FONT.COLOR} {EMAIL.FONT.COLOR} "
              "{BACKGROUND.COLOR}|{ITEM.DESCRIPTION.TEXT}");
    const Run run = cli({QStringLiteral("generate"), tmp(QStringLiteral("rules.bdl")),
                         QStringLiteral("-t"), tmp(QStringLiteral("rules.tem"))});
    COMPARE_EXIT(run, 0);
    QCOMPARE(run.out, ad);
}

void TestCli::check_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("templ"); // written to %TMP%/t.tem
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<QByteArray>("error");

    const QString check = QStringLiteral("check");
    const QString t = QStringLiteral("%TMP%/t.tem");
    const QString ad = QStringLiteral("--ad");
    QTest::newRow("clean") << QStringList{check, QStringLiteral("lamp.tem")} << QByteArray() << 0
                           << QByteArray() << QByteArray();
    QTest::newRow("clean, and its ad too")
        << QStringList{check, QStringLiteral("lamp.tem"), ad, QStringLiteral("lamp.bdl")}
        << QByteArray() << 0 << QByteArray() << QByteArray();
    QTest::newRow("a slip") << QStringList{check, t}
                            << QByteArray("<html>\n {item.title.text}</html>") << 1
                            << QByteArray("%TMP%/t.tem:2:2: unknown-placeholder: "
                                          "\"{item.title.text}\" matches no key and vanishes; "
                                          "did you mean \"{ITEM.TITLE.TEXT}\"?\n")
                            << QByteArray();
    QTest::newRow("the ad breaks a site's rule")
        << QStringList{check, t, ad, QStringLiteral("lamp.bdl")}
        << QByteArray("<html><a href=\"{AUCTIONID.TEXT}\">x</a></html>") << 1
        << QByteArray("%TMP%/t.tem[lamp.bdl]:1:10: https-only: the relative address of a link "
                      "means nothing on the marketplace: give it whole, over https: "
                      "href=\"A-1234\"\n")
        << QByteArray();
    QTest::newRow("warnings alone pass")
        << QStringList{check, t, ad, QStringLiteral("lamp.bdl")}
        << QByteArray("<html><a href=\"{AUCTIONLINK.TEXT}\">x</a><a "
                      "href=\"https://other.example/\">y</a></html>")
        << 0
        << QByteArray("%TMP%/t.tem[lamp.bdl]:1:64: off-site-link: warning: this link leaves the "
                      "auction site for other.example: many sites allow links only to their own "
                      "pages\n")
        << QByteArray();
    QTest::newRow("missing template")
        << QStringList{check, QStringLiteral("none.tem")} << QByteArray() << 1 << QByteArray()
        << QByteArray("Unable to find \"none.tem\"\n");
    QTest::newRow("missing ad file")
        << QStringList{check, QStringLiteral("lamp.tem"), ad, QStringLiteral("none.bdl")}
        << QByteArray() << 1 << QByteArray() << QByteArray("Unable to open \"none.bdl\"\n");
}

void TestCli::check()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, templ);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, out);
    QFETCH(QByteArray, error);

    if (!templ.isEmpty())
        writeFile(tmp(QStringLiteral("t.tem")), templ);
    const Run run = cli(arguments);
    COMPARE_EXIT(run, exitCode);
    QCOMPARE(run.out, QByteArray(out).replace("%TMP%", dir_->path().toUtf8()));
    QCOMPARE(run.err, error);
}

// A large template's ad is checked while it is expanded; one that outgrows the room kept for it
// is checked whole. Both find what the small ones find, to the end of the ad.
void TestCli::checkOfALargeAd_data()
{
    QTest::addColumn<QByteArray>("templ");
    QTest::addColumn<QByteArray>("description");
    QTest::addColumn<QByteArray>("out");

    const QByteArray lines = QByteArray("<p>A kettle.</p>\n").repeated(20000);
    const QByteArray link = "<a href=\"{AUCTIONID.TEXT}\">x</a>";
    const QByteArray https = "https-only: the relative address of a link means nothing on the "
                             "marketplace: give it whole, over https: href=\"A-1\"\n";
    const QByteArray where = "%TMP%/t.tem[%TMP%/big.bdl]:";
    const auto noSummary = [&](const char* characters) {
        return where + "1:1: summary-missing: warning: the ad has " + characters +
               " characters and no summary block (<div vocab=\"https://schema.org/\" "
               "typeof=\"Product\"><span property=\"description\">): a phone shows no "
               "description over 800 characters, and the marketplace cuts a summary of its own "
               "from it\n";
    };
    QTest::newRow("checked as it is expanded")
        << "<html>" + lines + link + "<body></html>" << QByteArray("Brass.")
        << noSummary("340025") + where +
               "2941:13: clipboard-limit: the ad has 340038 bytes; the clipboard receives "
               "only its first 49998\n" +
               where + "20001:4: " + https + where +
               "20001:20: document-tag: <body> inside the pasted part: the site's page has its "
               "own\n";
    // 70 values of 1 MiB: more than eight times the template and 64 MiB.
    QTest::newRow("too large to be checked as it is expanded")
        << "<html>" + lines + QByteArray("{ITEM.DESCRIPTION.TEXT}\n").repeated(70) + link +
               "</html>"
        << QByteArray(1 << 20, 'x')
        << noSummary("73740409") + where +
               "2941:13: clipboard-limit: the ad has 73740422 bytes; the clipboard receives "
               "only its first 49998\n" +
               where +
               "20001:159995: max-length: the ad has 73740422 characters; a description "
               "may have at most 500000\n" +
               where + "20071:4: " + https;
}

void TestCli::checkOfALargeAd()
{
    QFETCH(QByteArray, templ);
    QFETCH(QByteArray, description);
    QFETCH(QByteArray, out);

    writeFile(tmp(QStringLiteral("t.tem")), templ);
    AdFields fields;
    fields[TextField::EdAuctionID] = "A-1";
    fields[TextField::EdDescription] = description.toStdString();
    writeFile(tmp(QStringLiteral("big.bdl")), QByteArray::fromStdString(EncodeAdFile(fields)));
    const Run run = cli({QStringLiteral("check"), tmp(QStringLiteral("t.tem")),
                         QStringLiteral("--ad"), tmp(QStringLiteral("big.bdl"))});
    QCOMPARE(run.err, QByteArray());
    QCOMPARE(run.out, QByteArray(out).replace("%TMP%", dir_->path().toUtf8()));
    COMPARE_EXIT(run, 1);
}

// The ad file's title, at the ad file's 1:1, counted in characters: a byte of Windows-1252 or a
// reference for a character it lacks is one.
void TestCli::checkOfTheTitle_data()
{
    QTest::addColumn<QByteArray>("title");
    QTest::addColumn<QByteArray>("out");

    QByteArray title = QByteArray(40, '\xE9');
    for (int i = 0; i < 40; ++i)
        title += "&#1046;";
    QTest::newRow("80 characters") << title << QByteArray();
    QTest::newRow("81 characters")
        << title + "!"
        << QByteArray("%TMP%/title.bdl:1:1: title-length: the title has 81 characters; the "
                      "marketplace takes 80 at most\n");
}

void TestCli::checkOfTheTitle()
{
    QFETCH(QByteArray, title);
    QFETCH(QByteArray, out);

    writeFile(tmp(QStringLiteral("t.tem")), "<html>{ITEM.TITLE.TEXT}</html>");
    AdFields fields;
    fields[TextField::EdItemTitle] = title.toStdString();
    writeFile(tmp(QStringLiteral("title.bdl")), QByteArray::fromStdString(EncodeAdFile(fields)));
    const Run run = cli({QStringLiteral("check"), tmp(QStringLiteral("t.tem")),
                         QStringLiteral("--ad"), tmp(QStringLiteral("title.bdl"))});
    QCOMPARE(run.err, QByteArray());
    QCOMPARE(run.out, QByteArray(out).replace("%TMP%", dir_->path().toUtf8()));
    COMPARE_EXIT(run, out.isEmpty() ? 0 : 1);
}

void TestCli::checkTheAdFilesTemplate_data()
{
    QTest::addColumn<QString>("folder");  // where the check runs, in %TMP%; empty: elsewhere
    QTest::addColumn<QString>("named");   // the ad file's template, in %TMP% or in folder
    QTest::addColumn<QByteArray>("file"); // written there; empty: made otherwise or not at all
    QTest::addColumn<QByteArray>("why");  // empty: no finding
    const QString elsewhere;
    const QString clone = QStringLiteral(".work/clone");

    const QByteArray frame = "<html>{ITEM.TITLE.TEXT}</html>";
    QTest::newRow("a template") << elsewhere << QStringLiteral("good.tem") << frame << QByteArray();
    QTest::newRow("missing: Generate Ad says so itself")
        << elsewhere << QStringLiteral("none.tem") << QByteArray() << QByteArray();
    QTest::newRow("a key in a hidden folder") << elsewhere << QStringLiteral(".ssh/id_rsa")
                                              << QByteArray("-----BEGIN OPENSSH PRIVATE KEY-----\n")
                                              << QByteArray("lies in the hidden folder \".ssh\"");
    QTest::newRow("reached through ..")
        << elsewhere << QStringLiteral("shop/../.config/secret.tem") << frame
        << QByteArray("lies in the hidden folder \".config\"");
    QTest::newRow("a hidden file")
        << elsewhere << QStringLiteral(".netrc") << frame << QByteArray("is a hidden file");
    QTest::newRow("no frame") << elsewhere << QStringLiteral("notes.txt")
                              << QByteArray("password: x\n")
                              << QByteArray("does not begin with <html> and end with </html>");
    QTest::newRow("binary bytes") << elsewhere << QStringLiteral("photo.tem")
                                  << QByteArray("<html>\x89PNG\r\n\x1A\n\0\0</html>", 19)
                                  << QByteArray("holds a NUL byte at offset 14, as no text does");
    QTest::newRow("a named pipe, never opened")
        << elsewhere << QStringLiteral("pipe.tem") << QByteArray()
        << QByteArray("is not a regular file");
    // Hidden folders above the one the check starts in, as the window does, are the user's own.
    QTest::newRow("below a hidden folder the user works in")
        << clone << QStringLiteral("templates/shop.tem") << frame << QByteArray();
    QTest::newRow("up out of the folder the user works in")
        << clone << QStringLiteral("../.ssh/id_rsa") << frame
        << QByteArray("lies in the hidden folder \".work\"");
}

void TestCli::checkTheAdFilesTemplate()
{
    QFETCH(QString, folder);
    QFETCH(QString, named);
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, why);

    if (named == u"pipe.tem" && posixOnly())
        QSKIP("a named pipe of POSIX");
    const QString start = folder.isEmpty() ? dir_->path() : tmp(folder);
    const QString path = QDir(start).filePath(named);
    QVERIFY(QDir(start).mkpath(QStringLiteral("shop")));
    QVERIFY(QDir(dir_->path()).mkpath(QFileInfo(path).absolutePath()));
    if (!file.isEmpty())
        writeFile(path, file);
    else if (named == u"pipe.tem")
        QCOMPARE(QProcess::execute(QStringLiteral("mkfifo"), {path}), 0);
    AdFields fields;
    fields[TextField::edTemplate] = platform::ansi::encode(folder.isEmpty() ? path : named);
    writeFile(tmp(QStringLiteral("shared.bdl")), QByteArray::fromStdString(EncodeAdFile(fields)));
    writeFile(QDir(start).filePath(QStringLiteral("lamp.tem")),
              readFile(QStringLiteral("lamp.tem")));

    const Run run = cli({QStringLiteral("check"), QStringLiteral("lamp.tem"),
                         QStringLiteral("--ad"), tmp(QStringLiteral("shared.bdl"))},
                        folder.isEmpty() ? QString() : start);
    QCOMPARE(run.err, QByteArray());
    if (why.isEmpty()) {
        QCOMPARE(run.out, QByteArray());
        COMPARE_EXIT(run, 0);
        return;
    }
    COMPARE_EXIT(run, 1);
    QVERIFY2(run.out.startsWith(tmp(QStringLiteral("shared.bdl")).toUtf8() + ":1:1: ad-template: "),
             run.out.constData());
    QVERIFY2(run.out.contains(why), run.out.constData());
    QVERIFY2(run.out.contains("look at the template path on \"Preferences\""), run.out.constData());
}

void TestCli::aTemplateOffThisComputer_data()
{
    QTest::addColumn<QByteArray>("named");
    QTest::newRow("a share") << QByteArray("\\\\host\\share\\t.tem");
    QTest::newRow("a share with slashes") << QByteArray("//host/share/t.tem");
    QTest::newRow("a share in the long form") << QByteArray("\\\\?\\UNC\\host\\share\\t.tem");
    QTest::newRow("a device") << QByteArray("\\\\.\\pipe\\t.tem");
    QTest::newRow("the system's name space") << QByteArray("\\??\\UNC\\host\\share\\t.tem");
}

// On Windows an ad file naming a template on another machine is told of by check --ad, and
// generate opens nothing there: opening it would send the user's sign-in to that machine.
// Elsewhere such a path is one of the file system's own, which does not exist here.
void TestCli::aTemplateOffThisComputer()
{
    QFETCH(QByteArray, named);
    AdFields fields;
    fields[TextField::edTemplate] = named.toStdString();
    writeFile(tmp(QStringLiteral("shared.bdl")), QByteArray::fromStdString(EncodeAdFile(fields)));
    writeFile(tmp(QStringLiteral("lamp.tem")), readFile(QStringLiteral("lamp.tem")));

    const Run check = cli({QStringLiteral("check"), QStringLiteral("%TMP%/lamp.tem"),
                           QStringLiteral("--ad"), QStringLiteral("%TMP%/shared.bdl")});
    QCOMPARE(check.err, QByteArray());
    if (posixOnly()) {
        QCOMPARE(check.out, tmp(QStringLiteral("shared.bdl")).toUtf8() +
                                ":1:1: ad-template: its template \"" + named +
                                "\" lies on another machine or is a device, which Windows "
                                "would contact with your sign-in to open it: look at the "
                                "template path on \"Preferences\" before generating from this ad "
                                "file\n");
        COMPARE_EXIT(check, 1);
    } else {
        QCOMPARE(check.out, QByteArray());
        COMPARE_EXIT(check, 0);
    }

    const Run generate = cli({QStringLiteral("generate"), QStringLiteral("%TMP%/shared.bdl")});
    QCOMPARE(generate.err, "Unable to find \"" + named + "\"\n");
    QCOMPARE(generate.out, QByteArray());
    COMPARE_EXIT(generate, 1);
}

void TestCli::whatCountsAsATemplate_data()
{
    QTest::addColumn<QByteArray>("templ");
    QTest::addColumn<qsizetype>("nulAt"); // -1: a template
    for (const TemplateBytesCase& row : templateBytesCases())
        QTest::newRow(row.name) << row.bytes << row.nulAt;
}

// The one rule of what counts as a template, as the window and the page keep it: generate, batch
// and check refuse what is none, naming the byte that tells it; check --ad says the same of the
// template an ad file names.
void TestCli::whatCountsAsATemplate()
{
    QFETCH(QByteArray, templ);
    QFETCH(qsizetype, nulAt);
    const QString path = tmp(QStringLiteral("bytes.tem"));
    writeFile(path, templ);
    AdFields fields;
    fields[TextField::edTemplate] = platform::ansi::encode(path);
    writeFile(tmp(QStringLiteral("named.bdl")), QByteArray::fromStdString(EncodeAdFile(fields)));
    writeFile(tmp(QStringLiteral("row.csv")), "FILE,ITEM.TITLE.TEXT\nrow.htm,Lamp\n");
    const QByteArray refusal =
        nulAt < 0
            ? QByteArray()
            : QByteArray::fromStdString(
                  messages::holdsNoText(platform::ansi::encode(path), std::size_t(nulAt)).text) +
                  '\n';

    const Run generated =
        cli({QStringLiteral("generate"), QStringLiteral("lamp.bdl"), QStringLiteral("-t"), path,
             QStringLiteral("-o"), tmp(QStringLiteral("out.htm"))});
    COMPARE_EXIT(generated, nulAt < 0 ? 0 : 1);
    QCOMPARE(generated.err, refusal);
    QCOMPARE(QFileInfo::exists(tmp(QStringLiteral("out.htm"))), nulAt < 0);

    const Run batched =
        cli({QStringLiteral("batch"), tmp(QStringLiteral("row.csv")), QStringLiteral("-t"), path,
             QStringLiteral("-o"), tmp(QStringLiteral("ads"))});
    COMPARE_EXIT(batched, nulAt < 0 ? 0 : 1);
    QCOMPARE(batched.err.startsWith(refusal), true);
    QCOMPARE(QFileInfo::exists(tmp(QStringLiteral("ads/row.htm"))), nulAt < 0);

    const Run checked = cli({QStringLiteral("check"), path});
    QCOMPARE(checked.err, refusal);
    if (nulAt >= 0)
        COMPARE_EXIT(checked, 1);

    const Run named = cli({QStringLiteral("check"), QStringLiteral("lamp.tem"),
                           QStringLiteral("--ad"), tmp(QStringLiteral("named.bdl"))});
    QCOMPARE(named.err, QByteArray());
    QCOMPARE(named.out.contains("ad-template"), nulAt >= 0);
    if (nulAt >= 0)
        QVERIFY2(named.out.contains("holds a NUL byte at offset " + QByteArray::number(nulAt) +
                                    ", as no text does"),
                 named.out.constData());
}

void TestCli::checkOfATemplateCutShort_data()
{
    QTest::addColumn<qint64>("cutTo"); // the template's size once cut; -1: left whole
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("finding"); // a part of standard output; none: it is empty
    QTest::addColumn<QByteArray>("error");

    const QByteArray cutShort = "\"%TMP%/t.tem\" was cut short while it was being checked\n";
    QTest::newRow("left whole") << qint64(-1) << 1
                                << QByteArray(": max-length: the ad has 4194344 characters")
                                << QByteArray();
    QTest::newRow("cut to nothing") << qint64(0) << 1 << QByteArray() << cutShort;
    QTest::newRow("cut in the middle") << qint64(2) * 1024 * 1024 << 1 << QByteArray() << cutShort;
}

// The template is cut short after check has opened it and before it reads it: check waits for
// the ad file, a named pipe, in between. A mapped template's lost bytes must not crash it.
void TestCli::checkOfATemplateCutShort()
{
    QFETCH(qint64, cutTo);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, finding);
    QFETCH(QByteArray, error);

    if (posixOnly())
        QSKIP("a named pipe of POSIX");
    const QString templatePath = tmp(QStringLiteral("t.tem"));
    QByteArray body;
    while (body.size() < qsizetype(4) * 1024 * 1024)
        body += "<p>A kettle, <b>boxed</b>.</p>\n";
    writeFile(templatePath, "<html>" + body + "</html>");
    AdFields fields;
    fields[TextField::edTemplate] = platform::ansi::encode(templatePath);
    const QByteArray ad = QByteArray::fromStdString(EncodeAdFile(fields));
    const QByteArray adPath = QFile::encodeName(tmp(QStringLiteral("ad.bdl")));
    QCOMPARE(::mkfifo(adPath.constData(), 0600), 0);

    QProcess process;
    process.start(program_, {QStringLiteral("check"), templatePath, QStringLiteral("--ad"),
                             QString::fromUtf8(adPath)});
    QVERIFY(process.waitForStarted());
    // Opening the pipe succeeds once check opens it to read the ad.
    int pipe = -1;
    for (int tries = 0; pipe < 0 && tries < 3000; ++tries) {
        pipe = ::open(adPath.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (pipe < 0)
            QTest::qWait(10);
    }
    QVERIFY(pipe >= 0);
    if (cutTo >= 0)
        QVERIFY(QFile::resize(templatePath, cutTo));
    QCOMPARE(::write(pipe, ad.constData(), std::size_t(ad.size())), ssize_t(ad.size()));
    ::close(pipe);

    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.readAllStandardError(),
             QByteArray(error).replace("%TMP%", dir_->path().toUtf8()));
    const QByteArray out = process.readAllStandardOutput();
    if (finding.isEmpty())
        QCOMPARE(out, QByteArray());
    else
        QVERIFY2(out.contains(finding), out.constData());
    QCOMPARE(process.exitCode(), exitCode);
}

void TestCli::templateFromTheProgramFolder_data()
{
    QTest::addColumn<QStringList>("arguments"); // in %TMP%/start/here; %AD% names the ad file
    QTest::addColumn<QString>("named");         // the ad file's template; "%UP%": up to the root
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("out"); // empty: an ad-template finding, "%AD%:1:1: ..."
    QTest::addColumn<QByteArray>("why"); // of the finding

    const QString relative = QStringLiteral("templates/t.tem");
    const QByteArray ad = "<html>beside: Lamp</html>";
    const QStringList generate{QStringLiteral("generate"), QStringLiteral("%AD%")};
    QTest::newRow("generate: the ad file's template")
        << generate << relative << 0 << ad << QByteArray();
    QTest::newRow("generate -t") << generate + QStringList{QStringLiteral("-t"), relative}
                                 << QString() << 0 << ad << QByteArray();
    QTest::newRow("generate: the current folder's first")
        << generate << QStringLiteral("here.tem") << 0 << QByteArray("<html>here: Lamp</html>")
        << QByteArray();
    QTest::newRow("batch -t") << QStringList{QStringLiteral("batch"), QStringLiteral("%TMP%/a.csv"),
                                             QStringLiteral("-t"),    relative,
                                             QStringLiteral("-o"),    QStringLiteral("%TMP%/ads")}
                              << QString() << 0 << QByteArray() << QByteArray();
    QTest::newRow("check") << QStringList{QStringLiteral("check"), relative} << QString() << 0
                           << QByteArray() << QByteArray();
    const QStringList check{QStringLiteral("check"), QStringLiteral("here.tem"),
                            QStringLiteral("--ad"), QStringLiteral("%AD%")};
    QTest::newRow("check --ad: the environment, from the program's folder")
        << check << QStringLiteral("%UP%proc/self/environ") << 1 << QByteArray()
        << QByteArray("lies on a file system of the kernel's");
    QTest::newRow("check --ad: a text of the kernel's")
        << check << QStringLiteral("/proc/self/status") << 1 << QByteArray()
        << QByteArray("lies on a file system of the kernel's");
    QTest::newRow("check --ad: a template beside the program")
        << check << relative << 0 << QByteArray() << QByteArray();
}

// An ad file names its template relative to where it was made: every command finds it as the
// window does, from the current folder or else from the program's, bidloom-cli's own folder.
void TestCli::templateFromTheProgramFolder()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, named);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, out);
    QFETCH(QByteArray, why);
    if (posixOnly() && named.contains(QStringLiteral("proc/")))
        QSKIP("the kernel's files of Linux");

    // bidloom-cli in a folder of its own, one level below this test's folder, started two levels
    // below it: a path up to the root from the program's folder is not one from the current
    // folder.
    const QString program = tmp(QStringLiteral("program"));
    QVERIFY(QDir().mkpath(program + QStringLiteral("/templates")));
    const QString copy = program + u'/' + QFileInfo(program_).fileName();
    QVERIFY(QFile::copy(program_, copy));
    program_ = copy;
    writeFile(program + QStringLiteral("/templates/t.tem"),
              "<html>beside: {ITEM.TITLE.TEXT}</html>");
    const QString here = tmp(QStringLiteral("start/here"));
    QVERIFY(QDir().mkpath(here));
    writeFile(here + QStringLiteral("/here.tem"), "<html>here: {ITEM.TITLE.TEXT}</html>");
    writeFile(tmp(QStringLiteral("a.csv")), "ITEM.TITLE.TEXT\r\nLamp\r\n");
    named.replace(QStringLiteral("%UP%"), QStringLiteral("../").repeated(program.count(u'/')));
    QVERIFY(!QFileInfo::exists(here + u'/' + named) || !named.startsWith(u'.'));
    AdFields fields;
    fields[TextField::EdItemTitle] = "Lamp";
    fields[TextField::edTemplate] = platform::ansi::encode(named);
    const QString adFile = tmp(QStringLiteral("shared.bdl"));
    writeFile(adFile, QByteArray::fromStdString(EncodeAdFile(fields)));
    arguments.replaceInStrings(QStringLiteral("%AD%"), adFile);

    const Run run = cli(arguments, here);
    COMPARE_EXIT(run, exitCode);
    if (arguments.front() == u"batch") {
        QCOMPARE(readFile(tmp(QStringLiteral("ads/1.htm"))),
                 QByteArray("<html>beside: Lamp</html>"));
        return;
    }
    QCOMPARE(run.err, QByteArray());
    if (why.isEmpty()) {
        QCOMPARE(run.out, out);
        return;
    }
    QVERIFY2(run.out.startsWith(adFile.toUtf8() + ":1:1: ad-template: "), run.out.constData());
    QVERIFY2(run.out.contains(why), run.out.constData());
}

void TestCli::namesAsWritten_data()
{
    QTest::addColumn<QByteArray>("name"); // of the ad file or the template, without its extension
    QTest::addColumn<QByteArray>("command");

    for (const char* command : {"show", "generate", "generate -t", "batch -t"}) {
        QTest::addRow("%s, a literal reference", command)
            << QByteArray("&#937;") << QByteArray(command);
        QTest::addRow("%s, Latin-1", command) << QByteArray("caf\xe9") << QByteArray(command);
        QTest::addRow("%s, UTF-8", command) << QByteArray("caf\xc3\xa9") << QByteArray(command);
    }
}

// A file named on the command line is the file of those bytes: a literal "&#937;" is no "Ω"
// (whose file is there too), and a Latin-1 name is no name with U+FFFD in it.
void TestCli::namesAsWritten()
{
    if (posixOnly())
        QSKIP("names that are no UTF-8, which Windows does not have");
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, command);

    const QByteArray folder = QFile::encodeName(dir_->path()) + '/';
    const auto adFile = [](const char* title, const QByteArray& templ) {
        AdFields fields;
        fields[TextField::EdItemTitle] = title;
        fields[TextField::edTemplate] = templ.toStdString();
        return QByteArray::fromStdString(EncodeAdFile(fields));
    };
    writeFileNamed(folder + "\xce\xa9.bdl", adFile("Omega", "\xce\xa9.tem"));
    writeFileNamed(folder + "\xce\xa9.tem", "<html>the wrong template</html>");
    writeFileNamed(folder + name + ".bdl", adFile("as written", "plain.tem"));
    writeFileNamed(folder + name + ".tem", "<html>{ITEM.TITLE.TEXT}'s template</html>");
    writeFile(tmp(QStringLiteral("plain.tem")), "<html>{ITEM.TITLE.TEXT}, plain</html>");
    writeFile(tmp(QStringLiteral("rows.csv")), "ITEM.TITLE.TEXT\r\nrow\r\n");

    Run run;
    if (command == "show") {
        run = cliBytes({"show", name + ".bdl"});
        QVERIFY2(run.out.startsWith("ITEM.TITLE.TEXT=as written\n"), run.out.constData());
    } else if (command == "generate") {
        run = cliBytes({"generate", name + ".bdl"});
        QCOMPARE(run.out, QByteArray("<html>as written, plain</html>"));
    } else if (command == "generate -t") {
        run = cliBytes({"generate", "\xce\xa9.bdl", "-t", name + ".tem"});
        QCOMPARE(run.out, QByteArray("<html>Omega's template</html>"));
    } else {
        run = cliBytes({"batch", "rows.csv", "-t", name + ".tem", "-o", "ads"});
        QCOMPARE(readFile(tmp(QStringLiteral("ads/1.htm"))),
                 QByteArray("<html>row's template</html>"));
    }
    COMPARE_EXIT(run, 0);
}

void TestCli::batch()
{
    writeFile(tmp(QStringLiteral("row.tem")),
              "<html>{ITEM.TITLE.TEXT}|{ITEM.DESCRIPTION.TEXT}|{ITEM.TITLE.COLOR}|"
              "{ITEM.SUBTITLE.SIZE}|{IF IMAGE1.TEXT}img{ENDIF}</html>");
    // No column for the sub-title's size: it keeps its initial "4".
    writeFile(tmp(QStringLiteral("ads.csv")),
              "\xEF\xBB\xBF"
              "FILE,ITEM.TITLE.TEXT,ITEM.DESCRIPTION.TEXT,ITEM.TITLE.COLOR,IMAGE1.TEXT\r\n" // 1
              "lamp.htm,\"Lamp, brass \"\"1950s\"\"\",\"one\r\ntwo\",#FF0000,https://x\r\n" // 2-3
              "\r\n"                                                                        // 4
              ",Chair,\"first\nsecond\",0000ff,\r\n"                                        // 5-6
              "short.htm,Short,\r\n"                                                        // 7
              "colour.htm,Red,x,red,\r\n"                                                   // 8
              "quote.htm,\"Lamp\" shade,x,,\r\n"                                            // 9
              "lamp.htm,Again,x,,\r\n"                                                      // 10
              "cafe.htm,Caf\xC3\xA9 \xCE\xA9,  spaced  ,,\r\n"                              // 11
              "utf.htm,\xFF,x,,\r\n"                                                        // 12
              "last.htm,Last,\"no line break\",,");                                         // 13

    const Run run =
        cli({QStringLiteral("batch"), QStringLiteral("%TMP%/ads.csv"), QStringLiteral("-t"),
             QStringLiteral("%TMP%/row.tem"), QStringLiteral("-o"), QStringLiteral("%TMP%/ads")});
    COMPARE_EXIT(run, 1);
    const QByteArray csv = dir_->filePath(QStringLiteral("ads.csv")).toUtf8();
    QCOMPARE(WithoutBatchTimings(run.err),
             csv + ":7: 3 cells, but the header has 5\n" + csv +
                 ":8: ITEM.TITLE.COLOR: \"red\" is no colour; write six hex digits "
                 "RRGGBB\n" +
                 csv +
                 ":9: a misplaced quotation mark: a quoted cell ends with one directly "
                 "before a comma or a line break, and one inside it is doubled\n" +
                 csv + ":10: \"lamp.htm\" is written already, for line 2\n" + csv +
                 ":12: cell 2 is not UTF-8 text\n" + "4 ads written, 5 rows rejected\n");

    const QDir ads(tmp(QStringLiteral("ads")));
    QCOMPARE(ads.entryList(QDir::Files),
             QStringList({QStringLiteral("2.htm"), QStringLiteral("cafe.htm"),
                          QStringLiteral("lamp.htm"), QStringLiteral("last.htm")}));
    QCOMPARE(readFile(ads.filePath(QStringLiteral("lamp.htm"))),
             QByteArray("<html>Lamp, brass \"1950s\"|one<br>\ntwo|FF0000|4|img</html>"));
    QCOMPARE(readFile(ads.filePath(QStringLiteral("2.htm"))),
             QByteArray("<html>Chair|first<br>\nsecond|0000FF|4|</html>"));
    QCOMPARE(readFile(ads.filePath(QStringLiteral("cafe.htm"))),
             QByteArray("<html>Caf\xE9 &#937;|  spaced  |000000|4|</html>"));
    QCOMPARE(readFile(ads.filePath(QStringLiteral("last.htm"))),
             QByteArray("<html>Last|no line break|000000|4|</html>"));
}

// Hundreds of rows, each kind of fault among them, names taken again by the next row and by one
// far off, an old ad replaced and then named again: every ad in its file and every message in
// the order of the rows, as each name is taken in one call when it is free.
void TestCli::batchManyRows()
{
    if (posixOnly())
        QSKIP("permission bits and symbolic links of POSIX");
    writeFile(tmp(QStringLiteral("t.tem")), "<html>{ITEM.TITLE.TEXT}</html>");
    QVERIFY(QDir().mkpath(tmp(QStringLiteral("ads"))));
    writeFile(tmp(QStringLiteral("ads/old.htm")), "an ad of an earlier run");
    writeFile(tmp(QStringLiteral("ads/kept.htm")), "a page nobody may change");
    QVERIFY(QFile::setPermissions(tmp(QStringLiteral("ads/kept.htm")), QFile::ReadOwner));
    QVERIFY(QFile::link(QStringLiteral("old.htm"), tmp(QStringLiteral("ads/link.htm"))));

    QByteArray csv = "FILE,ITEM.TITLE.TEXT,ITEM.TITLE.COLOR\r\n";
    QByteArray expected;
    Ads ads;
    ads.insert(QStringLiteral("kept.htm"), "a page nobody may change");
    const QByteArray path = tmp(QStringLiteral("rows.csv")).toUtf8();
    const QByteArray folder = tmp(QStringLiteral("ads")).toUtf8() + '/';
    int written = 0;
    int rejected = 0;
    for (int row = 1; row <= 300; ++row) {
        const QByteArray line = QByteArray::number(row + 1);
        const QByteArray title = "T" + QByteArray::number(row);
        const auto own = [row] { return QStringLiteral("r%1.htm").arg(row); };
        const auto reject = [&](const QByteArray& why) {
            expected += path + ':' + line + ": " + why + '\n';
            ++rejected;
        };
        const auto write = [&](const QString& name, const QByteArray& cell) {
            csv += cell + ',' + title + ",\r\n";
            ads.insert(name, "<html>" + title + "</html>");
            ++written;
        };
        switch (row == 1 ? 0 : row % 10) {
        case 0:
        case 4:
            write(own(), own().toUtf8());
            break;
        case 1: // the row before's name, while that ad may still be on its way
            csv += QStringLiteral("r%1.htm,again,\r\n").arg(row - 1).toUtf8();
            reject(QStringLiteral("\"r%1.htm\" is written already, for line %2")
                       .arg(row - 1)
                       .arg(row)
                       .toUtf8());
            break;
        case 2:
            csv += own().toUtf8() + ',' + title + ",zz\r\n";
            reject("ITEM.TITLE.COLOR: \"zz\" is no colour; write six hex digits RRGGBB");
            break;
        case 3:
            csv += "link.htm," + title + ",\r\n";
            reject("\"" + folder + "link.htm\" is a symbolic link; no ad is written through one");
            break;
        case 5:
            csv += "kept.htm," + title + ",\r\n";
            expected += "Unable to create \"" + folder + "kept.htm\"\n";
            reject("no ad written");
            break;
        case 6: // an old ad replaced by the first of these rows, then taken
            if (row == 6) {
                write(QStringLiteral("old.htm"), "old.htm");
                break;
            }
            csv += "old.htm," + title + ",\r\n";
            reject("\"old.htm\" is written already, for line 7");
            break;
        case 7: // a name written far back, or the row's number
            if (row < 40) {
                write(QStringLiteral("%1.htm").arg(row), {});
                break;
            }
            csv += QStringLiteral("r%1.htm,").arg(row - 37).toUtf8() + title + ",\r\n";
            reject(QStringLiteral("\"r%1.htm\" is written already, for line %2")
                       .arg(row - 37)
                       .arg(row - 36)
                       .toUtf8());
            break;
        case 8:
            write(QStringLiteral("%1.htm").arg(row), {});
            break;
        case 9:
            csv += own().toUtf8() + "," + title + "\r\n";
            reject("2 cells, but the header has 3");
            break;
        }
    }
    writeFile(tmp(QStringLiteral("rows.csv")), csv);
    expected += QByteArray::number(written) + " ads written, " + QByteArray::number(rejected) +
                " rows rejected\n";

    const Run run =
        cli({QStringLiteral("batch"), QStringLiteral("%TMP%/rows.csv"), QStringLiteral("-t"),
             QStringLiteral("%TMP%/t.tem"), QStringLiteral("-o"), QStringLiteral("%TMP%/ads")});
    COMPARE_EXIT(run, 1);
    QCOMPARE(WithoutBatchTimings(run.err), expected);
    const QDir out(tmp(QStringLiteral("ads")));
    Ads found;
    for (const QString& name : out.entryList(QDir::Files | QDir::Hidden)) {
        if (!QFileInfo(out.filePath(name)).isSymLink())
            found.insert(name, readFile(out.filePath(name)));
    }
    QCOMPARE(found, ads);
}

// "ads/" names the folder ads: made whole beside its parent, not inside itself.
void TestCli::batchNamesFarBack_data()
{
    QTest::addColumn<bool>("newFolder");
    QTest::newRow("into a new folder") << true;
    QTest::newRow("into one that exists, its ads of an earlier run replaced") << false;
}

// Thousands of named ads, more than the files a run keeps in memory before it writes their
// records to disk and than its first index holds: a name of the first row, of one whose record
// is on disk and of the one before is each found taken, with the line that wrote it.
void TestCli::batchNamesFarBack()
{
    QFETCH(bool, newFolder);
    writeFile(tmp(QStringLiteral("t.tem")), "<html>{ITEM.TITLE.TEXT}</html>");
    constexpr int kRows = 3000;
    if (!newFolder) {
        QVERIFY(QDir().mkpath(tmp(QStringLiteral("ads"))));
        for (int row = 1; row <= kRows; row += 7)
            writeFile(tmp(QStringLiteral("ads/a%1.htm").arg(row)), "an ad of an earlier run");
    }
    QByteArray csv = "FILE,ITEM.TITLE.TEXT\r\n";
    for (int row = 1; row <= kRows; ++row)
        csv += "a" + QByteArray::number(row) + ".htm,T" + QByteArray::number(row) + "\r\n";
    csv += "a1.htm,again\r\na2000.htm,again\r\na" + QByteArray::number(kRows) +
           ".htm,again\r\nA1.htm,other\r\n";
    writeFile(tmp(QStringLiteral("rows.csv")), csv);

    const Run run =
        cli({QStringLiteral("batch"), QStringLiteral("%TMP%/rows.csv"), QStringLiteral("-t"),
             QStringLiteral("%TMP%/t.tem"), QStringLiteral("-o"), QStringLiteral("%TMP%/ads")});
    COMPARE_EXIT(run, 1);
    const QByteArray path = tmp(QStringLiteral("rows.csv")).toUtf8();
    const QByteArray last = QByteArray::number(kRows);
    // A1.htm is a file of its own where names differ in case; where they do not, it is the
    // first row's, or (under Wine) the program found it so and wrote none.
    const QString other = tmp(QStringLiteral("ads/A1.htm"));
    const bool folded =
        !QFileInfo::exists(other) || readFile(other) == QByteArray("<html>T1</html>");
    QCOMPARE(WithoutBatchTimings(run.err),
             path + ':' + QByteArray::number(kRows + 2) +
                 ": \"a1.htm\" is written already, for line 2\n" + path + ':' +
                 QByteArray::number(kRows + 3) +
                 ": \"a2000.htm\" is written already, for line 2001\n" + path + ':' +
                 QByteArray::number(kRows + 4) + ": \"a" + last +
                 ".htm\" is written already, for line " + QByteArray::number(kRows + 1) + "\n" +
                 (folded ? path + ':' + QByteArray::number(kRows + 5) +
                               ": \"A1.htm\" is written already, for line 2\n"
                         : QByteArray()) +
                 QByteArray::number(kRows + (folded ? 0 : 1)) + " ads written, " +
                 QByteArray::number(folded ? 4 : 3) + " rows rejected\n");
    for (const int row : {1, 2000, kRows})
        QCOMPARE(readFile(tmp(QStringLiteral("ads/a%1.htm").arg(row))),
                 "<html>T" + QByteArray::number(row) + "</html>");
}

void TestCli::batchIntoANewFolderNamedWithASlash()
{
    writeFile(tmp(QStringLiteral("row.tem")), "<html>{ITEM.TITLE.TEXT}</html>");
    writeFile(tmp(QStringLiteral("ads.csv")), "ITEM.TITLE.TEXT\r\nLamp\r\n");
    const Run run = cli({QStringLiteral("batch"), QStringLiteral("%TMP%/ads.csv"),
                         QStringLiteral("-t"), QStringLiteral("%TMP%/row.tem"),
                         QStringLiteral("-o"), QStringLiteral("%TMP%/new/ads/")});
    QCOMPARE(run.err, QByteArray("1 ads written, 0 rows rejected\n"));
    COMPARE_EXIT(run, 0);
    QCOMPARE(readFile(tmp(QStringLiteral("new/ads/1.htm"))), QByteArray("<html>Lamp</html>"));
    QCOMPARE(QDir(tmp(QStringLiteral("new")))
                 .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("ads")});
}

// A link named as a killed run's hidden folder is no leftover of a run: neither it nor what it
// leads to is removed (on Windows a link or junction is a reparse point, as under Wine).
void TestCli::batchLeavesALinkNamedLikeALeftover()
{
    writeFile(tmp(QStringLiteral("row.tem")), "<html>{ITEM.TITLE.TEXT}</html>");
    writeFile(tmp(QStringLiteral("ads.csv")), "ITEM.TITLE.TEXT\r\nLamp\r\n");
    QVERIFY(QDir().mkpath(tmp(QStringLiteral("kept"))));
    writeFile(tmp(QStringLiteral("kept/mine.htm")), "mine");
    const QString link = tmp(QStringLiteral(".ads.bidloom-99999"));
    QVERIFY(QFile::link(tmp(QStringLiteral("kept")), link));
    const Run run =
        cli({QStringLiteral("batch"), QStringLiteral("%TMP%/ads.csv"), QStringLiteral("-t"),
             QStringLiteral("%TMP%/row.tem"), QStringLiteral("-o"), QStringLiteral("%TMP%/ads")});
    QCOMPARE(WithoutBatchTimings(run.err), QByteArray("1 ads written, 0 rows rejected\n"));
    COMPARE_EXIT(run, 0);
    QCOMPARE(readFile(tmp(QStringLiteral("kept/mine.htm"))), QByteArray("mine"));
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(readFile(tmp(QStringLiteral("ads/1.htm"))), QByteArray("<html>Lamp</html>"));
}

// A hidden folder of a run whose process is gone is a leftover: removed with its files and told
// (on Windows too, where no lock file stands beside it).
void TestCli::batchRemovesAKilledRunsFolder()
{
    writeFile(tmp(QStringLiteral("row.tem")), "<html>{ITEM.TITLE.TEXT}</html>");
    writeFile(tmp(QStringLiteral("ads.csv")), "ITEM.TITLE.TEXT\r\nLamp\r\n");
    // No process has this number: Linux's are smaller, Windows' are multiples of four.
    const QString leftover = tmp(QStringLiteral(".ads.bidloom-9999999"));
    QVERIFY(QDir().mkpath(leftover));
    writeFile(leftover + QStringLiteral("/1.htm"), "<html>La");
    const Run run = cli({QStringLiteral("batch"), QStringLiteral("ads.csv"), QStringLiteral("-t"),
                         QStringLiteral("row.tem"), QStringLiteral("-o"), QStringLiteral("ads")},
                        dir_->path());
    QCOMPARE(WithoutBatchTimings(run.err),
             QByteArray("removed \".ads.bidloom-9999999\", which a run that ended before its time "
                        "left behind\n1 ads written, 0 rows rejected\n"));
    COMPARE_EXIT(run, 0);
    QVERIFY(!QFileInfo::exists(leftover));
    QCOMPARE(readFile(tmp(QStringLiteral("ads/1.htm"))), QByteArray("<html>Lamp</html>"));
}

void TestCli::batchTemplateReadOnce_data()
{
    QTest::addColumn<bool>("pipe");       // the template comes through a named pipe
    QTest::addColumn<QByteArray>("tail"); // after the placeholder
    QTest::addColumn<QByteArray>("notice");
    const QByteArray large(qsizetype(3) * 1024 * 1024, 'x');
    QTest::newRow("a pipe") << true << QByteArray("</html>") << QByteArray();
    QTest::newRow("larger than a MiB, a name left open")
        << false << QByteArray("</html>" + large + "{" + large)
        << QByteArray("Generate:Exceeded field buf size\n");
}

// Every row's ad from the one template, read once, whatever file it is.
void TestCli::batchTemplateReadOnce()
{
    QFETCH(bool, pipe);
    QFETCH(QByteArray, tail);
    QFETCH(QByteArray, notice);
    const QByteArray templateText = "<html>{ITEM.TITLE.TEXT}" + tail;
    const QString templatePath = tmp(QStringLiteral("t.tem"));
    QProcess feed;
    if (pipe && posixOnly())
        QSKIP("a named pipe of POSIX");
    if (pipe) {
        QCOMPARE(::mkfifo(QFile::encodeName(templatePath).constData(), 0600), 0);
        writeFile(tmp(QStringLiteral("t.src")), templateText);
        // The shell opens the pipe, which waits for its reader; the test must not.
        feed.start(QStringLiteral("sh"),
                   {QStringLiteral("-c"), QStringLiteral("cat \"$0\" >\"$1\""),
                    tmp(QStringLiteral("t.src")), templatePath});
    } else {
        writeFile(templatePath, templateText);
    }
    writeFile(tmp(QStringLiteral("rows.csv")), "ITEM.TITLE.TEXT\r\nA\r\nB\r\nC\r\n");

    const Run run =
        cli({QStringLiteral("batch"), QStringLiteral("%TMP%/rows.csv"), QStringLiteral("-t"),
             QStringLiteral("%TMP%/t.tem"), QStringLiteral("-o"), QStringLiteral("%TMP%/ads")});
    QVERIFY(!pipe || feed.waitForFinished(30000));
    COMPARE_EXIT(run, 0);
    QCOMPARE(WithoutBatchTimings(run.err),
             notice + notice + notice + "3 ads written, 0 rows rejected\n");
    // The placeholder left open at the end is dropped.
    const QByteArray rest = tail.contains('{') ? tail.left(tail.indexOf('{')) : tail;
    const QByteArray titles[] = {"A", "B", "C"};
    for (int row = 1; row <= 3; ++row)
        QCOMPARE(readFile(tmp(QStringLiteral("ads/%1.htm").arg(row))),
                 "<html>" + titles[row - 1] + rest);
}

void TestCli::batchHeaderFaults_data()
{
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<QByteArray>("error");

    QTest::newRow("no such key") << QByteArray("ITEM.TITLE.TEXT,PRICE\r\na,1\r\n")
                                 << QByteArray(":1: no template key is named \"PRICE\"\n");
    QTest::newRow("a column twice") << QByteArray("\r\nFILE,NAME.TEXT,FILE\r\na,b,c\r\n")
                                    << QByteArray(":2: the column \"FILE\" is named twice\n");
    QTest::newRow("empty file") << QByteArray() << QByteArray(": no header row\n");
    QTest::newRow("malformed header")
        << QByteArray("FILE,\"NAME\".TEXT\r\na,b\r\n")
        << QByteArray(":1: a misplaced quotation mark: a quoted cell ends with one directly before "
                      "a comma or a line break, and one inside it is doubled\n");
}

void TestCli::batchHeaderFaults()
{
    QFETCH(QByteArray, csv);
    QFETCH(QByteArray, error);

    writeFile(tmp(QStringLiteral("ads.csv")), csv);
    const Run run =
        cli({QStringLiteral("batch"), QStringLiteral("%TMP%/ads.csv"), QStringLiteral("-t"),
             QStringLiteral("lamp.tem"), QStringLiteral("-o"), QStringLiteral("%TMP%/ads")});
    COMPARE_EXIT(run, 1);
    QCOMPARE(run.err, dir_->filePath(QStringLiteral("ads.csv")).toUtf8() + error);
    QVERIFY(QDir(tmp(QStringLiteral("ads"))).isEmpty());
}

void TestCli::batchColourCells_data()
{
    QTest::addColumn<QByteArray>("cell");
    QTest::addColumn<QByteArray>("ad"); // empty: the row is refused

    QTest::newRow("upper case") << QByteArray("FF8000") << QByteArray("FF8000");
    QTest::newRow("lower case") << QByteArray("ff80a0") << QByteArray("FF80A0");
    QTest::newRow("number sign") << QByteArray("#0000FF") << QByteArray("0000FF");
    QTest::newRow("empty keeps the initial") << QByteArray() << QByteArray("000000");
    // What a number parser takes but is no six hex digits.
    for (const char* cell : {"0x1234", " 12345", "+12345", "-12345", "12345 ", "0X12AB", "12345",
                             "1234567", "#", "##FF0000", "#12345", "FF 000", "GG0000", "\"00FF00\"",
                             "\xEF\xBC\xA6\xEF\xBC\xA6\x30\x30\x30\x30",
                             "\xD9\xA0\xD9\xA1\xD9\xA2\xD9\xA3\xD9\xA4\xD9\xA5"})
        QTest::addRow("refused %s", cell) << QByteArray(cell) << QByteArray();
}

void TestCli::batchColourCells()
{
    QFETCH(QByteArray, cell);
    QFETCH(QByteArray, ad);

    writeFile(tmp(QStringLiteral("t.tem")), "<html>{ITEM.TITLE.COLOR}</html>");
    QByteArray quoted = cell;
    writeFile(tmp(QStringLiteral("ads.csv")),
              "FILE,ITEM.TITLE.COLOR\r\na.htm,\"" + quoted.replace('"', "\"\"") + "\"\r\n");
    const Run run =
        cli({QStringLiteral("batch"), QStringLiteral("%TMP%/ads.csv"), QStringLiteral("-t"),
             QStringLiteral("%TMP%/t.tem"), QStringLiteral("-o"), QStringLiteral("%TMP%/ads")});
    const QString written = tmp(QStringLiteral("ads/a.htm"));
    if (ad.isEmpty()) {
        COMPARE_EXIT(run, 1);
        QCOMPARE(WithoutBatchTimings(run.err), dir_->filePath(QStringLiteral("ads.csv")).toUtf8() +
                                                   ":2: ITEM.TITLE.COLOR: \"" + cell +
                                                   "\" is no colour; write six hex digits RRGGBB\n"
                                                   "0 ads written, 1 rows rejected\n");
        QVERIFY(!QFile::exists(written));
    } else {
        COMPARE_EXIT(run, 0);
        QCOMPARE(WithoutBatchTimings(run.err), QByteArray("1 ads written, 0 rows rejected\n"));
        QCOMPARE(readFile(written), "<html>" + ad + "</html>");
    }
}

void TestCli::batchBadRows_data()
{
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<QByteArray>("error"); // each line after the CSV's path
    QTest::addColumn<Ads>("ads");

    const QByteArray header = "FILE,ITEM.TITLE.TEXT\r\n";
    const QByteArray good = "good.htm,Good\r\n";
    const Ads goodAd = {{QStringLiteral("good.htm"), "<html>Good</html>"}};
    QByteArray manyColumns = "wide.htm";
    for (int i = 0; i < 1000000; ++i)
        manyColumns += ",x";
    QTest::newRow("a million columns")
        << header + manyColumns + "\r\n" + good
        << QByteArray(":2: 1000001 cells, but the header has 2\n1 ads written, 1 rows rejected\n")
        << goodAd;
    QTest::newRow("a 100 MB cell")
        << header + "big.htm,\"" + QByteArray(100 << 20, 'x') + "\",extra\r\n" + good
        << QByteArray(":2: 3 cells, but the header has 2\n1 ads written, 1 rows rejected\n")
        << goodAd;
    QTest::newRow("NUL bytes pass into the ad")
        << header + QByteArray("nuls.htm,a\0b\r\n", 14) + good
        << QByteArray("2 ads written, 0 rows rejected\n")
        << Ads{{QStringLiteral("nuls.htm"), QByteArray("<html>a\0b</html>", 16)},
               {QStringLiteral("good.htm"), "<html>Good</html>"}};
    QTest::newRow("bad UTF-8")
        << header +
               "a.htm,\xC3(\r\nb.htm,\xC0\xAF\r\nc.htm,\xED\xA0\x80\r\nd.htm,"
               "cut\xE2\x82\r\n" +
               "e.htm,caf\xE9\r\n" + good
        << QByteArray(":2: cell 2 is not UTF-8 text\n:3: cell 2 is not UTF-8 text\n"
                      ":4: cell 2 is not UTF-8 text\n:5: cell 2 is not UTF-8 text\n"
                      ":6: cell 2 is not UTF-8 text\n1 ads written, 5 rows rejected\n")
        << goodAd;
    QTest::newRow("characters the code page lacks")
        << header + "omega.htm,\xCE\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\r\n"
        << QByteArray("1 ads written, 0 rows rejected\n")
        << Ads{{QStringLiteral("omega.htm"), "<html>&#937; \x80 &#128512;</html>"}};
    // The name is shown as it stands, whatever it holds.
    QTest::newRow("a name holding a percent sign twice")
        << header + "a%1.htm,x\r\na%1.htm,y\r\n"
        << QByteArray(":3: \"a%1.htm\" is written already, for line 2\n"
                      "1 ads written, 1 rows rejected\n")
        << Ads{{QStringLiteral("a%1.htm"), "<html>x</html>"}};
    // The same on every system: a CSV made for one is read the same on the other.
    QTest::newRow("names outside the folder")
        << header +
               "../up.htm,a\r\n..\\up.htm,b\r\nsub/a.htm,c\r\nsub\\a.htm,d\r\nC:up.htm,e\r\n"
               "c:\\up.htm,f\r\ngood.htm:hidden,g\r\n..,h\r\n.,i\r\n" +
               good
        << QByteArray(":2: FILE: \"../up.htm\" is no file name within the folder\n"
                      ":3: FILE: \"..\\up.htm\" is no file name within the folder\n"
                      ":4: FILE: \"sub/a.htm\" is no file name within the folder\n"
                      ":5: FILE: \"sub\\a.htm\" is no file name within the folder\n"
                      ":6: FILE: \"C:up.htm\" is no file name within the folder\n"
                      ":7: FILE: \"c:\\up.htm\" is no file name within the folder\n"
                      ":8: FILE: \"good.htm:hidden\" is no file name within the folder\n"
                      ":9: FILE: \"..\" is no file name within the folder\n"
                      ":10: FILE: \".\" is no file name within the folder\n"
                      "1 ads written, 9 rows rejected\n")
        << goodAd;
    QTest::newRow("names of Windows' devices")
        << header + "CON,a\r\nnul.htm,b\r\nCom1.txt,c\r\nlpt9,d\r\naux .htm,e\r\n" +
               "com0.htm,f\r\nconsole.htm,g\r\n" + good
        << QByteArray(":2: FILE: \"CON\" is the name of a device on Windows\n"
                      ":3: FILE: \"nul.htm\" is the name of a device on Windows\n"
                      ":4: FILE: \"Com1.txt\" is the name of a device on Windows\n"
                      ":5: FILE: \"lpt9\" is the name of a device on Windows\n"
                      ":6: FILE: \"aux .htm\" is the name of a device on Windows\n"
                      "3 ads written, 5 rows rejected\n")
        << Ads{{QStringLiteral("com0.htm"), "<html>f</html>"},
               {QStringLiteral("console.htm"), "<html>g</html>"},
               {QStringLiteral("good.htm"), "<html>Good</html>"}};
    QTest::newRow("a name given that another row took by its number")
        << QByteArray("ITEM.TITLE.TEXT,FILE\r\none,\r\ntwo,\r\n\r\nthree,2.htm\r\nfour,5.htm\r\n"
                      "five,\r\n")
        << QByteArray(":5: \"2.htm\" is written already, for line 3\n"
                      ":7: \"5.htm\" is written already, for line 6\n"
                      "3 ads written, 2 rows rejected\n")
        << Ads{{QStringLiteral("1.htm"), "<html>one</html>"},
               {QStringLiteral("2.htm"), "<html>two</html>"},
               {QStringLiteral("5.htm"), "<html>four</html>"}};
}

// Each bad row gets its message and the rows after it are still written, whether the CSV is
// a file or comes through a pipe.
void TestCli::batchBadRows()
{
    QFETCH(QByteArray, csv);
    QFETCH(QByteArray, error);
    QFETCH(Ads, ads);

    writeFile(tmp(QStringLiteral("row.tem")), "<html>{ITEM.TITLE.TEXT}</html>");
    writeFile(tmp(QStringLiteral("ads.csv")), csv);
    const auto expectedError = [&error](const QByteArray& path) {
        QByteArray lines;
        for (const QByteArray& line : error.split('\n')) {
            if (!line.isEmpty())
                lines += (line.startsWith(':') ? path + line : line) + '\n';
        }
        return lines;
    };
    for (const bool pipe : {false, true}) {
        if (pipe && posixOnly())
            continue; // no /dev/stdin
        QDir(tmp(QStringLiteral("ads"))).removeRecursively();
        const QString csvPath =
            pipe ? QStringLiteral("/dev/stdin") : QStringLiteral("%TMP%/ads.csv");
        const Run run = cli({QStringLiteral("batch"), csvPath, QStringLiteral("-t"),
                             QStringLiteral("%TMP%/row.tem"), QStringLiteral("-o"),
                             QStringLiteral("%TMP%/ads")},
                            {}, pipe ? &csv : nullptr);
        const bool bad = error.contains("rejected\n") && !error.contains(" 0 rows rejected");
        COMPARE_EXIT(run, bad ? 1 : 0);
        QCOMPARE(WithoutBatchTimings(run.err),
                 expectedError(pipe ? QByteArray("/dev/stdin")
                                    : dir_->filePath(QStringLiteral("ads.csv")).toUtf8()));
        const QDir out(tmp(QStringLiteral("ads")));
        QCOMPARE(out.entryList(QDir::Files, QDir::Name), QStringList(ads.keys()));
        for (auto ad = ads.cbegin(); ad != ads.cend(); ++ad)
            QCOMPARE(readFile(out.filePath(ad.key())), ad.value());
    }
}

QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
