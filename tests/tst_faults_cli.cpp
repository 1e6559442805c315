// bidloom-cli when its outputs meet a full disk, a kill, links, its own inputs and two names of
// one file, and when standard output does not take what is written to it: a message and exit
// status 1, and no file changed that the user did not name.
#include "core/ad/AdFile.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Run = ProgramRun;

// A template whose ad is far larger than the file size limit of the runs that fail to write.
QByteArray largeTemplate()
{
    return "<html>{ITEM.TITLE.TEXT}" + QByteArray(qsizetype(64) * 1024, 'x') + "</html>";
}
constexpr rlim_t kFileSizeLimit = rlim_t{16} * 1024;

// A batch's FILE cells by row.
using FileCells = QMap<int, QByteArray>;

// Runs a system tool quietly; its exit status, or -1.
int execute(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return -1;
    return process.exitCode();
}

// A file system image mounted in a folder for one test, unmounted however the test ends.
class Mount
{
public:
    Mount() = default;
    ~Mount()
    {
        if (!unmount_.isEmpty())
            execute(unmount_.takeFirst(), unmount_);
    }
    Mount(const Mount&) = delete;
    Mount& operator=(const Mount&) = delete;

    enum class FatDriver { Any, Kernel, Fuse };

    // An empty FAT file system, through the kernel's vfat or else through FUSE (or only the one
    // driver). Empty when it cannot be mounted here, with why in skipReason.
    bool fat(const QString& image, const QString& point, FatDriver driver = FatDriver::Any)
    {
        if (QStandardPaths::findExecutable(QStringLiteral("mkfs.vfat"),
                                           {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")})
                .isEmpty())
            return skip(QStringLiteral("mkfs.vfat (dosfstools) is not installed"));
        if (::geteuid() != 0)
            return skip(QStringLiteral("mounting a file system image needs root"));
        QDir().mkpath(point);
        if (execute(QStringLiteral("/usr/sbin/mkfs.vfat"),
                    {QStringLiteral("-C"), image, QStringLiteral("8192")}) != 0)
            return skip(QStringLiteral("mkfs.vfat cannot make an image here"));
        if (driver != FatDriver::Fuse &&
            execute(QStringLiteral("mount"),
                    {QStringLiteral("-o"), QStringLiteral("loop"), image, point}) == 0) {
            unmount_ = QStringList{QStringLiteral("umount"), point};
            return true;
        }
        if (driver == FatDriver::Kernel)
            return skip(QStringLiteral("the kernel cannot mount vfat here"));
        if (execute(QStringLiteral("fusefat"),
                    {QStringLiteral("-o"), QStringLiteral("rw+"), image, point}) == 0) {
            unmount_ = QStringList{QStringLiteral("fusermount"), QStringLiteral("-u"), point};
            return true;
        }
        return skip(QStringLiteral("neither the kernel's vfat nor fusefat can mount an image"));
    }

    QString skipReason;

private:
    bool skip(const QString& why)
    {
        skipReason = why;
        return false;
    }

    QStringList unmount_; // the command that undoes the mount
};

// Whether the process holds a file in the folder open for writing, its inputs aside.
bool writesInto(qint64 pid, const QString& folder)
{
    const QDir descriptors(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QFileInfo& fd :
         descriptors.entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        const QString target = fd.symLinkTarget();
        if (target.startsWith(folder) && !target.endsWith(QStringLiteral(".tem")) &&
            !target.endsWith(QStringLiteral(".bdl")))
            return true;
    }
    return false;
}

} // namespace

class TestFaultsCli : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void outputsWholeOrUntouched_data();
    void outputsWholeOrUntouched();
    void fullFileSystem();
    void killedMidAd();
    void refusedOutputs_data();
    void refusedOutputs();
    void fatImage();
    void fatImageCaseCollision_data();
    void fatImageCaseCollision();
    void fileSizeLimit();
    void faultsDeepInARun_data();
    void faultsDeepInARun();
    void newFolderKilled();
    void newFolderTakenMeanwhile();
    void standardOutputFails_data();
    void standardOutputFails();
    void largeAdFiles_data();
    void largeAdFiles();
    void largeOutputs_data();
    void largeOutputs();
    void liveFolderInAnotherPidNamespace();
    void newFolderLosesAnAd();
    void hiddenFolderLockedElsewhere();
    void newFolderOnFuseFat();
    void killedTemporaryOnFat_data();
    void killedTemporaryOnFat();
    void memoryLimits_data();
    void memoryLimits();

private:
    QString path(const QString& name) const { return dir_->filePath(name); }
    // Runs the program in this test's folder; with a limit, no file it writes may grow past it.
    Run cli(const QStringList& arguments, rlim_t fileSizeLimit = RLIM_INFINITY,
            const QString& standardOutput = {});
    // Starts batch into folder with rows.csv a named pipe, which feed then writes to.
    bool startFromPipe(QProcess& process, QFile& feed, const QString& folder);
    // Starts generate of ad.bdl into out with the template the named pipe templ, which feed
    // then writes to; true once part of the ad is on its way into out's folder.
    bool startGenerate(QProcess& process, QFile& feed, const QString& templ, const QString& out);
    // Every file below the folder, hidden ones too, with its bytes (a link: "-> target").
    QMap<QString, QByteArray> contents(const QString& folder) const;

    std::unique_ptr<QTemporaryDir> dir_;
};

void TestFaultsCli::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    writeFile(path(QStringLiteral("big.tem")), largeTemplate());
    AdFields ad;
    ad[TextField::EdItemTitle] = "Lamp";
    ad[TextField::edTemplate] = "t.tem";
    writeFile(path(QStringLiteral("ad.bdl")), QByteArray::fromStdString(EncodeAdFile(ad)));
    writeFile(path(QStringLiteral("t.tem")), "<html>{ITEM.TITLE.TEXT}</html>");
}

void TestFaultsCli::cleanup()
{
    dir_.reset();
}

Run TestFaultsCli::cli(const QStringList& arguments, rlim_t fileSizeLimit,
                       const QString& standardOutput)
{
    QProcess process;
    process.setWorkingDirectory(dir_->path());
    if (!standardOutput.isEmpty())
        process.setStandardOutputFile(standardOutput);
    if (fileSizeLimit != RLIM_INFINITY) {
        process.setChildProcessModifier([fileSizeLimit] {
            const rlimit limit = {fileSizeLimit, fileSizeLimit};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            // A write past the limit then fails with EFBIG, as on a full disk.
            std::signal(SIGXFSZ, SIG_IGN);
        });
    }
    // What a fault test compares is never how fast a run went.
    ProgramRun run = RunToEnd(process, QStringLiteral(BIDLOOM_CLI), arguments);
    run.err = WithoutBatchTimings(run.err);
    return run;
}

