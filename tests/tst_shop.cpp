// bidloom-cli with a seller's shared texts: generate and check --ad, and batch of a whole shop
// of ad files, run as a user runs it.
#include "core/ad/AdFields.h"
#include "core/ad/AdFile.h"
#include "tests/support/TestFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

struct Run
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

QByteArray exitMismatch(const Run& run, int expected)
{
    return "exit status " + QByteArray::number(run.exitCode) + ", expected " +
           QByteArray::number(expected) + "; standard error: " + run.err;
}
#define COMPARE_EXIT(run, expected)                                                                \
    QVERIFY2((run).exitCode == (expected), exitMismatch((run), (expected)).constData())

// An ad file of a title, an auction ID and a template.
QByteArray adFile(const std::string& title, const std::string& id, const std::string& templ)
{
    AdFields fields;
    fields[TextField::EdItemTitle] = title;
    fields[TextField::EdAuctionID] = id;
    fields[TextField::edTemplate] = templ;
    return QByteArray::fromStdString(EncodeAdFile(fields));
}

struct Stamp
{
    qint64 inode = 0;
    qint64 changed = 0; // the inode's change time, in nanoseconds
    bool operator==(const Stamp&) const = default;
};

// Which file stands under the path, and when it last changed: a file written again (replaced
// whole) gets a new inode.
Stamp stampOf(const QString& path)
{
    struct stat info
    {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    return {qint64(info.st_ino), qint64(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec};
}

} // namespace

class TestShop : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void generateWithTexts_data();
    void generateWithTexts();
    void generateLackingATextKeepsTheOldFile();
    void checkReadsTheTexts();
    void shopOfAThousandAds();
    void badInput_data();
    void badInput();
    void templateForEveryAdMissing();
    void fullDiskLosesNothing();
    void checkEveryAd();
    void diffOfWhatChanged_data();
    void diffOfWhatChanged();
    void reviseFileLimits();

private:
    Run cli(const QStringList& arguments, const QString& limit = {});
    QString tmp(const QString& name) const { return dir_->filePath(name); }
    void put(const QString& name, const QByteArray& bytes) { writeFile(tmp(name), bytes); }

    std::unique_ptr<QTemporaryDir> dir_;
};

void TestShop::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    QVERIFY(QDir(dir_->path()).mkdir(QStringLiteral("texts")));
    QVERIFY(QDir(dir_->path()).mkdir(QStringLiteral("ads")));
}

void TestShop::cleanup()
{
    dir_.reset();
}

// Runs the program in this test's folder, where the user's own folder of texts is not: HOME
// and XDG_DATA_HOME lead into it. limit: a file size limit in blocks of 512 bytes (ulimit -f).
Run TestShop::cli(const QStringList& arguments, const QString& limit)
{
    QProcess process;
    process.setWorkingDirectory(dir_->path());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), tmp(QStringLiteral("home")));
    environment.remove(QStringLiteral("XDG_DATA_HOME"));
    process.setProcessEnvironment(environment);
    if (limit.isEmpty()) {
        process.start(QStringLiteral(BIDLOOM_CLI), arguments);
    } else {
        process.start(QStringLiteral("/bin/sh"),
                      QStringList{QStringLiteral("-c"),
                                  QStringLiteral("ulimit -f ") + limit +
                                      QStringLiteral("; exec \"$0\" \"$@\""),
                                  QStringLiteral(BIDLOOM_CLI)} +
                          arguments);
    }
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit)
        return {};
    return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}

