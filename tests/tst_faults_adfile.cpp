// Load Ad and Save Ad when the file is damaged, noise or huge, or the save dies midway: no crash,
// the documented result, the previous file intact, and the window still working afterwards.
#include "core/Messages.h"
#include "core/io/AdFileIo.h"
#include "mainform/LoadAdFile.h"
#include "mainform/PagesDlg.h"
#include "platform/Ansi.h"
#include "tests/support/ScriptedDesktop.h"
#include "tests/support/TestAds.h"
#include "tests/support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <array>
#include <optional>
#include <sys/stat.h>

using platform::Answer;
using TF = TextField;

namespace {

QByteArray bytesOf(const std::string& text)
{
    return QByteArray::fromStdString(text);
}

} // namespace

class TestFaultsAdFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void truncatedAtEveryByte();
    void randomBytes();
    void hugeFiles_data();
    void hugeFiles();
    void loadTooLarge_data();
    void loadTooLarge();
    void startUpTooLarge();
    void loadNamedPipe();
    void saveKilledMidway_data();
    void saveKilledMidway();
    void saveTextKilledMidway_data();
    void saveTextKilledMidway();

private:
    QString path(const QString& name) const { return dir_->filePath(name); }
    std::string adPath() const
    {
        return QFile::encodeName(path(QStringLiteral("ad.bdl"))).toStdString();
    }
    // Save Ad and Load Ad still do their work after whatever the window went through.
    void windowStillWorks(TPagesDlg& form);

    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<platform::ScriptedDesktop> desktop_;
};

void TestFaultsAdFile::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    desktop_ = std::make_unique<platform::ScriptedDesktop>();
    desktop_->setExecutablePath(path(QStringLiteral("bidloom")));
}

void TestFaultsAdFile::cleanup()
{
    QVERIFY(desktop_->allAnswersUsed());
    desktop_.reset();
    dir_.reset();
}

void TestFaultsAdFile::windowStillWorks(TPagesDlg& form)
{
    desktop_->clearRecords();
    const AdFields ad = distinctAd("after", 0x00FF00);
    form.WriteFields(ad);
    const QString saved = path(QStringLiteral("after.bdl"));
    desktop_->queueFileName(saved);
    form.btnSaveAdClick();
    QCOMPARE(readFile(saved), bytesOf(EncodeAdFile(ad)));

    desktop_->queueAnswer(Answer::Yes);
    desktop_->queueFileName(saved);
    form.btnLoadAdClick();
    QCOMPARE(form.ReadFields(), ad);
    QCOMPARE(desktop_->messageBoxes().size(), std::size_t(1)); // New Ad's question only
}

void TestFaultsAdFile::truncatedAtEveryByte()
{
    const AdFields saved = distinctAd("saved", 0x123456);
    const QByteArray file = bytesOf(EncodeAdFile(saved));
    const AdFields before = distinctAd("before", 0x0F4321);
    TPagesDlg form;
    for (qsizetype cut = 0; cut <= file.size(); ++cut) {
        const QByteArray prefix = file.left(cut);
        writeFile(path(QStringLiteral("ad.bdl")), prefix);
        form.WriteFields(before);
        QVERIFY(LoadAdFile(form, adPath()));

        // The pieces whose NUL the prefix holds are set; the cut piece and the rest are not.
        AdFields expected = before;
        const auto ended = std::size_t(prefix.count('\0'));
        for (std::size_t piece = 0; piece < ended; ++piece) {
            if (piece == kSummaryPiece)
                expected[TextField::EdSummary] = saved[TextField::EdSummary];
            else if (const auto field = kAdFilePieces[piece])
                expected[*field] = saved[*field];
            else
                expected.colors = saved.colors;
        }
        // Cut right after its 20th field, it is a file of an ad without a summary.
        if (ended == kSummaryPiece && prefix.endsWith('\0'))
            expected[TextField::EdSummary].clear();
        const AdFields loaded = form.ReadFields();
        if (loaded != expected)
            QFAIL(qPrintable(QStringLiteral("cut after %1 of %2 bytes").arg(cut).arg(file.size())));
    }
    QVERIFY(desktop_->messageBoxes().empty());
    windowStillWorks(form);
}