bool TestFaultsCli::startFromPipe(QProcess& process, QFile& feed, const QString& folder)
{
    if (::mkfifo(QFile::encodeName(feed.fileName()).constData(), 0600) != 0)
        return false;
    process.setWorkingDirectory(dir_->path());
    process.start(QStringLiteral(BIDLOOM_CLI),
                  {QStringLiteral("batch"), QFileInfo(feed.fileName()).fileName(),
                   QStringLiteral("-t"), QStringLiteral("t.tem"), QStringLiteral("-o"), folder});
    return process.waitForStarted() && feed.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

bool TestFaultsCli::startGenerate(QProcess& process, QFile& feed, const QString& templ,
                                  const QString& out)
{
    feed.setFileName(path(templ));
    if (::mkfifo(QFile::encodeName(feed.fileName()).constData(), 0600) != 0)
        return false;
    process.setWorkingDirectory(dir_->path());
    process.start(QStringLiteral(BIDLOOM_CLI),
                  {QStringLiteral("generate"), QStringLiteral("ad.bdl"), QStringLiteral("-t"),
                   templ, QStringLiteral("-o"), out});
    if (!process.waitForStarted() || !feed.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    // More than the engine keeps before it writes.
    const QByteArray half = "<html>" + QByteArray(qsizetype(1024) * 1024, 'h');
    return feed.write(half) == half.size();
}

QMap<QString, QByteArray> TestFaultsCli::contents(const QString& folder) const
{
    QMap<QString, QByteArray> files;
    const QDir top(folder);
    const auto filters = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    for (const QFileInfo& entry : top.entryInfoList(filters)) {
        if (entry.isSymLink())
            files.insert(entry.fileName(), "-> " + entry.symLinkTarget().toUtf8());
        else if (entry.isDir())
            files.insert(entry.fileName() + u'/', QByteArray());
        else if (entry.isFile())
            files.insert(entry.fileName(), readFile(entry.filePath()));
        else
            files.insert(entry.fileName(), "a pipe or a device");
    }
    return files;
}

void TestFaultsCli::outputsWholeOrUntouched_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("csv"); // written to rows.csv
    QTest::addColumn<QStringList>("outputs");
    QTest::addColumn<QByteArray>("error");

    QTest::newRow("generate -o") << QStringList{QStringLiteral("generate"),
                                                QStringLiteral("ad.bdl"),
                                                QStringLiteral("-t"),
                                                QStringLiteral("big.tem"),
                                                QStringLiteral("-o"),
                                                QStringLiteral("out.htm")}
                                 << QByteArray() << QStringList{QStringLiteral("out.htm")}
                                 << QByteArray("Unable to write \"out.htm\"\n");
    QTest::newRow("batch") << QStringList{QStringLiteral("batch"), QStringLiteral("rows.csv"),
                                          QStringLiteral("-t"),    QStringLiteral("big.tem"),
                                          QStringLiteral("-o"),    QStringLiteral("ads")}
                           << QByteArray("FILE,ITEM.TITLE.TEXT\r\na.htm,A\r\nb.htm,B\r\n")
                           << QStringList{QStringLiteral("ads/a.htm"), QStringLiteral("ads/b.htm")}
                           << QByteArray(
                                  "Unable to write \"ads/a.htm\"\nrows.csv:2: no ad written\n"
                                  "Unable to write \"ads/b.htm\"\nrows.csv:3: no ad written\n"
                                  "0 ads written, 2 rows rejected\n");
}

void TestFaultsCli::outputsWholeOrUntouched()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, csv);
    QFETCH(QStringList, outputs);
    QFETCH(QByteArray, error);

    writeFile(path(QStringLiteral("rows.csv")), csv);
    QVERIFY(QDir().mkpath(path(QStringLiteral("ads"))));
    for (const QString& output : outputs)
        writeFile(path(output), "<html>the good old ad of " + output.toUtf8() + "</html>");
    const auto before = contents(path(QStringLiteral("ads")));
    const auto beforeTop = contents(dir_->path());

    // The file size limit fails every write past it, as a full disk does.
    const Run run = cli(arguments, kFileSizeLimit);
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.err, error);
    QCOMPARE(contents(path(QStringLiteral("ads"))), before);
    QCOMPARE(contents(dir_->path()), beforeTop);

    // With room, the same run replaces the old outputs whole.
    const Run again = cli(arguments);
    QCOMPARE(again.exitCode, 0);
    for (const QString& output : outputs) {
        const QByteArray written = readFile(path(output));
        QVERIFY(written.size() > qsizetype(kFileSizeLimit));
        QVERIFY(written.startsWith("<html>") && written.endsWith("</html>"));
    }
}

void TestFaultsCli::fullFileSystem()
{
    if (::geteuid() != 0)
        QSKIP("mounting a small tmpfs needs root");
    const QString full = path(QStringLiteral("full"));
    QVERIFY(QDir().mkpath(full));
    if (execute(QStringLiteral("mount"),
                {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                 QStringLiteral("size=128k"), QStringLiteral("tmpfs"), full}) != 0)
        QSKIP("tmpfs cannot be mounted here");
    const auto unmount = qScopeGuard([&] { execute(QStringLiteral("umount"), {full}); });

    // Old ads, then the disk filled up to less room than one new ad takes.
    QByteArray csv = "FILE,ITEM.TITLE.TEXT\r\n";
    for (int i = 0; i < 3; ++i) {
        const QByteArray name = "a" + QByteArray::number(i) + ".htm";
        writeFile(full + u'/' + QString::fromUtf8(name), "<html>old " + name + "</html>");
        csv += name + ",A\r\n";
    }
    writeFile(path(QStringLiteral("rows.csv")), csv);
    writeFile(full + QStringLiteral("/filler"), QByteArray(qsizetype(100) * 1024, 'f'));
    const auto before = contents(full);

    const Run batch =
        cli({QStringLiteral("batch"), QStringLiteral("rows.csv"), QStringLiteral("-t"),
             QStringLiteral("big.tem"), QStringLiteral("-o"), full});
    QCOMPARE(batch.exitCode, 1);
    QVERIFY2(batch.err.endsWith("0 ads written, 3 rows rejected\n"), batch.err.constData());
    QCOMPARE(contents(full), before);

    const Run generate =
        cli({QStringLiteral("generate"), QStringLiteral("ad.bdl"), QStringLiteral("-t"),
             QStringLiteral("big.tem"), QStringLiteral("-o"), full + QStringLiteral("/a0.htm")});
    QCOMPARE(generate.exitCode, 1);
    QCOMPARE(generate.err, "Unable to write \"" + full.toUtf8() + "/a0.htm\"\n");
    QCOMPARE(contents(full), before);

    // Standard output redirected to the full disk: show's lines did not all arrive.
    AdFields ad;
    ad[TextField::EdDescription] = std::string(std::size_t{210} * 1024, 'd');
    writeFile(path(QStringLiteral("big.bdl")), QByteArray::fromStdString(EncodeAdFile(ad)));
    const Run show = cli({QStringLiteral("show"), QStringLiteral("big.bdl")}, RLIM_INFINITY,
                         full + QStringLiteral("/shown.txt"));
    QCOMPARE(show.exitCode, 1);
    QCOMPARE(show.err, QByteArray("Unable to write \"standard output\"\n"));
}