void TestShop::generateWithTexts_data()
{
    QTest::addColumn<QByteArray>("templ");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<QByteArray>("error"); // a part of it

    const QStringList texts{QStringLiteral("--texts"), QStringLiteral("texts")};
    QTest::newRow("a text, in the ad's code page")
        << QByteArray("<html>{TEXT ship}|{IF TEXT returns}{TEXT returns}{ENDIF}.</html>") << texts
        << 0 << QByteArray("<html>Free \x80 &#937;|.</html>") << QByteArray();
    QTest::newRow("a missing text is named")
        << QByteArray("<html>{TEXT returns}</html>") << texts << 1 << QByteArray("<html></html>")
        << QByteArray("Unable to find \"texts/returns.htm\"");
    QTest::newRow("no --texts: the user's folder, empty")
        << QByteArray("<html>{IF TEXT ship}x{ENDIF}{TEXT ship}</html>") << QStringList() << 1
        << QByteArray("<html></html>") << QByteArray("/.local/share/bidloom/texts/ship.htm\"");
    QTest::newRow("a folder that is not there")
        << QByteArray("<html>{TEXT ship}</html>")
        << QStringList{QStringLiteral("--texts"), QStringLiteral("nowhere")} << 1 << QByteArray()
        << QByteArray("Unable to find \"nowhere\"");
    QTest::newRow("a template naming none never looks")
        << QByteArray("<html>{ITEM.TITLE.TEXT}</html>")
        << QStringList{QStringLiteral("--texts"), QStringLiteral("texts")} << 0
        << QByteArray("<html>Lamp</html>") << QByteArray();
}

void TestShop::generateWithTexts()
{
    QFETCH(QByteArray, templ);
    QFETCH(QStringList, options);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, out);
    QFETCH(QByteArray, error);

    put(QStringLiteral("texts/ship.htm"), "Free \xE2\x82\xAC \xCE\xA9");
    put(QStringLiteral("t.tem"), templ);
    put(QStringLiteral("ad.bdl"), adFile("Lamp", "1", "t.tem"));
    const Run run =
        cli(QStringList{QStringLiteral("generate"), QStringLiteral("ad.bdl")} + options);
    COMPARE_EXIT(run, exitCode);
    QCOMPARE(run.out, out);
    QVERIFY2(run.err.contains(error), run.err.constData());
    if (error.isEmpty())
        QCOMPARE(run.err, QByteArray());
}

void TestShop::generateLackingATextKeepsTheOldFile()
{
    put(QStringLiteral("t.tem"), "<html>{ITEM.TITLE.TEXT}{TEXT returns}</html>");
    put(QStringLiteral("ad.bdl"), adFile("Lamp", "1", "t.tem"));
    put(QStringLiteral("out.htm"), "old");
    const Run run =
        cli({QStringLiteral("generate"), QStringLiteral("ad.bdl"), QStringLiteral("-o"),
             QStringLiteral("out.htm"), QStringLiteral("--texts"), QStringLiteral("texts")});
    COMPARE_EXIT(run, 1);
    QCOMPARE(run.err, QByteArray("Unable to find \"texts/returns.htm\"\n"));
    QCOMPARE(readFile(tmp(QStringLiteral("out.htm"))), QByteArray("old"));
}

void TestShop::checkReadsTheTexts()
{
    // The text's markup is part of the ad: its script is found where the ad holds it.
    put(QStringLiteral("texts/ship.htm"), "<p>ok</p>\n<script>x()</script>");
    put(QStringLiteral("t.tem"), "<html>\n{TEXT ship}\n</html>");
    put(QStringLiteral("ad.bdl"), adFile("Lamp", "1", "t.tem"));
    const Run run =
        cli({QStringLiteral("check"), QStringLiteral("t.tem"), QStringLiteral("--ad"),
             QStringLiteral("ad.bdl"), QStringLiteral("--texts"), QStringLiteral("texts")});
    COMPARE_EXIT(run, 1);
    QVERIFY2(run.out.contains("t.tem[ad.bdl]:3:1: no-script:"), run.out.constData());
    // The template alone names a text, which is no unknown placeholder.
    const Run alone = cli({QStringLiteral("check"), QStringLiteral("t.tem")});
    COMPARE_EXIT(alone, 0);
    QCOMPARE(alone.out, QByteArray());
}