void TestFaultsAdFile::randomBytes()
{
    QRandomGenerator random(20261218);
    const AdFields before = distinctAd("before", 0x0F4321);
    TPagesDlg form;
    for (int round = 0; round < 200; ++round) {
        QByteArray bytes(random.bounded(1, 3000), Qt::Uninitialized);
        for (char& byte : bytes)
            byte = char(random.bounded(256));
        if (round % 2 == 0)
            bytes[0] = kAdFileMarker;
        writeFile(path(QStringLiteral("ad.bdl")), bytes);
        form.WriteFields(before);
        QVERIFY(LoadAdFile(form, adPath()));

        // What the reader takes from the bytes, as the controls show it.
        AdFields expected = before;
        QCOMPARE(ApplyAdFile(bytes.toStdString(), expected), AdFileLoad::Loaded);
        expected[TF::EdDescription] = MemoLineBreaks(expected[TF::EdDescription]);
        QCOMPARE(form.ReadFields(), expected);
    }
    QVERIFY(desktop_->messageBoxes().empty());
    windowStillWorks(form);
}

void TestFaultsAdFile::hugeFiles_data()
{
    using Status = AdFileBytes::Status;
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<Status>("status");
    QTest::addColumn<bool>("damaged");

    // An ad file of exactly the limit, its description taking what the other fields leave.
    AdFields atLimit = distinctAd("limit", 0x0000FF);
    atLimit[TF::EdDescription].clear();
    atLimit[TF::EdDescription] = std::string(kAdFileSizeLimit - EncodeAdFile(atLimit).size(), 'd');
    QTest::newRow("ad file of the limit")
        << bytesOf(EncodeAdFile(atLimit)) << Status::Read << false;
    AdFields past = atLimit;
    past[TF::EdDescription] += 'd';
    QTest::newRow("ad file one byte past it")
        << bytesOf(EncodeAdFile(past)) << Status::TooLarge << false;
    // Glued into one description line of two million characters.
    QByteArray legacy = QByteArray("line\r\n").repeated(10);
    legacy += QByteArray("x\r").repeated((qsizetype(kAdFileSizeLimit) - legacy.size()) / 2);
    QTest::newRow("legacy file of the limit in short lines") << legacy << Status::Read << false;

    constexpr qsizetype k100MB = qsizetype(100) * 1024 * 1024;
    AdFields ad = distinctAd("huge", 0x0000FF);
    ad[TF::EdDescription] = std::string(k100MB, 'd');
    QTest::newRow("100 MB ad file") << bytesOf(EncodeAdFile(ad)) << Status::TooLarge << false;
    AdFields longTexts = distinctAd("long", 0x00FFFF);
    longTexts[TF::EdItemTitle] = std::string(40000, 't');
    longTexts[TF::cbTitleSize] = std::string(40000, '5');
    QTest::newRow("texts past an edit box's 32767 characters")
        << bytesOf(EncodeAdFile(longTexts)) << Status::Read << false;
    QTest::newRow("100 MB of NULs")
        << ("G" + QByteArray(k100MB, '\0')) << Status::TooLarge << false;
    QTest::newRow("legacy file of one endless line")
        << QByteArray(k100MB, 'x') << Status::TooLarge << false;
    QTest::newRow("legacy line past the piece limit")
        << QByteArray(qsizetype(kLegacyPieceLimit) + 10, 'x') << Status::Read << true;
}