void TestFaultsCli::killedMidAd()
{
    // The template comes through a pipe, so the ad stays half written until the test kills it.
    const QString pipe = path(QStringLiteral("slow.tem"));
    QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QByteArray old = "<html>the good old ad</html>";
    writeFile(path(QStringLiteral("out.htm")), old);
    const auto before = contents(dir_->path());

    QProcess process;
    process.setWorkingDirectory(dir_->path());
    process.start(QStringLiteral(BIDLOOM_CLI),
                  {QStringLiteral("generate"), QStringLiteral("ad.bdl"), QStringLiteral("-t"), pipe,
                   QStringLiteral("-o"), QStringLiteral("out.htm")});
    QVERIFY(process.waitForStarted());
    QFile feed(pipe);
    QVERIFY(feed.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    // More than the engine keeps before it writes, so that part of the ad is on its way.
    const QByteArray half = "<html>" + QByteArray(qsizetype(1024) * 1024, 'h');
    QCOMPARE(feed.write(half), half.size());
    // The first half read, the rest awaited: the program is in the middle of the ad, its
    // output open.
    QTRY_VERIFY_WITH_TIMEOUT(writesInto(process.processId(), dir_->path()), 30000);
    ::kill(pid_t(process.processId()), SIGKILL);
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitStatus(), QProcess::CrashExit);
    feed.close();

    QCOMPARE(contents(dir_->path()), before);
}

void TestFaultsCli::refusedOutputs_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("csv"); // written to rows.csv
    QTest::addColumn<QByteArray>("error");

    const QString generate = QStringLiteral("generate");
    const QString batch = QStringLiteral("batch");
    const QString ad = QStringLiteral("ad.bdl");
    const QString rows = QStringLiteral("rows.csv");
    const QString t = QStringLiteral("-t");
    const QString o = QStringLiteral("-o");
    const QString templ = QStringLiteral("t.tem");
    QTest::newRow("generate: the template it is given")
        << QStringList{generate, ad, t, templ, o, templ} << QByteArray()
        << QByteArray("\"t.tem\" is the template; no ad is written over it\n");
    QTest::newRow("generate: the template the ad file names")
        << QStringList{generate, ad, o, templ} << QByteArray()
        << QByteArray("\"t.tem\" is the template; no ad is written over it\n");
    QTest::newRow("generate: the ad file")
        << QStringList{generate, ad, o, ad} << QByteArray()
        << QByteArray("\"ad.bdl\" is the ad file; no ad is written over it\n");
    QTest::newRow("generate: another name of the template")
        << QStringList{generate, ad, o, QStringLiteral("ads/hard.htm")} << QByteArray()
        << QByteArray("\"ads/hard.htm\" is the template; no ad is written over it\n");
    QTest::newRow("generate: a link to a file")
        << QStringList{generate, ad, o, QStringLiteral("ads/link.htm")} << QByteArray()
        << QByteArray("\"ads/link.htm\" is a symbolic link; no ad is written through one\n");
    QTest::newRow("generate: a dangling link")
        << QStringList{generate, ad, o, QStringLiteral("ads/dangling.htm")} << QByteArray()
        << QByteArray("\"ads/dangling.htm\" is a symbolic link; no ad is written through one\n");
    QTest::newRow("batch: the template and the CSV file")
        << QStringList{batch, rows, t, templ, o, QStringLiteral(".")}
        << QByteArray("FILE,ITEM.TITLE.TEXT\r\nt.tem,A\r\nrows.csv,B\r\n")
        << QByteArray("rows.csv:2: \"./t.tem\" is the template; no ad is written over it\n"
                      "rows.csv:3: \"./rows.csv\" is the CSV file; no ad is written over it\n"
                      "0 ads written, 2 rows rejected\n");
    QTest::newRow("batch: links")
        << QStringList{batch, rows, t, templ, o, QStringLiteral("ads")}
        << QByteArray("FILE,ITEM.TITLE.TEXT\r\nlink.htm,A\r\ndangling.htm,B\r\n")
        << QByteArray("rows.csv:2: \"ads/link.htm\" is a symbolic link; no ad is written "
                      "through one\n"
                      "rows.csv:3: \"ads/dangling.htm\" is a symbolic link; no ad is written "
                      "through one\n"
                      "0 ads written, 2 rows rejected\n");
    QTest::newRow("batch: a NUL in a name")
        << QStringList{batch, rows, t, templ, o, QStringLiteral("ads")}
        << QByteArray("FILE,ITEM.TITLE.TEXT\r\n\"a.htm\0\",A\r\n", 32)
        << QByteArray("rows.csv:2: FILE: a file name holds no NUL character\n"
                      "0 ads written, 1 rows rejected\n");
}

void TestFaultsCli::refusedOutputs()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, csv);
    QFETCH(QByteArray, error);

    writeFile(path(QStringLiteral("rows.csv")), csv);
    writeFile(path(QStringLiteral("victim.htm")), "someone else's page");
    QVERIFY(QDir().mkpath(path(QStringLiteral("ads"))));
    QVERIFY(QDir().mkpath(path(QStringLiteral("outside"))));
    writeFile(path(QStringLiteral("ads/a.htm")), "<html>the good old ad a</html>");
    QCOMPARE(::link(QFile::encodeName(path(QStringLiteral("t.tem"))).constData(),
                    QFile::encodeName(path(QStringLiteral("ads/hard.htm"))).constData()),
             0);
    QVERIFY(QFile::link(QStringLiteral("../victim.htm"), path(QStringLiteral("ads/link.htm"))));
    QVERIFY(QFile::link(QStringLiteral("../outside/created.htm"),
                        path(QStringLiteral("ads/dangling.htm"))));
    const auto before = contents(dir_->path());
    const auto beforeAds = contents(path(QStringLiteral("ads")));

    const Run run = cli(arguments);
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.err, error);
    QCOMPARE(contents(dir_->path()), before);
    QCOMPARE(contents(path(QStringLiteral("ads"))), beforeAds);
    QVERIFY(QDir(path(QStringLiteral("outside"))).isEmpty());
}