void TestShop::shopOfAThousandAds()
{
    // Half the ads name the shipping text, the other half the returns text.
    put(QStringLiteral("ship.tem"), "<html><p>{ITEM.TITLE.TEXT}</p>{TEXT ship}</html>");
    put(QStringLiteral("returns.tem"), "<html><p>{ITEM.TITLE.TEXT}</p>{TEXT returns}</html>");
    put(QStringLiteral("texts/ship.htm"), "<p>Shipping: 3 days</p>");
    put(QStringLiteral("texts/returns.htm"), "<p>Returns: 30 days</p>");
    constexpr int kAds = 1000;
    for (int i = 0; i < kAds; ++i)
        put(QStringLiteral("ads/%1.bdl").arg(i, 4, 10, QLatin1Char('0')),
            adFile("Item \"" + std::to_string(i) + '"', std::to_string(100000 + i),
                   i % 2 == 0 ? "ship.tem" : "returns.tem"));
    const QStringList shop{QStringLiteral("batch"),       QStringLiteral("ads"),
                           QStringLiteral("-o"),          QStringLiteral("out"),
                           QStringLiteral("--texts"),     QStringLiteral("texts"),
                           QStringLiteral("--revise-csv")};

    const Run first = cli(shop + QStringList{QStringLiteral("first.csv")});
    COMPARE_EXIT(first, 0);
    QCOMPARE(first.out.count("new: out/"), kAds);
    QVERIFY2(first.err.contains("1000 ads: 1000 changed, 0 unchanged, 0 failed"),
             first.err.constData());
    QCOMPARE(QDir(tmp(QStringLiteral("out"))).entryList(QDir::Files).size(), kAds);
    QCOMPARE(readFile(tmp(QStringLiteral("out/0000.htm"))),
             QByteArray("<html><p>Item \"0\"</p><p>Shipping: 3 days</p></html>"));
    QList<Stamp> before;
    for (int i = 0; i < kAds; ++i)
        before.append(stampOf(tmp(QStringLiteral("out/%1.htm").arg(i, 4, 10, QLatin1Char('0')))));

    // One shared text changed: the ads that use it change, the others are not written.
    put(QStringLiteral("texts/ship.htm"), "<p>Shipping: \xE2\x82\xAC 2, next day</p>");
    const Run second = cli(shop + QStringList{QStringLiteral("second.csv")});
    COMPARE_EXIT(second, 0);
    QCOMPARE(second.out.count("changed: out/"), kAds / 2);
    QVERIFY2(second.err.contains("1000 ads: 500 changed, 500 unchanged, 0 failed"),
             second.err.constData());
    for (int i = 0; i < kAds; ++i) {
        const QString name = QStringLiteral("out/%1.htm").arg(i, 4, 10, QLatin1Char('0'));
        QCOMPARE(second.out.contains("changed: " + name.toUtf8() + '\n'), i % 2 == 0);
        QCOMPARE(stampOf(tmp(name)) == before[i], i % 2 != 0);
    }
    QCOMPARE(readFile(tmp(QStringLiteral("out/0002.htm"))),
             QByteArray("<html><p>Item \"2\"</p><p>Shipping: \x80 2, next day</p></html>"));

    // The revise file, as Python's csv module reads it: the changed ads, each with its ID and
    // its description as the clipboard takes it.
    QProcess python;
    python.setWorkingDirectory(dir_->path());
    python.start(QStringLiteral("python3"), {QStringLiteral("-c"), QStringLiteral(R"(
import csv, sys
with open(sys.argv[1], newline='', encoding='utf-8') as f:
    rows = list(csv.reader(f))
assert rows[0] == ['*Action(SiteID=US|Country=US|Currency=USD|Version=1193|CC=UTF-8)', 'ItemID', 'Description'], rows[0]
for action, item, description in rows[1:]:
    assert action == 'Revise', action
    n = int(item) - 100000
    assert description == '<p>Item "%d"</p><p>Shipping: \u20ac 2, next day</p>' % n, description
print(' '.join(sorted(row[1] for row in rows[1:])))
)"),
                                             QStringLiteral("second.csv")});
    QVERIFY(python.waitForFinished(60000));
    QVERIFY2(python.exitCode() == 0, python.readAllStandardError().constData());
    QStringList expectedIds;
    for (int i = 0; i < kAds; i += 2)
        expectedIds.append(QString::number(100000 + i));
    expectedIds.sort();
    QCOMPARE(QString::fromUtf8(python.readAllStandardOutput()).trimmed(),
             expectedIds.join(QLatin1Char(' ')));

    // Nothing changed: nothing is written, and the run says so.
    QList<Stamp> after;
    for (int i = 0; i < kAds; ++i)
        after.append(stampOf(tmp(QStringLiteral("out/%1.htm").arg(i, 4, 10, QLatin1Char('0')))));
    const Run third = cli(shop + QStringList{QStringLiteral("third.csv")});
    COMPARE_EXIT(third, 0);
    QCOMPARE(third.out, QByteArray());
    QVERIFY2(third.err.contains("1000 ads: 0 changed, 1000 unchanged, 0 failed\n"
                                "nothing changed: no file written"),
             third.err.constData());
    QVERIFY(!QFileInfo::exists(tmp(QStringLiteral("third.csv"))));
    for (int i = 0; i < kAds; ++i)
        QCOMPARE(stampOf(tmp(QStringLiteral("out/%1.htm").arg(i, 4, 10, QLatin1Char('0')))),
                 after[i]);
}

