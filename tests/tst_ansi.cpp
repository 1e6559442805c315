#include "core/ad/Windows1252.h"
#include "platform/Ansi.h"

#include <QStringDecoder>
#include <QTest>

using namespace platform;

class TestAnsi : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyByteRoundTrips();
    void encode_data();
    void encode();
    void encodeUtf8_data();
    void encodeUtf8();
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

void TestAnsi::encodeUtf8_data()
{
    QTest::addColumn<QByteArray>("utf8");
    QTest::addColumn<bool>("taken"); // then it gives what encode gives for Qt's decoding
    QTest::newRow("empty") << QByteArray() << true;
    QTest::newRow("ascii and NUL") << QByteArray("Lamp <b>\0&</b>", 14) << true;
    QTest::newRow("latin-1") << QByteArray("caf\xC3\xA9 \xC2\xA0\xC3\xBF") << true;
    QTest::newRow("euro, quotes and dash")
        << QByteArray("\xE2\x82\xAC \xE2\x80\x9Cx\xE2\x80\x9D\xE2\x80\x93") << true;
    QTest::newRow("undefined byte's control") << QByteArray("\xC2\x81") << true;
    QTest::newRow("C1 control held by the euro byte") << QByteArray("\xC2\x80") << true;
    QTest::newRow("omega and a check mark") << QByteArray("a\xCE\xA9\xE2\x9C\x93") << true;
    QTest::newRow("outside the BMP") << QByteArray("\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF") << true;
    QTest::newRow("noncharacter") << QByteArray("\xEF\xBF\xBE") << true;
    QTest::newRow("byte order mark inside") << QByteArray("a\xEF\xBB\xBF") << true;
    QTest::newRow("byte order mark first, which Qt drops") << QByteArray("\xEF\xBB\xBF"
                                                                         "a")
                                                           << false;
    QTest::newRow("overlong slash") << QByteArray("\xC0\xAF") << false;
    QTest::newRow("overlong euro") << QByteArray("\xE0\x82\xAC") << false;
    QTest::newRow("overlong four bytes") << QByteArray("\xF0\x82\x82\xAC") << false;
    QTest::newRow("surrogate") << QByteArray("\xED\xA0\x80") << false;
    QTest::newRow("beyond U+10FFFF") << QByteArray("\xF4\x90\x80\x80") << false;
    QTest::newRow("cut short") << QByteArray("ab\xE2\x82") << false;
    QTest::newRow("lone continuation") << QByteArray("\x80") << false;
    QTest::newRow("Windows-1252 byte") << QByteArray("caf\xE9") << false;
}

void TestAnsi::encodeUtf8()
{
    QFETCH(QByteArray, utf8);
    QFETCH(bool, taken);
    std::string out = "stale";
    QCOMPARE(
        windows1252::encodeUtf8(std::string_view(utf8.constData(), std::size_t(utf8.size())), out),
        taken);
    QStringDecoder qt(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = qt(utf8);
    if (taken) {
        QVERIFY(!qt.hasError());
        QCOMPARE(out, ansi::encode(decoded));
    } else {
        // Left to Qt only where Qt finds bad UTF-8 or drops the mark.
        QVERIFY(qt.hasError() || utf8.startsWith("\xEF\xBB\xBF"));
    }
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
