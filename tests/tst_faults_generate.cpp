// Generate Ad when the files around it fail: out.htm that cannot be created, templates that are
// empty or noise, out.htm held open by another process, and a second instance of the program.
#include "core/Messages.h"
#include "core/ad/ClipboardText.h"
#include "core/template/TemplateExpander.h"
#include "core/template/ValueList.h"
#include "platform/Ansi.h"
#include "tests/support/ScriptedDesktop.h"
#include "tests/support/TestFiles.h"
#include "ufuncs/Ufuncs.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <optional>
#include <sys/stat.h>

using platform::Answer;

namespace {

ValueList titled(const std::string& title)
{
    AdFields fields;
    fields[TextField::EdItemTitle] = title;
    return MakeValueList(fields);
}

// What the engine makes of the template in memory: what out.htm must hold.
QByteArray expansion(const ValueList& values, const QByteArray& templ)
{
    StringSource input(std::string_view(templ.constData(), std::size_t(templ.size())));
    StringSink output;
    ExpandTemplate(values, input, output, [] {});
    return QByteArray::fromStdString(output.bytes());
}

// Whether the process waits for a lock on a file: the kernel lists such a waiter with "->".
bool waitsForLock(qint64 pid)
{
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly))
        return false;
    const QByteArray waiter = " " + QByteArray::number(pid) + " ";
    for (const QByteArray& line : locks.readAll().split('\n')) {
        if (line.contains("->") && line.contains(waiter))
            return true;
    }
    return false;
}

QString clipboardOf(const QByteArray& ad)
{
    return platform::ansi::decode(ClipboardText(std::string_view(ad.constData(), ad.size())));
}

} // namespace

class TestFaultsGenerate : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void outHtmCannotBeCreated_data();
    void outHtmCannotBeCreated();
    void oddTemplates_data();
    void oddTemplates();
    void outHtmHeldOpenByAnotherProcess();
    void secondInstanceGeneratesMeanwhile();
    void templateNotARegularFile_data();
    void templateNotARegularFile();
    void outHtmNotARegularFile_data();
    void outHtmNotARegularFile();

private:
    QString path(const QString& name) const { return dir_->filePath(name); }
    std::string templateAt(const QByteArray& bytes);

    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<platform::ScriptedDesktop> desktop_;
};

void TestFaultsGenerate::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    desktop_ = std::make_unique<platform::ScriptedDesktop>();
    desktop_->setExecutablePath(path(QStringLiteral("bidloom")));
    desktop_->setClipboardText(QStringLiteral("the user's own clipboard"));
}

void TestFaultsGenerate::cleanup()
{
    QVERIFY(desktop_->allAnswersUsed());
    desktop_.reset();
    dir_.reset();
}

std::string TestFaultsGenerate::templateAt(const QByteArray& bytes)
{
    const QString file = path(QStringLiteral("t.tem"));
    writeFile(file, bytes);
    return QFile::encodeName(file).toStdString();
}

void TestFaultsGenerate::outHtmCannotBeCreated_data()
{
    // Root creates files in read-only folders, so the folder is made impossible, not forbidden;
    // and so is the user's data folder, where out.htm goes when the program's folder refuses it.
    QTest::addColumn<QString>("programDir");
    QTest::newRow("program folder is missing") << QStringLiteral("gone");
    QTest::newRow("program folder is a file") << QStringLiteral("plain.file");
}