void TestFaultsCli::fatImage()
{
    // FAT has no anonymous files: the temporary file gets a name at once, and must not stay.
    Mount mount;
    const QString fat = path(QStringLiteral("fat"));
    if (!mount.fat(path(QStringLiteral("fat.img")), fat))
        QSKIP(qPrintable(mount.skipReason));
    writeFile(fat + QStringLiteral("/a.htm"), "<html>old a</html>");
    writeFile(fat + QStringLiteral("/b.htm"), "<html>old b</html>");
    writeFile(path(QStringLiteral("rows.csv")), "FILE,ITEM.TITLE.TEXT\r\na.htm,A\r\nb.htm,B\r\n");
    const QStringList batch = {QStringLiteral("batch"), QStringLiteral("rows.csv"),
                               QStringLiteral("-t"),    QStringLiteral("big.tem"),
                               QStringLiteral("-o"),    fat};
    const auto before = contents(fat);

    const Run failed = cli(batch, kFileSizeLimit);
    QCOMPARE(failed.exitCode, 1);
    QVERIFY2(failed.err.endsWith("0 ads written, 2 rows rejected\n"), failed.err.constData());
    QCOMPARE(contents(fat), before);

    const Run written = cli(batch);
    QCOMPARE(written.exitCode, 0);
    const auto after = contents(fat);
    QCOMPARE(after.keys(), before.keys());
    for (const QByteArray& ad : after) {
        QVERIFY(ad.size() > qsizetype(kFileSizeLimit));
        QVERIFY(ad.startsWith("<html>") && ad.endsWith("</html>"));
    }
}

void TestFaultsCli::fatImageCaseCollision_data()
{
    QTest::addColumn<Mount::FatDriver>("driver");
    QTest::addColumn<QString>("folder"); // in the file system; empty for its root
    QTest::newRow("the kernel's, a folder that exists") << Mount::FatDriver::Kernel << QString();
    QTest::newRow("the kernel's, a new folder")
        << Mount::FatDriver::Kernel << QStringLiteral("ads");
    QTest::newRow("FUSE, a folder that exists") << Mount::FatDriver::Fuse << QString();
    QTest::newRow("FUSE, a new folder") << Mount::FatDriver::Fuse << QStringLiteral("ads");
}

void TestFaultsCli::fatImageCaseCollision()
{
    // Three spellings of one name on FAT: the first is written, the others refused. The kernel's
    // FAT shows that they are one file; through FUSE every spelling gets a file number of its
    // own, and no rename refuses to replace. Run twice: into an empty folder (or one that the
    // run makes, whose files no one else writes), and into the same folder again, where every
    // name stands already.
    QFETCH(Mount::FatDriver, driver);
    QFETCH(QString, folder);
    Mount mount;
    const QString fat = path(QStringLiteral("fat"));
    if (!mount.fat(path(QStringLiteral("fat.img")), fat, driver))
        QSKIP(qPrintable(mount.skipReason));
    const QString ads = folder.isEmpty() ? fat : fat + QLatin1Char('/') + folder;
    writeFile(path(QStringLiteral("rows.csv")), "FILE,ITEM.TITLE.TEXT\r\nLamp.htm,First\r\n"
                                                "lamp.htm,Second\r\nLAMP.HTM,Third\r\n");
    for (int run = 0; run < 2; ++run) {
        const Run batch =
            cli({QStringLiteral("batch"), QStringLiteral("rows.csv"), QStringLiteral("-t"),
                 QStringLiteral("t.tem"), QStringLiteral("-o"), ads});
        QCOMPARE(batch.exitCode, 1);
        QCOMPARE(batch.err, "rows.csv:3: \"lamp.htm\" is written already, for line 2\n"
                            "rows.csv:4: \"LAMP.HTM\" is written already, for line 2\n"
                            "1 ads written, 2 rows rejected\n");
        QCOMPARE(contents(ads).values(), QList<QByteArray>{"<html>First</html>"});
    }
}

void TestFaultsCli::fileSizeLimit()
{
    // ulimit -f as a shell sets it, the signal left as the shell leaves it: each ad fails to
    // write with its message, and the run reports as for a full disk.
    QVERIFY(QDir().mkpath(path(QStringLiteral("ads"))));
    writeFile(path(QStringLiteral("ads/a.htm")), "<html>the good old ad</html>");
    writeFile(path(QStringLiteral("rows.csv")), "FILE,ITEM.TITLE.TEXT\r\na.htm,A\r\nb.htm,B\r\n");
    const auto before = contents(path(QStringLiteral("ads")));
    QProcess process;
    process.setWorkingDirectory(dir_->path());
    process.start(QStringLiteral("bash"),
                  {QStringLiteral("-c"), QStringLiteral("ulimit -f 16 && exec \"$0\" \"$@\""),
                   QStringLiteral(BIDLOOM_CLI), QStringLiteral("batch"), QStringLiteral("rows.csv"),
                   QStringLiteral("-t"), QStringLiteral("big.tem"), QStringLiteral("-o"),
                   QStringLiteral("ads")});
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 1);
    QCOMPARE(process.readAllStandardError(),
             QByteArray("Unable to write \"ads/a.htm\"\nrows.csv:2: no ad written\n"
                        "Unable to write \"ads/b.htm\"\nrows.csv:3: no ad written\n"
                        "0 ads written, 2 rows rejected\n"));
    QCOMPARE(contents(path(QStringLiteral("ads"))), before);
}

void TestFaultsCli::faultsDeepInARun_data()
{
    // Rows far more than batch keeps in flight at once, each "Ad N" into N.htm but where a FILE
    // cell names the file, and the row bigRow, whose title is bigSize bytes.
    QTest::addColumn<QString>("folder"); // "ads" exists, "new" does not
    QTest::addColumn<qulonglong>("fileSizeLimit");
    QTest::addColumn<FileCells>("fileCells");
    QTest::addColumn<int>("bigRow");
    QTest::addColumn<int>("bigSize");
    QTest::addColumn<QList<int>>("unwritten"); // the rows whose ads are not in the folder
    QTest::addColumn<QByteArray>("error");

    const QString ads = QStringLiteral("ads");
    const QString made = QStringLiteral("new");
    const qulonglong unlimited = RLIM_INFINITY;
    const FileCells collisions = {
        {3, "same.htm"}, {5, "same.htm"}, {100, "../out.htm"}, {150, "same.htm"}};
    const QByteArray collided = "rows.csv:6: \"same.htm\" is written already, for line 4\n"
                                "rows.csv:101: FILE: \"../out.htm\" is no file name within the "
                                "folder\n";
    const QByteArray collidedLate = "rows.csv:151: \"same.htm\" is written already, for line 4\n";

    QTest::newRow("a write error, the ad within its slot")
        << ads << qulonglong(kFileSizeLimit) << FileCells() << 200 << 20000 << QList<int>{200}
        << QByteArray("Unable to write \"ads/200.htm\"\nrows.csv:201: no ad written\n"
                      "299 ads written, 1 rows rejected\n");
    QTest::newRow("a write error, the ad larger than its slot, into a new folder")
        << made << qulonglong(kFileSizeLimit) << FileCells() << 200 << 200000 << QList<int>{200}
        << QByteArray("Unable to write \"new/200.htm\"\nrows.csv:201: no ad written\n"
                      "299 ads written, 1 rows rejected\n");
    QTest::newRow("an ad larger than its slot, written in its turn")
        << ads << unlimited << FileCells() << 150 << 200000 << QList<int>()
        << QByteArray("300 ads written, 0 rows rejected\n");
    for (const QString& folder : {ads, made}) {
        QTest::addRow("collisions across the rows in flight, %s", qPrintable(folder))
            << folder << unlimited << collisions << 0 << 0 << QList<int>{5, 100, 150}
            << collided + collidedLate + "297 ads written, 3 rows rejected\n";
        QTest::addRow("collisions and a write error between them, %s", qPrintable(folder))
            << folder << qulonglong(kFileSizeLimit) << collisions << 120 << 200000
            << QList<int>{5, 100, 120, 150}
            << collided + "Unable to write \"" + folder.toUtf8() +
                   "/120.htm\"\nrows.csv:121: no ad written\n" + collidedLate +
                   "296 ads written, 4 rows rejected\n";
        QTest::addRow("an ad larger than its slot named as the row before it, %s",
                      qPrintable(folder))
            << folder << unlimited << FileCells{{119, "same.htm"}, {120, "same.htm"}} << 120
            << 200000 << QList<int>{120}
            << QByteArray("rows.csv:121: \"same.htm\" is written already, for line 120\n"
                          "299 ads written, 1 rows rejected\n");
    }
}