void TestFaultsAdFile::hugeFiles()
{
    QFETCH(QByteArray, bytes);
    QFETCH(AdFileBytes::Status, status);
    QFETCH(bool, damaged);
    writeFile(path(QStringLiteral("ad.bdl")), bytes);
    if (damaged)
        desktop_->queueAnswer(Answer::Ok);

    TPagesDlg form;
    const AdFields before = distinctAd("before", 0x0F4321);
    form.WriteFields(before);
    QCOMPARE(LoadAdFile(form, adPath()), status == AdFileBytes::Status::Read);
    AdFields expected = before;
    if (status == AdFileBytes::Status::Read) {
        ApplyAdFile(bytes.toStdString(), expected);
        expected[TF::EdDescription] = MemoLineBreaks(expected[TF::EdDescription]);
    }
    QCOMPARE(form.ReadFields(), expected);
    if (damaged) {
        QCOMPARE(form.ReadFields(), before);
        QCOMPARE(desktop_->messageBoxes().size(), std::size_t(1));
        QCOMPARE(desktop_->messageBoxes()[0].text,
                 QStringLiteral("Save file is corrupted. Can't continue to load."));
        QCOMPARE(desktop_->messageBoxes()[0].caption, QStringLiteral("Oops!"));
    } else {
        QVERIFY(desktop_->messageBoxes().empty());
    }
    windowStillWorks(form);
}

void TestFaultsAdFile::loadTooLarge_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("ad file") << "G" + QByteArray(qsizetype(kAdFileSizeLimit), 'd');
    QTest::newRow("legacy file of short lines")
        << QByteArray("x\r").repeated(qsizetype(kAdFileSizeLimit) / 2 + 1);
}

void TestFaultsAdFile::loadTooLarge()
{
    QFETCH(QByteArray, bytes);
    const QString file = path(QStringLiteral("big.bdl"));
    writeFile(file, bytes);
    TPagesDlg form;
    const AdFields before = distinctAd("before", 0x654321);
    form.WriteFields(before);
    desktop_->queueAnswer(Answer::No);
    desktop_->queueFileName(file);
    desktop_->queueAnswer(Answer::Ok);
    form.btnLoadAdClick();

    QCOMPARE(form.ReadFields(), before);
    QCOMPARE(desktop_->messageBoxes().size(), std::size_t(2));
    QCOMPARE(
        desktop_->messageBoxes()[1].text,
        platform::ansi::decodeText(messages::tooLargeForAdFile(platform::ansi::encode(file)).text));
    QCOMPARE(desktop_->messageBoxes()[1].caption, QStringLiteral("Error!"));
    windowStillWorks(form);
}

void TestFaultsAdFile::startUpTooLarge()
{
    // Beside the program, where every start would read it: passed over in silence.
    writeFile(path(QStringLiteral("Bidloom.bdl")),
              "G" + QByteArray(qsizetype(kAdFileSizeLimit), 'd'));
    TPagesDlg form;
    QCOMPARE(form.ReadFields(), AdFields());
    QVERIFY(desktop_->messageBoxes().empty());
    windowStillWorks(form);
}