void TestFaultsGenerate::outHtmCannotBeCreated()
{
    QFETCH(QString, programDir);
    writeFile(path(QStringLiteral("plain.file")), "not a folder");
    desktop_->setExecutablePath(path(programDir + QStringLiteral("/bidloom")));
    const std::optional<QByteArray> dataHome = qEnvironmentVariableIsSet("XDG_DATA_HOME")
                                                   ? std::optional(qgetenv("XDG_DATA_HOME"))
                                                   : std::nullopt;
    qputenv("XDG_DATA_HOME", QFile::encodeName(path(QStringLiteral("plain.file/data"))));
    const auto restore = qScopeGuard([&dataHome] {
        if (dataHome)
            qputenv("XDG_DATA_HOME", *dataHome);
        else
            qunsetenv("XDG_DATA_HOME");
    });
    desktop_->queueAnswer(Answer::Ok);

    QCOMPARE(Generate(titled("Lamp"), templateAt("<html>{ITEM.TITLE.TEXT}</html>")), 0);
    QCOMPARE(desktop_->messageBoxes().size(), std::size_t(1));
    QCOMPARE(desktop_->messageBoxes()[0].text, QStringLiteral("Unable to create 'out.htm'"));
    QCOMPARE(desktop_->messageBoxes()[0].caption, QStringLiteral("Error!"));
    QCOMPARE(desktop_->clipboardTexts(), QStringList{QStringLiteral("the user's own clipboard")});
    QCOMPARE(readFile(path(QStringLiteral("plain.file"))), QByteArray("not a folder"));
}

void TestFaultsGenerate::oddTemplates_data()
{
    QTest::addColumn<QByteArray>("templ");
    QTest::addColumn<int>("overlongNames");

    QTest::newRow("length 0") << QByteArray() << 0;
    QByteArray noise(3 * qsizetype(kTemplateChunkSize) + 17, Qt::Uninitialized);
    QRandomGenerator random(20261218);
    random.fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
    // All but NUL, which no template holds.
    noise.replace('\0', '\x01');
    QTest::newRow("binary noise over several chunks") << noise << 0;
    // Opened in the first chunk, never closed: the rest of the file is one field name.
    QByteArray unclosed = "<html>kept{" + QByteArray(5 * qsizetype(kTemplateChunkSize), 'x');
    QTest::newRow("brace never closed across many chunks") << unclosed << 1;
}

void TestFaultsGenerate::oddTemplates()
{
    QFETCH(QByteArray, templ);
    QFETCH(int, overlongNames);
    for (int i = 0; i < overlongNames; ++i)
        desktop_->queueAnswer(Answer::Ok);

    const ValueList values = titled("Lamp");
    QCOMPARE(Generate(values, templateAt(templ)), 1);
    const QByteArray expected = expansion(values, templ);
    QCOMPARE(readFile(path(QStringLiteral("out.htm"))), expected);
    QCOMPARE(desktop_->messageBoxes().size(), std::size_t(overlongNames));
    for (const auto& box : desktop_->messageBoxes())
        QCOMPARE(box.text, QStringLiteral("Generate:Exceeded field buf size"));
    QCOMPARE(desktop_->clipboard(), clipboardOf(expected));
}

void TestFaultsGenerate::outHtmHeldOpenByAnotherProcess()
{
    // A browser showing out.htm keeps it open; on Linux that neither stops nor garbles the
    // rewrite, and the file it holds open is the one rewritten.
    const QString outHtm = path(QStringLiteral("out.htm"));
    writeFile(outHtm, "<html>the previous, much longer ad</html>");
    QProcess viewer;
    viewer.start(QStringLiteral("sh"),
                 {QStringLiteral("-c"), QStringLiteral("exec 3<\"$0\"; echo open; read _; cat <&3"),
                  outHtm});
    QVERIFY(viewer.waitForReadyRead());
    QCOMPARE(viewer.readLine(), QByteArray("open\n"));

    QCOMPARE(Generate(titled("Lamp"), templateAt("<html>{ITEM.TITLE.TEXT}</html>")), 1);
    QVERIFY(desktop_->messageBoxes().empty());
    QCOMPARE(readFile(outHtm), QByteArray("<html>Lamp</html>"));
    QCOMPARE(desktop_->clipboard(), QStringLiteral("Lamp"));

    viewer.write("reload\n");
    viewer.closeWriteChannel();
    QVERIFY(viewer.waitForFinished());
    QCOMPARE(viewer.readAllStandardOutput(), QByteArray("<html>Lamp</html>"));
}