void TestFaultsCli::faultsDeepInARun()
{
    QFETCH(QString, folder);
    QFETCH(qulonglong, fileSizeLimit);
    QFETCH(FileCells, fileCells);
    QFETCH(int, bigRow);
    QFETCH(int, bigSize);
    QFETCH(QList<int>, unwritten);
    QFETCH(QByteArray, error);

    constexpr int kRows = 300;
    QByteArray csv = "FILE,ITEM.TITLE.TEXT\r\n";
    QMap<QString, QByteArray> expected;
    for (int row = 1; row <= kRows; ++row) {
        const QByteArray title =
            row == bigRow ? QByteArray(bigSize, 'x') : "Ad " + QByteArray::number(row);
        const QByteArray name = fileCells.value(row);
        csv += name + ',' + title + "\r\n";
        if (!unwritten.contains(row))
            expected.insert(name.isEmpty() ? QString::number(row) + QStringLiteral(".htm")
                                           : QString::fromUtf8(name),
                            "<html>" + title + "</html>");
    }
    writeFile(path(QStringLiteral("rows.csv")), csv);
    if (folder == QStringLiteral("ads"))
        QVERIFY(QDir().mkpath(path(folder)));
    auto top = contents(dir_->path());
    top.insert(folder + u'/', QByteArray());

    const Run run = cli({QStringLiteral("batch"), QStringLiteral("rows.csv"), QStringLiteral("-t"),
                         QStringLiteral("t.tem"), QStringLiteral("-o"), folder},
                        rlim_t(fileSizeLimit));
    QCOMPARE(run.exitCode, 1 - int(unwritten.isEmpty()));
    QCOMPARE(run.err, error);
    QCOMPARE(contents(path(folder)), expected);
    QCOMPARE(contents(dir_->path()), top);
}

void TestFaultsCli::newFolderKilled()
{
    // Into a folder that does not exist yet the ads are made in a hidden folder beside it: a
    // run killed halfway leaves no folder under the name, and the next run removes what it left.
    const QString pipe = path(QStringLiteral("rows.csv"));
    QProcess process;
    QFile feed(pipe);
    QVERIFY(startFromPipe(process, feed, QStringLiteral("ads")));
    QVERIFY(feed.write("ITEM.TITLE.TEXT\r\nA\r\nB\r\n") > 0);
    const QString hidden = QStringLiteral(".ads.bidloom-%1").arg(process.processId());
    QTRY_COMPARE_WITH_TIMEOUT(QDir(path(hidden)).entryList(QDir::Files).size(), 2, 30000);
    ::kill(pid_t(process.processId()), SIGKILL);
    QVERIFY(process.waitForFinished(30000));
    feed.close();
    QVERIFY(!QFileInfo::exists(path(QStringLiteral("ads"))));
    QVERIFY(QFileInfo(path(hidden)).isDir());

    // A hidden folder whose process lives on is another run's, and stays.
    const QString live = QStringLiteral(".ads.bidloom-%1").arg(::getpid());
    QVERIFY(QDir().mkpath(path(live)));
    QVERIFY(QFile::remove(pipe));
    writeFile(pipe, "ITEM.TITLE.TEXT\r\nA\r\nB\r\nC\r\n");
    const Run again =
        cli({QStringLiteral("batch"), QStringLiteral("rows.csv"), QStringLiteral("-t"),
             QStringLiteral("t.tem"), QStringLiteral("-o"), QStringLiteral("ads")});
    QCOMPARE(again.exitCode, 0);
    QCOMPARE(again.err, "removed \"" + hidden.toUtf8() +
                            "\", which a run that ended before its time left behind\n"
                            "3 ads written, 0 rows rejected\n");
    QVERIFY(!QFileInfo::exists(path(hidden)));
    QVERIFY(QFileInfo(path(live)).isDir());
    QCOMPARE(
        QDir(path(QStringLiteral("ads"))).entryList(QDir::Files),
        QStringList({QStringLiteral("1.htm"), QStringLiteral("2.htm"), QStringLiteral("3.htm")}));
}

void TestFaultsCli::newFolderTakenMeanwhile()
{
    // A folder made under the name while the run wrote its ads is someone else's: left alone,
    // and the run fails without a trace of its own.
    const QString pipe = path(QStringLiteral("rows.csv"));
    QProcess process;
    QFile feed(pipe);
    QVERIFY(startFromPipe(process, feed, QStringLiteral("late")));
    QVERIFY(feed.write("ITEM.TITLE.TEXT\r\nA\r\n") > 0);
    const QString hidden = QStringLiteral(".late.bidloom-%1").arg(process.processId());
    QTRY_COMPARE_WITH_TIMEOUT(QDir(path(hidden)).entryList(QDir::Files).size(), 1, 30000);
    QVERIFY(QDir().mkpath(path(QStringLiteral("late"))));
    writeFile(path(QStringLiteral("late/mine.htm")), "someone else's");
    feed.close();
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitCode(), 1);
    QCOMPARE(process.readAllStandardError(), QByteArray("Unable to create \"late\"\n"));
    QCOMPARE(contents(path(QStringLiteral("late"))),
             (QMap<QString, QByteArray>{{QStringLiteral("mine.htm"), "someone else's"}}));
    QVERIFY(!QFileInfo::exists(path(hidden)));
}

void TestFaultsCli::standardOutputFails_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("standardOutput");
    QTest::addColumn<bool>("limited"); // the file size limit applies

    AdFields ad;
    ad[TextField::EdDescription] = std::string(std::size_t{210} * 1024, 'd');
    const QString big = QStringLiteral("big.bdl");
    const QString full = QStringLiteral("/dev/full");
    const QString file = QStringLiteral("shown.txt");
    QTest::newRow("show, full device") << QStringList{QStringLiteral("show"), big} << full << false;
    QTest::newRow("show, file at its size limit")
        << QStringList{QStringLiteral("show"), big} << file << true;
    QTest::newRow("generate") << QStringList{QStringLiteral("generate"), QStringLiteral("ad.bdl")}
                              << full << false;
    QTest::newRow("generate --clipboard")
        << QStringList{QStringLiteral("generate"), QStringLiteral("ad.bdl"),
                       QStringLiteral("--clipboard")}
        << full << false;
    QTest::newRow("check's findings")
        << QStringList{QStringLiteral("check"), QStringLiteral("slip.tem")} << full << false;
    QTest::newRow("--help") << QStringList{QStringLiteral("--help")} << full << false;
    QTest::newRow("a command's --help")
        << QStringList{QStringLiteral("batch"), QStringLiteral("--help")} << full << false;
    QTest::newRow("--version") << QStringList{QStringLiteral("--version")} << full << false;
}

