// The core's entries for a caller that holds the bytes in memory, as the web page does: Load Ad's
// message for each way a load ends, which must be what ReadAdFile tells of a file on disk, and the
// test that a template holds text before it is expanded.
#include "core/Messages.h"
#include "core/ad/AdFile.h"
#include "core/check/TemplateCheck.h"
#include "core/io/AdFileIo.h"
#include "tests/support/TestFiles.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <optional>
#include <string>

Q_DECLARE_METATYPE(std::string)

class TestMemoryEntries : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void loadMessageAsFromDisk_data();
    void loadMessageAsFromDisk();
    void holdsText_data();
    void holdsText();
};

void TestMemoryEntries::loadMessageAsFromDisk_data()
{
    QTest::addColumn<QByteArray>("bytes"); // none: no file
    QTest::addColumn<int>("status");
    QTest::addColumn<std::string>("text");
    QTest::addColumn<QString>("caption");

    QTest::newRow("an ad file") << QByteArray("G\0\0", 3) << int(AdFileLoad::Loaded)
                                << std::string() << QString();
    QTest::newRow("a legacy line at the limit")
        << QByteArray(int(kLegacyPieceLimit) + 1, 'x') << int(AdFileLoad::Corrupted)
        << std::string(messages::kAdFileCorrupted.text) << QStringLiteral("Oops!");
    QTest::newRow("over the size limit")
        << QByteArray(int(kAdFileSizeLimit) + 1, 'G') << int(AdFileLoad::TooLarge)
        << std::string("\"ad.bdl\" is too large for an ad file") << QStringLiteral("Error!");
    QTest::newRow("no file") << QByteArray() << int(AdFileLoad::Unreadable)
                             << std::string("Unable to open \"ad.bdl\"")
                             << QStringLiteral("Error!");
}

void TestMemoryEntries::loadMessageAsFromDisk()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, status);
    QFETCH(std::string, text);
    QFETCH(QString, caption);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("ad.bdl"));
    if (!bytes.isNull())
        writeFile(path, bytes);
    AdFields fields;
    const AdFileRead read =
        ReadAdFile(QFile::encodeName(path).toStdString(), "ad.bdl", fields, AdFileKinds::Any);
    QCOMPARE(int(read.status), status);

    const std::optional<Message> told = AdFileLoadMessage(AdFileLoad(status), "ad.bdl");
    QCOMPARE(told, read.message);
    QCOMPARE(told.has_value(), !text.empty());
    if (told) {
        QCOMPARE(told->text, text);
        QCOMPARE(QString::fromLatin1(told->caption.data(), qsizetype(told->caption.size())),
                 caption);
    }
}

void TestMemoryEntries::holdsText_data()
{
    QTest::addColumn<QByteArray>("templ");
    QTest::addColumn<bool>("text");

    QTest::newRow("a template") << QByteArray("<html>{ITEM.TITLE.TEXT}\r\n\t\f\x80\xFF</html>")
                                << true;
    QTest::newRow("empty") << QByteArray() << true;
    QTest::newRow("a NUL") << QByteArray("<html>\0</html>", 14) << false;
    QTest::newRow("a picture") << QByteArray("\x89PNG\r\n\x1A\n") << false;
    QTest::newRow("DEL") << QByteArray("<html>\x7F") << false;
    QTest::newRow("escape") << QByteArray("\x1B[0m") << false;
    QByteArray late(int(kTextScan), 'a');
    QTest::newRow("a NUL past the bytes looked at") << late + QByteArray(1, '\0') << true;
    late[int(kTextScan) - 1] = '\0';
    QTest::newRow("a NUL at the last byte looked at") << late << false;
}

void TestMemoryEntries::holdsText()
{
    QFETCH(QByteArray, templ);
    QFETCH(bool, text);
    QCOMPARE(HoldsText(std::string_view(templ.constData(), std::size_t(templ.size()))), text);
}

QTEST_GUILESS_MAIN(TestMemoryEntries)
#include "tst_memoryentries.moc"