void TestShop::badInput_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArray>("error"); // the message, naming the file
    QTest::addColumn<int>("exitCode");

    QTest::newRow("a missing text")
        << QStringLiteral("missing") << QStringList()
        << QByteArray("ads/b.bdl: Unable to find \"texts/gone.htm\"") << 1;
    QTest::newRow("a binary text")
        << QStringLiteral("binary") << QStringList()
        << QByteArray("ads/b.bdl: \"texts/gone.htm\" holds NUL or bytes that are no UTF-8") << 1;
    QTest::newRow("a text too large")
        << QStringLiteral("large") << QStringList()
        << QByteArray("ads/b.bdl: \"texts/gone.htm\" is too large for a shared text") << 1;
    QTest::newRow("another file among the ads")
        << QStringLiteral("other") << QStringList()
        << QByteArray("ads/notes.txt: no ad file (.bdl or .lwk) nor hidden: left alone") << 0;
    QTest::newRow("a link among the ads")
        << QStringLiteral("link") << QStringList()
        << QByteArray("ads/link.bdl: a symbolic link: left out") << 1;
    QTest::newRow("names that differ only in case")
        << QStringLiteral("case") << QStringList()
        << QByteArray("ads/a.lwk: would write \"out/a.htm\", as \"ads/A.bdl\" does") << 1;
    QTest::newRow("an ad file that is not one")
        << QStringLiteral("notad") << QStringList()
        << QByteArray("ads/c.bdl: not an ad file: a .bdl file begins with \"G\"") << 1;
    QTest::newRow("two ads with one ID")
        << QStringLiteral("sameid")
        << QStringList{QStringLiteral("--revise-csv"), QStringLiteral("rev.csv")}
        << QByteArray(
               "ads/c.bdl: the auction ID \"7\" of \"ads/a.bdl\": left out of the revise file")
        << 0;
    QTest::newRow("a revise file that is an input")
        << QStringLiteral("reviseinput")
        << QStringList{QStringLiteral("--revise-csv"), QStringLiteral("ads/a.bdl")}
        << QByteArray("\"ads/a.bdl\" is an ad file; nothing is written over it") << 1;
    QTest::newRow("texts in a folder that holds other files")
        << QStringLiteral("textsfolder") << QStringList()
        << QByteArray("\"texts/notes.txt\" is no shared text") << 0;
}