void TestFaultsCli::standardOutputFails()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, standardOutput);
    QFETCH(bool, limited);

    AdFields ad;
    ad[TextField::EdDescription] = std::string(std::size_t{210} * 1024, 'd');
    writeFile(path(QStringLiteral("big.bdl")), QByteArray::fromStdString(EncodeAdFile(ad)));
    writeFile(path(QStringLiteral("slip.tem")), "<html>{item.title.text}</html>");
    const QString out = standardOutput.startsWith(u'/') ? standardOutput : path(standardOutput);

    const Run run = cli(arguments, limited ? rlim_t{8} * 1024 : RLIM_INFINITY, out);
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.err, QByteArray("Unable to write \"standard output\"\n"));
}

void TestFaultsCli::largeOutputs_data()
{
    QTest::addColumn<QByteArray>("templ");
    QTest::addColumn<bool>("toFile");  // -o out.htm, or else standard output into a file
    QTest::addColumn<qint64>("limit"); // the file size limit, 0 for none
    QTest::addColumn<QByteArray>("error");

    // Ads of many of the output's buffers, so that most of them are written from the thread
    // beside the engine, and the template read in many chunks.
    const QByteArray mib(qsizetype(1) << 20, 'x');
    const QByteArray longName = '{' + QByteArray(60000, 'n') + '}';
    const QByteArray tooLong("Generate:Exceeded field buf size\n");
    const QByteArray unwritten("Unable to write \"out.htm\"\n");
    const qint64 kib600 = qint64(600) * 1024;
    QTest::newRow("written whole")
        << "<html>{ITEM.TITLE.TEXT}" + mib + mib + "</html>" << true << qint64(0) << QByteArray();
    QTest::newRow("empty template") << QByteArray() << true << qint64(0) << QByteArray();
    QTest::newRow("full past the first buffers")
        << "<html>" + mib + mib + "</html>" << true << kib600 << unwritten;
    QTest::newRow("full at the first write")
        << "<html>" + mib + mib + "</html>" << true << qint64(16) * 1024 << unwritten;
    QTest::newRow("full, a long name before")
        << "<html>" + longName + mib + mib + "</html>" << true << kib600 << tooLong + unwritten;
    // Written one by one, the run stops reading the template at the chunk of the failed write,
    // and never meets the name.
    QTest::newRow("full, a long name after")
        << "<html>" + mib + longName + mib + "</html>" << true << kib600 << unwritten;
    QTest::newRow("standard output full past the first buffers")
        << "<html>" + mib + mib + "</html>" << false << kib600
        << QByteArray("Unable to write \"standard output\"\n");
    QTest::newRow("standard output, a long name between")
        << "<html>" + mib + longName + mib + "</html>" << false << qint64(0) << tooLong;
}

void TestFaultsCli::largeOutputs()
{
    QFETCH(QByteArray, templ);
    QFETCH(bool, toFile);
    QFETCH(qint64, limit);
    QFETCH(QByteArray, error);

    writeFile(path(QStringLiteral("large.tem")), templ);
    QByteArray expected = templ;
    expected.replace("{ITEM.TITLE.TEXT}", "Lamp");
    if (const qsizetype open = expected.indexOf('{'); open >= 0)
        expected.remove(open, expected.indexOf('}') - open + 1);
    const QString out = path(QStringLiteral("out.htm"));
    const QByteArray old("<html>the good old ad</html>");
    if (toFile)
        writeFile(out, old);

    QStringList arguments{QStringLiteral("generate"), QStringLiteral("ad.bdl"),
                          QStringLiteral("-t"), QStringLiteral("large.tem")};
    if (toFile)
        arguments << QStringLiteral("-o") << QStringLiteral("out.htm");
    const auto before = contents(dir_->path());
    const Run run =
        cli(arguments, limit > 0 ? rlim_t(limit) : RLIM_INFINITY, toFile ? QString() : out);
    QCOMPARE(run.err, error);
    const bool failed = error.contains("Unable to write");
    QCOMPARE(run.exitCode, failed ? 1 : 0);
    if (toFile && failed) {
        QCOMPARE(contents(dir_->path()), before);
        return;
    }
    const QByteArray written = readFile(out);
    if (failed) {
        // What reached standard output is the ad's beginning, up to the limit.
        QCOMPARE(written.size(), qsizetype(limit));
        QVERIFY(expected.startsWith(written));
    } else {
        QCOMPARE(written.size(), expected.size());
        QVERIFY(written == expected);
    }
}

void TestFaultsCli::largeAdFiles_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("error");

    const QString show = QStringLiteral("show");
    const QString generate = QStringLiteral("generate");
    const QString zero = QStringLiteral("/dev/zero");
    QTest::newRow("show of a device that never ends")
        << QStringList{show, zero} << 1
        << QByteArray("\"/dev/zero\" is too large for an ad file\n");
    QTest::newRow("generate of a device that never ends")
        << QStringList{generate, zero} << 1
        << QByteArray("\"/dev/zero\" is too large for an ad file\n");
    QTest::newRow("one byte past the limit")
        << QStringList{show, QStringLiteral("past.bdl")} << 1
        << QByteArray("\"past.bdl\" is too large for an ad file\n");
    QTest::newRow("the limit") << QStringList{show, QStringLiteral("limit.bdl")} << 0
                               << QByteArray();
}

void TestFaultsCli::largeAdFiles()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, error);

    writeFile(path(QStringLiteral("limit.bdl")),
              "G" + QByteArray(qsizetype(kAdFileSizeLimit) - 1, 'd'));
    writeFile(path(QStringLiteral("past.bdl")), "G" + QByteArray(qsizetype(kAdFileSizeLimit), 'd'));
    const Run run = cli(arguments);
    QCOMPARE(run.exitCode, exitCode);
    QCOMPARE(run.err, error);
}