void TestFaultsAdFile::loadNamedPipe()
{
    // Nobody writes to it: opened, it would block the window for good.
    const QString pipe = path(QStringLiteral("pipe.bdl"));
    QCOMPARE(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    TPagesDlg form;
    const AdFields before = distinctAd("before", 0x0F4321);
    form.WriteFields(before);
    desktop_->queueAnswer(Answer::No);
    desktop_->queueFileName(pipe);
    desktop_->queueAnswer(Answer::Ok);
    form.btnLoadAdClick();

    QCOMPARE(form.ReadFields(), before);
    QCOMPARE(desktop_->messageBoxes().size(), std::size_t(2));
    QCOMPARE(desktop_->messageBoxes()[1].text,
             platform::ansi::decodeText(messages::unableToOpen(platform::ansi::encode(pipe)).text));
    QCOMPARE(desktop_->messageBoxes()[1].caption, QStringLiteral("Error!"));
    windowStillWorks(form);
}

void TestFaultsAdFile::saveKilledMidway_data()
{
    QTest::addColumn<QString>("point");
    QTest::addColumn<bool>("leftOver");
    QTest::newRow("before the new file gets a name") << QStringLiteral("name") << false;
    QTest::newRow("before it replaces the old one") << QStringLiteral("replace") << true;
}

void TestFaultsAdFile::saveKilledMidway()
{
    QFETCH(QString, point);
    QFETCH(bool, leftOver);
    const QByteArray old = bytesOf(EncodeAdFile(distinctAd("old", 1)));
    const QString file = path(QStringLiteral("ad.bdl"));
    writeFile(file, old);
    AdFields ad = distinctAd("new", 2);
    ad[TF::EdDescription] = std::string(300000, 'n'); // more than one write's worth
    const QByteArray next = bytesOf(EncodeAdFile(ad));

    QProcess writer;
    writer.setProcessChannelMode(QProcess::ForwardedChannels);
    writer.start(QStringLiteral(BIDLOOM_FAULT_SAVE), {file, point});
    QVERIFY(writer.waitForStarted());
    writer.write(next);
    writer.closeWriteChannel();
    QVERIFY(writer.waitForFinished(60000));
    QCOMPARE(writer.exitStatus(), QProcess::CrashExit);

    QCOMPARE(readFile(file), old);
    QStringList others = QDir(dir_->path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    others.removeOne(QStringLiteral("ad.bdl"));
    // Killed before the rename, the complete new file stays beside the old one under its
    // temporary name: nothing is lost either way.
    QCOMPARE(others.size(), leftOver ? 1 : 0);
    if (leftOver) {
        QVERIFY(others[0].startsWith(QStringLiteral(".bidloom-")));
        QCOMPARE(readFile(path(others[0])), next);
    }
}

void TestFaultsAdFile::saveTextKilledMidway_data()
{
    QTest::addColumn<QString>("point");
    QTest::addColumn<QByteArray>("old"); // empty: a new text
    QTest::addColumn<bool>("leftOver");
    for (const bool replacing : {true, false}) {
        const QByteArray old =
            replacing ? QByteArray("<p>Ships in \xE2\x9C\x93 2 days</p>") : QByteArray();
        const char* what = replacing ? "replacing a text" : "a new text";
        QTest::newRow(qPrintable(
            QStringLiteral("%1, halfway through its bytes").arg(QLatin1StringView(what))))
            << QStringLiteral("write") << old << false;
        QTest::newRow(
            qPrintable(QStringLiteral("%1, before it gets a name").arg(QLatin1StringView(what))))
            << QStringLiteral("name") << old << false;
    }
    QTest::newRow("replacing a text, before it replaces the old one")
        << QStringLiteral("replace") << QByteArray("<p>Ships in 2 days</p>") << true;
}

// A save of the page "Texts" killed at any point leaves the text as it was, or none where there
// was none, and never a part of the new one under its name.
void TestFaultsAdFile::saveTextKilledMidway()
{
    QFETCH(QString, point);
    QFETCH(QByteArray, old);
    QFETCH(bool, leftOver);
    const QString file = path(QStringLiteral("shipping.htm"));
    if (!old.isEmpty())
        writeFile(file, old);
    // More than one write's worth, in UTF-8.
    const QByteArray next = QByteArray("<p>\xE2\x82\xAC ").repeated(500000);

    QProcess writer;
    writer.setProcessChannelMode(QProcess::ForwardedChannels);
    writer.start(QStringLiteral(BIDLOOM_FAULT_SAVE_TEXT),
                 {dir_->path(), QStringLiteral("shipping"), point});
    QVERIFY(writer.waitForStarted());
    writer.write(next);
    writer.closeWriteChannel();
    QVERIFY(writer.waitForFinished(60000));
    QCOMPARE(writer.exitStatus(), QProcess::CrashExit);

    QStringList others = QDir(dir_->path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    if (old.isEmpty())
        QVERIFY(!QFile::exists(file));
    else
        QCOMPARE(readFile(file), old);
    others.removeOne(QStringLiteral("shipping.htm"));
    // Killed before the rename, the complete new text stays beside the old one under its
    // temporary name, which no ad reads as a text: nothing is lost either way.
    QCOMPARE(others.size(), leftOver ? 1 : 0);
    if (leftOver) {
        QVERIFY(others[0].startsWith(QStringLiteral(".bidloom-")));
        QCOMPARE(readFile(path(others[0])), next);
    }
}

QTEST_MAIN(TestFaultsAdFile)
#include "tst_faults_adfile.moc"