void TestShop::badInput()
{
    QFETCH(QString, setup);
    QFETCH(QStringList, options);
    QFETCH(QByteArray, error);
    QFETCH(int, exitCode);

    put(QStringLiteral("t.tem"), "<html>{ITEM.TITLE.TEXT}</html>");
    put(QStringLiteral("g.tem"), "<html>{ITEM.TITLE.TEXT}{TEXT gone}</html>");
    put(QStringLiteral("ads/a.bdl"), adFile("A", "7", "t.tem"));
    put(QStringLiteral("ads/b.bdl"),
        adFile("B", "8",
               setup == u"missing" || setup == u"binary" || setup == u"large" ? "g.tem" : "t.tem"));
    if (setup == u"binary")
        put(QStringLiteral("texts/gone.htm"), QByteArray("a\0b", 3));
    if (setup == u"large")
        put(QStringLiteral("texts/gone.htm"), QByteArray(4000001, 'x'));
    if (setup == u"other")
        put(QStringLiteral("ads/notes.txt"), "x");
    if (setup == u"link")
        QVERIFY(QFile::link(tmp(QStringLiteral("ads/a.bdl")), tmp(QStringLiteral("ads/link.bdl"))));
    if (setup == u"case") {
        QVERIFY(QFile::rename(tmp(QStringLiteral("ads/a.bdl")), tmp(QStringLiteral("ads/A.bdl"))));
        put(QStringLiteral("ads/a.lwk"), "\r\nlegacy\r\n");
    }
    if (setup == u"notad")
        put(QStringLiteral("ads/c.bdl"), "PNG\x01\x02");
    if (setup == u"sameid")
        put(QStringLiteral("ads/c.bdl"), adFile("C", "7", "t.tem"));
    if (setup == u"textsfolder") {
        put(QStringLiteral("texts/notes.txt"), "x");
        put(QStringLiteral("g.tem"), "<html>{TEXT gone}</html>");
        put(QStringLiteral("texts/gone.htm"), "gone");
        put(QStringLiteral("ads/b.bdl"), adFile("B", "8", "g.tem"));
    }
    const QByteArray adBefore = readFile(tmp(QStringLiteral("ads/a.bdl")));

    const Run run =
        cli(QStringList{QStringLiteral("batch"), QStringLiteral("ads"), QStringLiteral("-o"),
                        QStringLiteral("out"), QStringLiteral("--texts"), QStringLiteral("texts")} +
            options);
    COMPARE_EXIT(run, exitCode);
    QVERIFY2(run.err.contains(error), run.err.constData());
    if (setup == u"reviseinput") {
        QCOMPARE(readFile(tmp(QStringLiteral("ads/a.bdl"))), adBefore);
        return;
    }
    // The run went on: the good ad is written.
    const QString good =
        setup == u"case" ? QStringLiteral("out/A.htm") : QStringLiteral("out/a.htm");
    QCOMPARE(readFile(tmp(good)), QByteArray("<html>A</html>"));
    if (setup == u"sameid") {
        const QByteArray revise = readFile(tmp(QStringLiteral("rev.csv")));
        QCOMPARE(revise.count("\r\nRevise,"), 2); // a and b, not c
        QVERIFY(revise.contains("Revise,\"7\",\"A\"\r\n"));
    }
}

void TestShop::templateForEveryAdMissing()
{
    // Told once, not for every ad, and nothing is made.
    put(QStringLiteral("ads/a.bdl"), adFile("A", "1", "t.tem"));
    put(QStringLiteral("ads/b.bdl"), adFile("B", "2", "t.tem"));
    const Run run = cli({QStringLiteral("batch"), QStringLiteral("ads"), QStringLiteral("-o"),
                         QStringLiteral("out"), QStringLiteral("-t"), QStringLiteral("none.tem")});
    COMPARE_EXIT(run, 1);
    QCOMPARE(run.err, QByteArray("Unable to find \"none.tem\"\n"));
    QVERIFY(!QFileInfo::exists(tmp(QStringLiteral("out"))));
}