void TestFaultsCli::liveFolderInAnotherPidNamespace()
{
    // A second batch into the same new folder from another PID namespace (a container, a
    // sandbox) cannot see the first run's process: the first run's hidden folder is no leftover
    // all the same, and keeps its ads.
    if (::geteuid() != 0)
        QSKIP("a PID namespace of its own needs root");
    if (execute(QStringLiteral("unshare"),
                {QStringLiteral("--pid"), QStringLiteral("--fork"), QStringLiteral("true")}) != 0)
        QSKIP("unshare cannot make a PID namespace here");
    QProcess live;
    QFile feed(path(QStringLiteral("rows.csv")));
    QVERIFY(startFromPipe(live, feed, QStringLiteral("ads")));
    QVERIFY(feed.write("ITEM.TITLE.TEXT\r\nA\r\nB\r\n") > 0);
    const QString hidden = path(QStringLiteral(".ads.bidloom-%1").arg(live.processId()));
    QTRY_COMPARE_WITH_TIMEOUT(QDir(hidden).entryList(QDir::Files).size(), 2, 30000);
    const auto written = contents(hidden);

    writeFile(path(QStringLiteral("other.csv")), "ITEM.TITLE.TEXT\r\nC\r\n");
    QProcess other;
    other.setWorkingDirectory(dir_->path());
    other.start(QStringLiteral("unshare"),
                {QStringLiteral("--pid"), QStringLiteral("--fork"), QStringLiteral(BIDLOOM_CLI),
                 QStringLiteral("batch"), QStringLiteral("other.csv"), QStringLiteral("-t"),
                 QStringLiteral("t.tem"), QStringLiteral("-o"), QStringLiteral("ads")});
    QVERIFY(other.waitForFinished(60000));
    QCOMPARE(other.readAllStandardError(), QByteArray("1 ads written, 0 rows rejected\n"));
    QCOMPARE(other.exitCode(), 0);
    QCOMPARE(contents(hidden), written);

    // The first run ends: the name is the second run's now, and it says so.
    QVERIFY(feed.write("D\r\n") > 0);
    feed.close();
    QVERIFY(live.waitForFinished(30000));
    const QByteArray liveError = live.readAllStandardError(); // a progress line may come first
    QVERIFY2(liveError.endsWith("\nUnable to create \"ads\"\n") ||
                 liveError == "Unable to create \"ads\"\n",
             liveError.constData());
    QCOMPARE(live.exitCode(), 1);
    QVERIFY(!QFileInfo::exists(hidden));
    QCOMPARE(contents(path(QStringLiteral("ads"))),
             (QMap<QString, QByteArray>{{QStringLiteral("1.htm"), "<html>C</html>"}}));
}

void TestFaultsCli::newFolderLosesAnAd()
{
    // An ad taken out of the hidden folder while the run goes on: the run does not report it
    // written, nor puts the folder in place.
    QProcess process;
    QFile feed(path(QStringLiteral("rows.csv")));
    QVERIFY(startFromPipe(process, feed, QStringLiteral("ads")));
    QVERIFY(feed.write("ITEM.TITLE.TEXT\r\nA\r\nB\r\n") > 0);
    const QString hidden = path(QStringLiteral(".ads.bidloom-%1").arg(process.processId()));
    QTRY_COMPARE_WITH_TIMEOUT(QDir(hidden).entryList(QDir::Files).size(), 2, 30000);
    QVERIFY(QFile::remove(hidden + QStringLiteral("/1.htm")));
    QVERIFY(feed.write("C\r\n") > 0);
    feed.close();
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.readAllStandardError(), QByteArray("Unable to write \"ads\"\n"));
    QCOMPARE(process.exitCode(), 1);
    QVERIFY(!QFileInfo::exists(hidden));
    QVERIFY(!QFileInfo::exists(path(QStringLiteral("ads"))));
}

void TestFaultsCli::hiddenFolderLockedElsewhere()
{
    // A hidden folder whose process is gone here but whose lock file another machine holds (on
    // NFS a folder keeps no lock, a file does): left alone until the lock is free.
    const QString hidden = path(QStringLiteral(".ads.bidloom-4294967"));
    QVERIFY(QDir().mkpath(hidden));
    writeFile(hidden + QStringLiteral("/1.htm"), "<html>written elsewhere</html>");
    writeFile(hidden + QStringLiteral(".lock"), QByteArray());
    const int lock =
        ::open(QFile::encodeName(hidden + QStringLiteral(".lock")).constData(), O_RDWR);
    QVERIFY(lock >= 0);
    QCOMPARE(::flock(lock, LOCK_EX | LOCK_NB), 0);
    writeFile(path(QStringLiteral("rows.csv")), "ITEM.TITLE.TEXT\r\nA\r\n");
    const QStringList batch = {QStringLiteral("batch"), QStringLiteral("rows.csv"),
                               QStringLiteral("-t"),    QStringLiteral("t.tem"),
                               QStringLiteral("-o"),    QStringLiteral("ads")};
    const Run held = cli(batch);
    ::close(lock);
    QCOMPARE(held.err, QByteArray("1 ads written, 0 rows rejected\n"));
    QCOMPARE(contents(hidden).keys(), QStringList{QStringLiteral("1.htm")});

    QVERIFY(QDir(path(QStringLiteral("ads"))).removeRecursively());
    const Run freed = cli(batch);
    QCOMPARE(freed.err,
             QByteArray("removed \".ads.bidloom-4294967\", which a run that ended before "
                        "its time left behind\n"
                        "1 ads written, 0 rows rejected\n"));
    QVERIFY(!QFileInfo::exists(hidden));
    QVERIFY(!QFileInfo::exists(hidden + QStringLiteral(".lock")));
}

void TestFaultsCli::newFolderOnFuseFat()
{
    // FAT through FUSE keeps no modes (fchmod: ENOSYS): the new folder takes its name with
    // every ad all the same.
    Mount mount;
    const QString fat = path(QStringLiteral("fat"));
    if (!mount.fat(path(QStringLiteral("fat.img")), fat, Mount::FatDriver::Fuse))
        QSKIP(qPrintable(mount.skipReason));
    writeFile(path(QStringLiteral("rows.csv")), "ITEM.TITLE.TEXT\r\nA\r\nB\r\n");
    const Run batch =
        cli({QStringLiteral("batch"), QStringLiteral("rows.csv"), QStringLiteral("-t"),
             QStringLiteral("t.tem"), QStringLiteral("-o"), fat + QStringLiteral("/ads")});
    QCOMPARE(batch.err, QByteArray("2 ads written, 0 rows rejected\n"));
    QCOMPARE(batch.exitCode, 0);
    QCOMPARE(contents(fat).keys(), QStringList{QStringLiteral("ads/")});
    QCOMPARE(contents(fat + QStringLiteral("/ads")),
             (QMap<QString, QByteArray>{{QStringLiteral("1.htm"), "<html>A</html>"},
                                        {QStringLiteral("2.htm"), "<html>B</html>"}}));
}

void TestFaultsCli::killedTemporaryOnFat_data()
{
    // The run after a killed one, into the same folder of a file system without anonymous
    // files.
    QTest::addColumn<QStringList>("arguments"); // "FAT" stands for the mounted folder
    QTest::addColumn<QString>("written");       // the file it writes there

    QTest::newRow("generate -o") << QStringList{QStringLiteral("generate"),
                                                QStringLiteral("ad.bdl"),
                                                QStringLiteral("-t"),
                                                QStringLiteral("t.tem"),
                                                QStringLiteral("-o"),
                                                QStringLiteral("FAT/out.htm")}
                                 << QStringLiteral("out.htm");
    QTest::newRow("batch into the folder")
        << QStringList{QStringLiteral("batch"), QStringLiteral("rows.csv"), QStringLiteral("-t"),
                       QStringLiteral("t.tem"), QStringLiteral("-o"),       QStringLiteral("FAT")}
        << QStringLiteral("b.htm");
}