void TestFaultsGenerate::secondInstanceGeneratesMeanwhile()
{
    // The first instance stops halfway through its template, so that it stays in the middle of
    // its expansion until the test lets it go on; the second generates in the meantime.
    const QByteArray unit = "<p>{ITEM.TITLE.TEXT}</p>\n";
    const QByteArray firstHalf = "<html>" + unit.repeated(40000);
    const QByteArray secondHalf = unit.repeated(40000) + "</html>";
    writeFile(path(QStringLiteral("first.tem")), firstHalf + secondHalf);
    const QByteArray secondTemplate = "<html>" + unit.repeated(1000) + "</html>";
    writeFile(path(QStringLiteral("second.tem")), secondTemplate);
    const QString outHtm = path(QStringLiteral("out.htm"));
    const QString gate = path(QStringLiteral("go"));

    const auto instance = [&](QProcess& process, QStringList arguments) {
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        arguments.prepend(dir_->path());
        process.start(QStringLiteral(BIDLOOM_FAULT_GENERATE), arguments);
        QVERIFY(process.waitForStarted());
    };
    QProcess first;
    instance(first, {path(QStringLiteral("first.tem")), QStringLiteral("first"),
                     QString::number(firstHalf.size()), gate});
    // Part of the first ad is in out.htm: the first instance is generating.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(outHtm).size() > 0, 30000);

    QProcess second;
    instance(second, {path(QStringLiteral("second.tem")), QStringLiteral("second")});
    // Let the first go on only once the second has either generated or is waiting its turn.
    QTRY_VERIFY_WITH_TIMEOUT(
        second.state() == QProcess::NotRunning || waitsForLock(second.processId()), 30000);
    writeFile(gate, "go");

    for (QProcess* process : {&first, &second}) {
        QVERIFY(process->state() == QProcess::NotRunning || process->waitForFinished(60000));
        QCOMPARE(process->exitStatus(), QProcess::NormalExit);
    }
    QCOMPARE(first.exitCode(), 0);
    QCOMPARE(second.exitCode(), 0);
    QCOMPARE(readFile(outHtm), expansion(titled("second"), secondTemplate));
}

void TestFaultsGenerate::templateNotARegularFile_data()
{
    QTest::addColumn<QString>("templ");
    QTest::newRow("named pipe nobody writes to") << QStringLiteral("pipe.tem");
    QTest::newRow("device that never ends") << QStringLiteral("/dev/zero");
    QTest::newRow("folder") << QStringLiteral(".");
}

void TestFaultsGenerate::templateNotARegularFile()
{
    QFETCH(QString, templ);
    QCOMPARE(::mkfifo(QFile::encodeName(path(QStringLiteral("pipe.tem"))).constData(), 0600), 0);
    const QString file = templ.startsWith(u'/') ? templ : path(templ);
    writeFile(path(QStringLiteral("out.htm")), "<html>the previous ad</html>");
    desktop_->queueAnswer(Answer::Ok);

    // Run apart, so that a hang fails the test instead of stopping it.
    QProcess instance;
    instance.start(QStringLiteral(BIDLOOM_FAULT_GENERATE),
                   {dir_->path(), file, QStringLiteral("x")});
    QVERIFY(instance.waitForFinished(30000));
    QCOMPARE(instance.exitCode(), 1);
    QCOMPARE(instance.readAllStandardOutput(),
             "Error!: Unable to find \"" + file.toUtf8() + "\"\n");
    QCOMPARE(readFile(path(QStringLiteral("out.htm"))), QByteArray());

    // In this process too: a box, and the window goes on.
    QCOMPARE(Generate(titled("Lamp"), QFile::encodeName(file).toStdString()), 0);
    QCOMPARE(desktop_->messageBoxes().size(), std::size_t(1));
    QCOMPARE(desktop_->messageBoxes()[0].text,
             platform::ansi::decodeText(messages::unableToFind(platform::ansi::encode(file)).text));
    QCOMPARE(desktop_->messageBoxes()[0].caption, QStringLiteral("Error!"));
    QCOMPARE(desktop_->clipboardTexts(), QStringList{QStringLiteral("the user's own clipboard")});
}

