// The core's entries for a caller that holds the bytes in memory, as the web page does: Load Ad's
// message for each way a load ends, which must be what ReadAdFile tells of a file on disk, and the
// test that a template holds text before it is expanded.
#include "core/Messages.h"
#include "core/ad/AdFile.h"
#include "core/check/TemplateCheck.h"
#include "core/io/AdFileIo.h"
#include "core/template/TemplateBytes.h"
#include "tests/support/TemplateBytes.h"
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
    void nonTemplateByte_data();
    void nonTemplateByte();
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

void TestMemoryEntries::nonTemplateByte_data()
{
    QTest::addColumn<QByteArray>("templ");
    QTest::addColumn<qsizetype>("nulAt");

    QTest::newRow("empty") << QByteArray() << qsizetype(-1);
    for (const TemplateBytesCase& row : templateBytesCases())
        QTest::newRow(row.name) << row.bytes << row.nulAt;
}

void TestMemoryEntries::nonTemplateByte()
{
    QFETCH(QByteArray, templ);
    QFETCH(qsizetype, nulAt);
    const auto at = NonTemplateByte(std::string_view(templ.constData(), std::size_t(templ.size())));
    QCOMPARE(at ? qsizetype(*at) : qsizetype(-1), nulAt);
}

QTEST_GUILESS_MAIN(TestMemoryEntries)
#include "tst_memoryentries.moc"