void TestShop::fullDiskLosesNothing()
{
    put(QStringLiteral("t.tem"), "<html>{ITEM.TITLE.TEXT}{TEXT big}</html>");
    put(QStringLiteral("texts/big.htm"), "small");
    put(QStringLiteral("ads/a.bdl"), adFile("A", "1", "t.tem"));
    put(QStringLiteral("ads/b.bdl"), adFile("B", "2", "t.tem"));
    const QStringList shop{QStringLiteral("batch"),        QStringLiteral("ads"),
                           QStringLiteral("-o"),           QStringLiteral("out"),
                           QStringLiteral("--texts"),      QStringLiteral("texts"),
                           QStringLiteral("--revise-csv"), QStringLiteral("rev.csv")};
    COMPARE_EXIT(cli(shop), 0);
    const QByteArray revise = readFile(tmp(QStringLiteral("rev.csv")));

    // Every ad grows past what the disk takes (a file size limit of 8 KiB).
    put(QStringLiteral("texts/big.htm"), QByteArray(20000, 'x'));
    const Run full = cli(shop, QStringLiteral("16"));
    COMPARE_EXIT(full, 1);
    QVERIFY2(full.err.contains("ads/a.bdl: Unable to write \"out/a.htm\"") &&
                 full.err.contains("ads/b.bdl: Unable to write \"out/b.htm\""),
             full.err.constData());
    QCOMPARE(readFile(tmp(QStringLiteral("out/a.htm"))), QByteArray("<html>Asmall</html>"));
    QCOMPARE(readFile(tmp(QStringLiteral("out/b.htm"))), QByteArray("<html>Bsmall</html>"));
    QCOMPARE(readFile(tmp(QStringLiteral("rev.csv"))), revise);
    QCOMPARE(QDir(tmp(QStringLiteral("out"))).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

void TestShop::checkEveryAd()
{
    put(QStringLiteral("t.tem"), "<html>\n{ITEM.TITLE.TEXT}\n</html>");
    put(QStringLiteral("ads/a.bdl"), adFile("<b>fine</b>", "1", "t.tem"));
    put(QStringLiteral("ads/b.bdl"), adFile("<script>x()</script>", "2", "t.tem"));
    put(QStringLiteral("ads/c.bdl"), adFile("<a href=\"http://x.example\">x</a>", "3", "t.tem"));
    put(QStringLiteral("ads/e.bdl"), adFile(std::string(81, 'T'), "5", "t.tem"));
    for (const QString& report : {QStringLiteral("report.json"), QStringLiteral("report.csv")}) {
        QDir(tmp(QStringLiteral("out"))).removeRecursively();
        const Run run = cli({QStringLiteral("batch"), QStringLiteral("ads"), QStringLiteral("-o"),
                             QStringLiteral("out"), QStringLiteral("--check"),
                             QStringLiteral("--report"), report});
        COMPARE_EXIT(run, 1);
        QVERIFY2(run.out.contains("ads/b.bdl:2:1: no-script: "), run.out.constData());
        QVERIFY2(run.out.contains("ads/c.bdl:2:4: https-only: "), run.out.constData());
        QVERIFY2(run.out.contains("ads/e.bdl:1:1: title-length: "), run.out.constData());
        QVERIFY(!run.out.contains("ads/a.bdl:"));
        QProcess python;
        python.setWorkingDirectory(dir_->path());
        python.start(QStringLiteral("python3"), {QStringLiteral("-c"), QStringLiteral(R"(
import csv, json, sys
path = sys.argv[1]
if path.endswith('.json'):
    rows = json.load(open(path, encoding='utf-8'))
else:
    rows = list(csv.DictReader(open(path, newline='', encoding='utf-8')))
for r in rows:
    print(r['ad'], r['file'], r['line'], r['column'], r['rule'], r['severity'])
)"),
                                                 report});
        QVERIFY(python.waitForFinished(60000));
        QVERIFY2(python.exitCode() == 0, python.readAllStandardError().constData());
        const QByteArray rows = python.readAllStandardOutput();
        QVERIFY2(rows.contains("ads/b.bdl out/b.htm 2 1 no-script error\n") &&
                     rows.contains("ads/c.bdl out/c.htm 2 4 https-only error\n"),
                 rows.constData());
    }
    // Without an error, only warnings: the run succeeds.
    QFile::remove(tmp(QStringLiteral("ads/b.bdl")));
    QFile::remove(tmp(QStringLiteral("ads/c.bdl")));
    QFile::remove(tmp(QStringLiteral("ads/e.bdl")));
    put(QStringLiteral("ads/d.bdl"),
        adFile("<a href=\"https://elsewhere.example\">x</a>", "4", "t.tem"));
    const Run clean = cli({QStringLiteral("batch"), QStringLiteral("ads"), QStringLiteral("-o"),
                           QStringLiteral("out2"), QStringLiteral("--check")});
    COMPARE_EXIT(clean, 0);
}

void TestShop::diffOfWhatChanged_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");

    QByteArray lines;
    for (int i = 0; i < 40; ++i)
        lines += "<p>" + QByteArray::number(i) + "</p>\n";
    QByteArray apart = lines;
    apart.replace("<p>3</p>", "<p>three</p>").replace("<p>30</p>", "<p>thirty</p>\n<p>more</p>");
    QByteArray near = lines;
    near.replace("<p>10</p>\n", "").replace("<p>16</p>", "<p>sixteen</p>");
    QTest::newRow("one line") << QByteArray("<p>one</p>\n<p>two</p>\n<p>three</p>")
                              << QByteArray("<p>one</p>\n<p>2</p>\n<p>three</p>");
    QTest::newRow("two hunks far apart") << lines << apart;
    QTest::newRow("changes close enough for one hunk") << lines << near;
    QTest::newRow("all new") << QByteArray("a\nb\nc") << QByteArray("x\ny");
    QTest::newRow("lines added at both ends") << lines << "first\n" + lines + "last";
}

void TestShop::diffOfWhatChanged()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);

    put(QStringLiteral("t.tem"),
        "<html>\n<p>{ITEM.TITLE.TEXT}</p>\n{TEXT ship}\n<p>end</p>\n</html>");
    put(QStringLiteral("texts/ship.htm"), before);
    put(QStringLiteral("ads/a.bdl"), adFile("A", "1", "t.tem"));
    const QStringList shop{QStringLiteral("batch"),   QStringLiteral("ads"),
                           QStringLiteral("-o"),      QStringLiteral("out"),
                           QStringLiteral("--texts"), QStringLiteral("texts"),
                           QStringLiteral("--diff")};
    COMPARE_EXIT(cli(shop), 0);
    const QByteArray written = readFile(tmp(QStringLiteral("out/a.htm")));
    put(QStringLiteral("texts/ship.htm"), after);
    const Run run = cli(shop);
    COMPARE_EXIT(run, 0);
    // As diff -u shows the same change.
    put(QStringLiteral("before.htm"), written);
    QProcess diff;
    diff.setWorkingDirectory(dir_->path());
    diff.start(QStringLiteral("diff"),
               {QStringLiteral("-u"), QStringLiteral("before.htm"), QStringLiteral("out/a.htm")});
    QVERIFY(diff.waitForFinished(60000));
    QByteArray expected = diff.readAllStandardOutput();
    expected = expected.mid(expected.indexOf("\n@@") + 1); // less the header with its times
    QCOMPARE(run.out, "changed: out/a.htm\n--- out/a.htm (before)\n+++ out/a.htm\n" + expected);
    QVERIFY(expected.startsWith("@@"));
}