void TestFaultsGenerate::outHtmNotARegularFile_data()
{
    // Where out.htm goes: beside the program, or in the data folder of a program whose folder
    // takes no file (here one that is missing); and what stands there.
    QTest::addColumn<QString>("programDir");
    QTest::addColumn<QString>("outHtm");
    QTest::addColumn<QString>("device"); // out.htm a link to it; empty: a named pipe
    QTest::newRow("a named pipe beside the program")
        << QString() << QStringLiteral("out.htm") << QString();
    QTest::newRow("a named pipe in the data folder")
        << QStringLiteral("gone") << QStringLiteral("data/bidloom/out.htm") << QString();
    QTest::newRow("a link to a device beside the program")
        << QString() << QStringLiteral("out.htm") << QStringLiteral("/dev/null");
}

// A named pipe that nobody reads takes 64 KiB of an ad, then holds the writer for good: out.htm
// is written only as a regular file (a device cannot be emptied either), and the window goes on.
void TestFaultsGenerate::outHtmNotARegularFile()
{
    QFETCH(QString, programDir);
    QFETCH(QString, outHtm);
    QFETCH(QString, device);
    QVERIFY(QDir().mkpath(path(QStringLiteral("data/bidloom"))));
    for (const char* folder : {"data", "data/bidloom"})
        QVERIFY(QFile::setPermissions(path(QString::fromLatin1(folder)),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QByteArray placed = QFile::encodeName(path(outHtm));
    if (device.isEmpty())
        QCOMPARE(::mkfifo(placed.constData(), 0600), 0);
    else
        QVERIFY(QFile::link(device, path(outHtm)));
    const std::string templ =
        templateAt("<html>" + QByteArray(256 << 10, 'x') + "{ITEM.TITLE.TEXT}</html>");
    const QString program = path(programDir);
    const QByteArray dataHome = QFile::encodeName(path(QStringLiteral("data")));

    // Run apart, so that a hang fails the test instead of stopping it.
    QProcess instance;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), QString::fromUtf8(dataHome));
    instance.setProcessEnvironment(environment);
    instance.start(QStringLiteral(BIDLOOM_FAULT_GENERATE),
                   {program, QString::fromStdString(templ), QStringLiteral("x")});
    QVERIFY2(instance.waitForFinished(20000), "no answer in 20 s");
    QCOMPARE(instance.exitCode(), 1);
    QCOMPARE(instance.readAllStandardOutput(), QByteArray("Error!: Unable to create 'out.htm'\n"));

    // In this process too: a box, and the window goes on.
    const std::optional<QByteArray> oldDataHome = qEnvironmentVariableIsSet("XDG_DATA_HOME")
                                                      ? std::optional(qgetenv("XDG_DATA_HOME"))
                                                      : std::nullopt;
    qputenv("XDG_DATA_HOME", dataHome);
    const auto restore = qScopeGuard([&oldDataHome] {
        if (oldDataHome)
            qputenv("XDG_DATA_HOME", *oldDataHome);
        else
            qunsetenv("XDG_DATA_HOME");
    });
    desktop_->setExecutablePath(program + QStringLiteral("/bidloom"));
    desktop_->queueAnswer(Answer::Ok);
    QCOMPARE(Generate(titled("Lamp"), templ), 0);
    QCOMPARE(desktop_->messageBoxes().size(), std::size_t(1));
    QCOMPARE(desktop_->messageBoxes()[0].text, QStringLiteral("Unable to create 'out.htm'"));
    QCOMPARE(desktop_->messageBoxes()[0].caption, QStringLiteral("Error!"));
    QCOMPARE(desktop_->clipboardTexts(), QStringList{QStringLiteral("the user's own clipboard")});
    struct stat info = {};
    QCOMPARE(::lstat(placed.constData(), &info), 0);
    QVERIFY(device.isEmpty() ? S_ISFIFO(info.st_mode) : S_ISLNK(info.st_mode));
}

QTEST_GUILESS_MAIN(TestFaultsGenerate)
#include "tst_faults_generate.moc"