void TestFaultsCli::killedTemporaryOnFat()
{
    // On FAT every pending file has a name at once: a run killed while writing leaves it, and
    // the next run removes it, but never the one of a run that still writes, even where that
    // run's process cannot be seen (another PID namespace).
    QFETCH(QStringList, arguments);
    QFETCH(QString, written);

    Mount mount;
    const QString fat = path(QStringLiteral("fat"));
    if (!mount.fat(path(QStringLiteral("fat.img")), fat))
        QSKIP(qPrintable(mount.skipReason));
    const bool namespaces =
        execute(QStringLiteral("unshare"),
                {QStringLiteral("--pid"), QStringLiteral("--fork"), QStringLiteral("true")}) == 0;
    writeFile(fat + QStringLiteral("/out.htm"), "<html>the good old ad</html>");
    writeFile(path(QStringLiteral("rows.csv")), "FILE,ITEM.TITLE.TEXT\r\nb.htm,B\r\n");
    const auto temporaries = [&fat] {
        return QDir(fat).entryList({QStringLiteral(".bidloom-*.tmp")}, QDir::Files | QDir::Hidden);
    };

    // The live run first: the killed one, when it starts, sees its process and leaves its file.
    QProcess live;
    QFile liveFeed;
    QVERIFY(
        startGenerate(live, liveFeed, QStringLiteral("live.tem"), QStringLiteral("fat/live.htm")));
    QTRY_COMPARE_WITH_TIMEOUT(temporaries().size(), 1, 30000);
    const QStringList writing = temporaries();

    QProcess killed;
    QFile killedFeed;
    QVERIFY(startGenerate(killed, killedFeed, QStringLiteral("killed.tem"),
                          QStringLiteral("fat/out.htm")));
    QTRY_COMPARE_WITH_TIMEOUT(temporaries().size(), 2, 30000);
    ::kill(pid_t(killed.processId()), SIGKILL);
    QVERIFY(killed.waitForFinished(30000));
    killedFeed.close();
    QCOMPARE(temporaries().size(), 2);

    QProcess next;
    next.setWorkingDirectory(dir_->path());
    arguments.replaceInStrings(QStringLiteral("FAT"), fat);
    if (namespaces) {
        next.start(QStringLiteral("unshare"),
                   QStringList{QStringLiteral("--pid"), QStringLiteral("--fork"),
                               QStringLiteral(BIDLOOM_CLI)} +
                       arguments);
    } else {
        next.start(QStringLiteral(BIDLOOM_CLI), arguments);
    }
    QVERIFY(next.waitForFinished(60000));
    QCOMPARE(next.exitCode(), 0);
    QCOMPARE(temporaries(), writing);
    QVERIFY(readFile(fat + u'/' + written).startsWith("<html>"));

    QVERIFY(liveFeed.write("</html>") > 0);
    liveFeed.close();
    QVERIFY(live.waitForFinished(30000));
    QCOMPARE(live.exitCode(), 0);
    QVERIFY(temporaries().isEmpty());
    QVERIFY(readFile(fat + QStringLiteral("/live.htm")).endsWith("h</html>"));
}

void TestFaultsCli::memoryLimits_data()
{
    // Runs under an address-space limit (ulimit -v), their input made by a shell command.
    QTest::addColumn<QString>("input"); // the command whose output is standard input
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<qulonglong>("addressSpace");
    QTest::addColumn<QByteArray>("error"); // a run long enough to tell its speed aside

    const QStringList batch = {QStringLiteral("batch"), QStringLiteral("/dev/stdin"),
                               QStringLiteral("-t"),    QStringLiteral("t.tem"),
                               QStringLiteral("-o"),    QStringLiteral("ads")};
    const qulonglong wide = qulonglong(1536) << 20;
    const qulonglong small = qulonglong(300) << 20;
    const QString commas = QStringLiteral("head -c 30000000 /dev/zero | tr '\\0' ,");
    const QString huge = QStringLiteral("head -c 400000000 /dev/zero | tr '\\0' a");
    QTest::newRow("a row of 30 million empty cells")
        << QStringLiteral("printf 'ITEM.TITLE.TEXT\\r\\n'; %1; printf '\\r\\nA\\r\\n'").arg(commas)
        << batch << wide
        << QByteArray("/dev/stdin:2: 30000001 cells, but the header has 1\n"
                      "1 ads written, 1 rows rejected\n");
    QTest::newRow("a header of 30 million empty cells")
        << QStringLiteral("%1; printf '\\r\\nA\\r\\n'").arg(commas) << batch << wide
        << QByteArray("/dev/stdin:1: no template key is named \"\"\n");
    QTest::newRow("batch: a cell larger than memory")
        << QStringLiteral("printf 'ITEM.TITLE.TEXT\\r\\nA\\r\\n'; %1").arg(huge) << batch << small
        << QByteArray("Out of memory\n");
    QTest::newRow("check: a template larger than memory")
        << QStringLiteral("printf '<html>'; %1; printf '</html>'").arg(huge)
        << QStringList{QStringLiteral("check"), QStringLiteral("/dev/stdin")} << small
        << QByteArray("Out of memory\n");
}

void TestFaultsCli::memoryLimits()
{
    // A hostile input takes memory near its size, and where memory runs out all the same the
    // run ends as a failed one: a message, exit status 1, no hidden folder left behind.
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("the address sanitizer's shadow memory takes more than the limit");
#endif
    QFETCH(QString, input);
    QFETCH(QStringList, arguments);
    QFETCH(qulonglong, addressSpace);
    QFETCH(QByteArray, error);

    QProcess process;
    process.setWorkingDirectory(dir_->path());
    process.setChildProcessModifier([addressSpace] {
        const rlimit limit = {rlim_t(addressSpace), rlim_t(addressSpace)};
        ::setrlimit(RLIMIT_AS, &limit);
    });
    process.start(QStringLiteral("bash"),
                  QStringList{QStringLiteral("-c"),
                              QStringLiteral("{ %1; } | exec \"$0\" \"$@\"").arg(input),
                              QStringLiteral(BIDLOOM_CLI)} +
                      arguments);
    QVERIFY(process.waitForFinished(120000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(WithoutBatchTimings(process.readAllStandardError()), error);
    QCOMPARE(process.exitCode(), 1);
    for (const QString& entry : contents(dir_->path()).keys())
        QVERIFY2(!entry.contains(QStringLiteral(".bidloom-")), qPrintable(entry));
}

QTEST_GUILESS_MAIN(TestFaultsCli)
#include "tst_faults_cli.moc"