void TestShop::reviseFileLimits()
{
    // An ad over the marketplace's limit, or without an ID, is told and left out, never cut.
    put(QStringLiteral("t.tem"), "<html>{ITEM.TITLE.TEXT}</html>");
    put(QStringLiteral("ads/a.bdl"), adFile("a\"quoted\"", "11", "t.tem"));
    put(QStringLiteral("ads/b.bdl"), adFile(std::string(500001, 'x'), "12", "t.tem"));
    put(QStringLiteral("ads/c.bdl"), adFile("c", "", "t.tem"));
    put(QStringLiteral("ads/d.bdl"), adFile(std::string(500000, 'y'), "14", "t.tem"));
    const Run run =
        cli({QStringLiteral("batch"), QStringLiteral("ads"), QStringLiteral("-o"),
             QStringLiteral("out"), QStringLiteral("--revise-csv"), QStringLiteral("rev.csv")});
    COMPARE_EXIT(run, 0);
    QVERIFY2(run.err.contains("ads/b.bdl: a description of 500001 characters, over the 500000"),
             run.err.constData());
    QVERIFY2(run.err.contains("ads/c.bdl: no auction ID: left out of the revise file"),
             run.err.constData());
    QVERIFY(run.err.contains("\"rev.csv\": 2 ads to revise"));
    QCOMPARE(readFile(tmp(QStringLiteral("rev.csv"))),
             QByteArray("*Action(SiteID=US|Country=US|Currency=USD|Version=1193|CC=UTF-8),ItemID,"
                        "Description\r\nRevise,\"11\",\"a\"\"quoted\"\"\"\r\nRevise,\"14\",\"") +
                 QByteArray(500000, 'y') + "\"\r\n");
    QCOMPARE(readFile(tmp(QStringLiteral("out/b.htm"))).size(), 500001 + 13);
}

QTEST_GUILESS_MAIN(TestShop)
#include "tst_shop.moc"
