#include "platform/Ansi.h"

#include <QTest>

using namespace platform;

class TestAnsi : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyByteRoundTrips();
    void encode_data();
    void encode();
    void decodeTextFoldsOnlyOwnReferences_data();
    void decodeTextFoldsOnlyOwnReferences();
};

void TestAnsi::everyByteRoundTrips()
{
    std::string all;
    for (int b = 0; b < 256; ++b)
        all += char(b);
    QCOMPARE(ansi::decode(all).size(), 256);
    QCOMPARE(ansi::encode(ansi::decode(all)), all);
    QCOMPARE(ansi::encode(ansi::decodeText(all)), all);
    QCOMPARE(ansi::decode("\x80\x81\x9f\xe9"), QStringLiteral("\u20ac\u0081\u0178\u00e9"));
}

void TestAnsi::encode_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("ascii") << QStringLiteral("Lamp <b>&</b>") << QByteArray("Lamp <b>&</b>");
    QTest::newRow("latin-1") << QStringLiteral("caf\u00e9 \u00a0") << QByteArray("caf\xe9 \xa0");
    QTest::newRow("euro and quotes")
        << QStringLiteral("\u20ac \u201cx\u201d") << QByteArray("\x80 \x93x\x94");
    QTest::newRow("omega") << QStringLiteral("\u03a9") << QByteArray("&#937;");
    QTest::newRow("outside the BMP") << QStringLiteral("a\U0001F600b") << QByteArray("a&#128512;b");
    QTest::newRow("C1 control held by the euro byte")
        << QStringLiteral("\u0080") << QByteArray("&#128;");
    QTest::newRow("lone surrogate") << QString(QChar(0xD800)) << QByteArray("&#65533;");
}

void TestAnsi::encode()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(QByteArray::fromStdString(ansi::encode(text)), bytes);
}

void TestAnsi::decodeTextFoldsOnlyOwnReferences_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("omega") << QByteArray("x&#937;y") << QStringLiteral("x\u03a9y");
    QTest::newRow("outside the BMP") << QByteArray("&#128512;") << QStringLiteral("\U0001F600");
    QTest::newRow("byte order mark") << QByteArray("a&#65279;") << QStringLiteral("a\uFEFF");
    QTest::newRow("byte order mark first") << QByteArray("&#65279;") << QStringLiteral("\uFEFF");
    QTest::newRow("a character the code page holds stays a reference")
        << QByteArray("&#233;") << QStringLiteral("&#233;");
    QTest::newRow("leading zero") << QByteArray("&#0937;") << QStringLiteral("&#0937;");
    QTest::newRow("hex form") << QByteArray("&#x3A9;") << QStringLiteral("&#x3A9;");
    QTest::newRow("no semicolon") << QByteArray("&#937") << QStringLiteral("&#937");
    QTest::newRow("beyond Unicode") << QByteArray("&#1114112;") << QStringLiteral("&#1114112;");
    QTest::newRow("surrogate") << QByteArray("&#55296;") << QStringLiteral("&#55296;");
    QTest::newRow("named entity") << QByteArray("&amp;&#;") << QStringLiteral("&amp;&#;");
}

void TestAnsi::decodeTextFoldsOnlyOwnReferences()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(ansi::decodeText(bytes.toStdString()), text);
    QCOMPARE(QByteArray::fromStdString(ansi::encode(text)), bytes);
}

QTEST_GUILESS_MAIN(TestAnsi)
#include "tst_ansi.moc"
