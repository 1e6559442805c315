#include "core/ad/AdFields.h"
#include "core/ad/AdFile.h"
#include "tests/support/TestAds.h"

#include <QTest>

#include <initializer_list>
#include <vector>

Q_DECLARE_METATYPE(AdFields)

using TF = TextField;
using CF = ColorField;

namespace {

// An ad file from its pieces: the marker, then each piece with its NUL.
QByteArray adFile(std::initializer_list<QByteArray> pieces)
{
    QByteArray bytes("G");
    for (const QByteArray& piece : pieces)
        bytes += piece + '\0';
    return bytes;
}

// A complete ad file whose colour field is the given text and all else is empty.
QByteArray adFileWithColors(const QByteArray& colorField)
{
    QByteArray bytes("G");
    bytes += QByteArray(18, '\0');
    bytes += colorField + '\0';
    bytes += '\0';
    return bytes;
}

// Legacy lines, each ended by CR LF.
QByteArray legacyFile(std::initializer_list<QByteArray> lines)
{
    QByteArray bytes;
    for (const QByteArray& line : lines)
        bytes += line + "\r\n";
    return bytes;
}

std::string_view view(const QByteArray& bytes)
{
    return std::string_view(bytes.constData(), std::size_t(bytes.size()));
}

} // namespace

class TestAdFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void writeField_data();
    void writeField();
    void encode_data();
    void encode();
    void roundTrip_data();
    void roundTrip();
    void load_data();
    void load();
    void colorField_data();
    void colorField();
    void clearForNewAd();
};

void TestAdFile::writeField_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("empty") << QByteArray() << QByteArray("\0", 1);
    QTest::newRow("text") << QByteArray("a\r\nb") << QByteArray("a\r\nb\0", 5);
    QTest::newRow("stops at a NUL") << QByteArray("ab\0cd", 5) << QByteArray("ab\0", 3);
}

void TestAdFile::writeField()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, expected);

    std::string out = "x";
    WriteField(out, view(text));
    QCOMPARE(QByteArray::fromStdString(out), "x" + expected);
}

void TestAdFile::encode_data()
{
    QTest::addColumn<AdFields>("fields");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("the initial ad, 51 bytes")
        << AdFields()
        << QByteArray::fromHex("47 00 00 00 00 00 00 00 00 35 00 34 00 00 33 00"
                               "33 00 00 33 00 00 33 00 33 00 30 20 30 20 30 20"
                               "30 20 30 20 30 20 30 20 31 36 37 37 37 32 31 35"
                               "20 00 00");

    QTest::newRow("three-line description")
        << with(AdFields(), {{TF::EdDescription, "one\r\ntwo\r\nthree"}})
        << adFile({"",
                   "",
                   "",
                   "",
                   "",
                   "",
                   "",
                   "",
                   "5",
                   "4",
                   "one\r\ntwo\r\nthree",
                   "3",
                   "3",
                   "",
                   "3",
                   "",
                   "3",
                   "3",
                   "0 0 0 0 0 0 0 16777215 ",
                   ""});

    QTest::newRow("typed and empty sizes")
        << with(AdFields(), {{TF::cbTitleSize, "9"}, {TF::cbEmailFontSize, ""}})
        << adFile({"",
                   "",
                   "",
                   "",
                   "",
                   "",
                   "",
                   "",
                   "9",
                   "4",
                   "",
                   "3",
                   "3",
                   "",
                   "3",
                   "",
                   "3",
                   "",
                   "0 0 0 0 0 0 0 16777215 ",
                   ""});

    AdFields distinct = distinctAd();
    distinct[CF::TitleColor] = 0xFF000000;
    distinct[CF::BckGndColor] = 0xFFFFFFFF;
    distinct[CF::EmailColor] = 0x7FFFFFFF;
    QTest::newRow("every field in its place, colours as signed numbers, no ad font")
        << distinct
        << adFile({"<EdItemTitle \xe9\x80>",
                   "<EdItemSubTitle \xe9\x80>",
                   "<EdImage1 \xe9\x80>",
                   "<EdImage2 \xe9\x80>",
                   "<EDEmail \xe9\x80>",
                   "<EdAuctionLink \xe9\x80>",
                   "<EdHomePage \xe9\x80>",
                   "<EdBckgndImage \xe9\x80>",
                   "<cbTitleSize \xe9\x80>",
                   "<cbSubTitleSize \xe9\x80>",
                   "line one\r\nline two\r\n\r\nline \x80 four",
                   "<cbDescriptionSize \xe9\x80>",
                   "<cbHomePageFontSize \xe9\x80>",
                   "<EdAuctionID \xe9\x80>",
                   "<cbAuctionIDFontSize \xe9\x80>",
                   "<EDName \xe9\x80>",
                   "<cbNameFontSize \xe9\x80>",
                   "<cbEmailFontSize \xe9\x80>",
                   "-16777216 132102 198153 264204 330255 396306 2147483647 -1 ",
                   "<edTemplate \xe9\x80>",
                   "<EdSummary \xe9\x80>"});

    // An ad without a summary is saved byte for byte as before it had one (above).
    QTest::newRow("a summary after the 20 fields")
        << with(AdFields(), {{TF::EdSummary, "Brass lamp<br>\r\nworks \x80"}})
        << QByteArray::fromHex("47 00 00 00 00 00 00 00 00 35 00 34 00 00 33 00"
                               "33 00 00 33 00 00 33 00 33 00 30 20 30 20 30 20"
                               "30 20 30 20 30 20 30 20 31 36 37 37 37 32 31 35"
                               "20 00 00") +
               QByteArray("Brass lamp<br>\r\nworks \x80", 23) + QByteArray(1, '\0');
}

void TestAdFile::encode()
{
    QFETCH(AdFields, fields);
    QFETCH(QByteArray, expected);

    QCOMPARE(QByteArray::fromStdString(EncodeAdFile(fields)), expected);
}

void TestAdFile::roundTrip_data()
{
    QTest::addColumn<AdFields>("fields");

    QTest::newRow("every field distinct") << distinctAd();
    AdFields empty;
    empty.texts.fill("");
    empty.colors.fill(0);
    QTest::newRow("every field empty or zero") << empty;
    AdFields extremes;
    extremes.colors = {0x80000000, 0xFFFFFFFF, 0x7FFFFFFF, 1, 0xFF, 0xFF00, 0xFF0000, 0};
    extremes[TF::EdDescription] = std::string(120000, 'd') + "\r\n" + std::string(70000, 'e');
    extremes[TF::edTemplate] = std::string(60000, 't');
    QTest::newRow("extreme colours and pieces far longer than 50000") << extremes;
}

void TestAdFile::roundTrip()
{
    QFETCH(AdFields, fields);

    fields[TF::cbAdFont] = "Courier";
    const std::string bytes = EncodeAdFile(fields);
    AdFields loaded;
    QCOMPARE(ApplyAdFile(bytes, loaded), AdFileLoad::Loaded);
    QCOMPARE(loaded[TF::cbAdFont], "Arial");
    loaded[TF::cbAdFont] = "Courier";
    compareFields(loaded, fields);
}

void TestAdFile::load_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<AdFields>("before");
    QTest::addColumn<AdFields>("expected");
    QTest::addColumn<AdFileLoad>("result");

    const AdFields ad = distinctAd();
    const auto loaded = AdFileLoad::Loaded;

    QTest::newRow("empty file") << QByteArray() << ad << ad << loaded;
    QTest::newRow("the marker alone") << QByteArray("G") << ad << ad << loaded;

    const QByteArray twelve =
        adFile({"t", "s", "i1", "i2", "e", "al", "hp", "bi", "9", "8", "d\r\nd", "7"});
    const AdFields firstTwelve = with(ad, {{TF::EdItemTitle, "t"},
                                           {TF::EdItemSubTitle, "s"},
                                           {TF::EdImage1, "i1"},
                                           {TF::EdImage2, "i2"},
                                           {TF::EDEmail, "e"},
                                           {TF::EdAuctionLink, "al"},
                                           {TF::EdHomePage, "hp"},
                                           {TF::EdBckgndImage, "bi"},
                                           {TF::cbTitleSize, "9"},
                                           {TF::cbSubTitleSize, "8"},
                                           {TF::EdDescription, "d\r\nd"},
                                           {TF::cbDescriptionSize, "7"}});
    QTest::newRow("cut after the 12th NUL") << twelve << ad << firstTwelve << loaded;
    QTest::newRow("cut inside the 13th piece") << twelve + "hp size" << ad << firstTwelve << loaded;

    const QByteArray full = adFile({"",
                                    "",
                                    "",
                                    "",
                                    "",
                                    "",
                                    "",
                                    "",
                                    "",
                                    "",
                                    "",
                                    "",
                                    "",
                                    "",
                                    "",
                                    "",
                                    "",
                                    "",
                                    "1 2 3 4 5 6 7 8 ",
                                    "x.tem"});
    AdFields fullAd = with(AdFields(), {{TF::cbTitleSize, ""},
                                        {TF::cbSubTitleSize, ""},
                                        {TF::cbDescriptionSize, ""},
                                        {TF::cbHomePageFontSize, ""},
                                        {TF::cbAuctionIDFontSize, ""},
                                        {TF::cbNameFontSize, ""},
                                        {TF::cbEmailFontSize, ""},
                                        {TF::edTemplate, "x.tem"}});
    fullAd.colors = {1, 2, 3, 4, 5, 6, 7, 8};
    QTest::newRow("all 20 pieces") << full << AdFields() << fullAd << loaded;
    AdFields noTemplate = fullAd;
    noTemplate[TF::edTemplate] = "";
    QTest::newRow("last piece without its NUL")
        << full.chopped(1) << AdFields() << noTemplate << loaded;
    // The 21st piece is the summary; a file of 20 is one of an ad without one.
    QTest::newRow("pieces after the 21st are dropped")
        << full + adFile({"a", "b", "1 1 1 1 1 1 1 1 "}).mid(1) << AdFields()
        << with(fullAd, {{TF::EdSummary, "a"}}) << loaded;
    QTest::newRow("the summary as the 21st piece, its line breaks as they stand")
        << full + adFile({"one<br>\r\ntwo\nthree"}).mid(1)
        << with(AdFields(), {{TF::EdSummary, "old"}})
        << with(fullAd, {{TF::EdSummary, "one<br>\r\ntwo\nthree"}}) << loaded;
    QTest::newRow("a file of 20 pieces has no summary")
        << full << with(AdFields(), {{TF::EdSummary, "old"}}) << fullAd << loaded;

    QTest::newRow("CR and LF are text in an ad file")
        << adFile({"a\rb", "c\nd", "", "", "", "", "", "", "", "", "one\r\ntwo\nthree"}) << ad
        << with(ad, {{TF::EdItemTitle, "a\rb"},
                     {TF::EdItemSubTitle, "c\nd"},
                     {TF::EdImage1, ""},
                     {TF::EdImage2, ""},
                     {TF::EDEmail, ""},
                     {TF::EdAuctionLink, ""},
                     {TF::EdHomePage, ""},
                     {TF::EdBckgndImage, ""},
                     {TF::cbTitleSize, ""},
                     {TF::cbSubTitleSize, ""},
                     {TF::EdDescription, "one\r\ntwo\nthree"}})
        << loaded;

    const std::string longText(80000, 'L');
    QTest::newRow("an ad file piece has no length limit")
        << adFile({"", QByteArray::fromStdString(longText), "after"}) << ad
        << with(ad,
                {{TF::EdItemTitle, ""}, {TF::EdItemSubTitle, longText}, {TF::EdImage1, "after"}})
        << loaded;

    const QByteArray lines =
        legacyFile({"dropped", "title", "sub", "img1", "img2", "mail", "auction", "home",
                    "dropped too", "bg", "one", "two", "three"});
    const AdFields legacyAd =
        with(ad, {{TF::EdItemTitle, "title"},
                  {TF::EdItemSubTitle, "sub"},
                  {TF::EdImage1, "img1"},
                  {TF::EdImage2, "img2"},
                  {TF::EDEmail, "mail"},
                  {TF::EdAuctionLink, "auction"},
                  {TF::EdHomePage, "home"},
                  {TF::EdBckgndImage, "bg"},
                  {TF::EdDescription, ad[TF::EdDescription] + "onetwothree"}});
    QTest::newRow("legacy lines") << lines << ad << legacyAd << loaded;
    QTest::newRow("legacy, last line without CR is not applied")
        << lines + "four" << ad << legacyAd << loaded;
    QTest::newRow("legacy, a bare CR ends a line, a bare LF does not")
        << QByteArray("0\rti\ntle\r\n\nsub\r") << ad
        << with(ad, {{TF::EdItemTitle, "title"}, {TF::EdItemSubTitle, "sub"}}) << loaded;
    QTest::newRow("legacy, NUL ends a piece of the ad file mapping")
        << QByteArray("0\r\n1\r\n2\r\n3\r\nfifth\0", 18) << ad
        << with(ad, {{TF::EdItemTitle, "1"},
                     {TF::EdItemSubTitle, "2"},
                     {TF::EdImage1, "3"},
                     {TF::EDEmail, "fifth"}})
        << loaded;
    QTest::newRow("legacy, CR in the same place") << QByteArray("0\r\n1\r\n2\r\n3\r\nfifth\r") << ad
                                                  << with(ad, {{TF::EdItemTitle, "1"},
                                                               {TF::EdItemSubTitle, "2"},
                                                               {TF::EdImage1, "3"},
                                                               {TF::EdImage2, "fifth"}})
                                                  << loaded;
    QTest::newRow("legacy file that starts with G is an ad file")
        << QByteArray("Good lamp\r\nold\r\n\0sub\0", 21) << ad
        << with(ad, {{TF::EdItemTitle, "ood lamp\r\nold\r\n"}, {TF::EdItemSubTitle, "sub"}})
        << loaded;

    QTest::newRow("legacy, 50000 letters")
        << QByteArray(50000, 'x') << ad << ad << AdFileLoad::Corrupted;
    QTest::newRow("legacy, a line of 49999 letters is whole")
        << legacyFile({QByteArray(49999, 'x'), "title"}) << ad
        << with(ad, {{TF::EdItemTitle, "title"}}) << loaded;
    QTest::newRow("legacy, lines before a long line stay applied")
        << legacyFile({"0", "title"}) + QByteArray(50000, 'x') + "\r\nsub\r\n"
        << ad << with(ad, {{TF::EdItemTitle, "title"}}) << AdFileLoad::Corrupted;

    QByteArray longLegacy = legacyFile({"", "", "", "", "", "", "", "", "", ""});
    std::string description = ad[TF::EdDescription];
    for (int i = 0; longLegacy.size() <= 60000; ++i) {
        const QByteArray line = QByteArray::number(i) + QByteArray(40, '-');
        longLegacy += line + "\r\n";
        description += line.toStdString();
    }
    QTest::newRow("legacy, every line of a file longer than 50000 bytes")
        << longLegacy << ad
        << with(ad, {{TF::EdItemTitle, ""},
                     {TF::EdItemSubTitle, ""},
                     {TF::EdImage1, ""},
                     {TF::EdImage2, ""},
                     {TF::EDEmail, ""},
                     {TF::EdAuctionLink, ""},
                     {TF::EdHomePage, ""},
                     {TF::EdBckgndImage, ""},
                     {TF::EdDescription, description}})
        << loaded;
}

void TestAdFile::load()
{
    QFETCH(QByteArray, bytes);
    QFETCH(AdFields, before);
    QFETCH(AdFields, expected);
    QFETCH(AdFileLoad, result);

    AdFields fields = before;
    QCOMPARE(ApplyAdFile(view(bytes), fields), result);
    compareFields(fields, expected);
}

void TestAdFile::colorField_data()
{
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<std::vector<Color>>("expected");

    // Before loading, colour k holds 100 + k, so a colour left alone shows.
    QTest::newRow("as Save Ad writes it") << QByteArray("0 0 0 0 0 0 0 16777215 ")
                                          << std::vector<Color>{0, 0, 0, 0, 0, 0, 0, 0xFFFFFF};
    QTest::newRow("stored as 32 bits, unchecked")
        << QByteArray("-1 -16777216 4294967295 2147483648 4294967296 16777216 -2147483648 9 ")
        << std::vector<Color>{0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF, 0x80000000,
                              0,          0x1000000,  0x80000000, 9};
    // The digits' value modulo 2^32, then the sign: the same on a system whose long has 32 bits
    // (Windows, the web page) as on one whose long has 64, and past 64 bits too.
    QTest::newRow("beyond 32 and 64 bits, modulo 2^32")
        << QByteArray("99999999999 100000000000000000000 -100000000000000000000 "
                      "18446744073709551617 -4294967297 -18446744073709551616 "
                      "000000000000000000000000004294967298 +9223372036854775808 ")
        << std::vector<Color>{1215752191, 1661992960, 2632974336, 1, 0xFFFFFFFF, 0, 2, 0};
    QTest::newRow("atol: white space, sign, trailing junk")
        << QByteArray("\t+12 -0 7x 0009 \r5 1e3 0x1F 8 ")
        << std::vector<Color>{12, 0, 7, 9, 5, 1, 0, 8};
    QTest::newRow("only blanks separate numbers")
        << QByteArray("1\t2 3 4 5 6 7 8 9 ") << std::vector<Color>{1, 3, 4, 5, 6, 7, 8, 9};
    QTest::newRow("more than eight numbers")
        << QByteArray("1 2 3 4 5 6 7 8 9 10 ") << std::vector<Color>{1, 2, 3, 4, 5, 6, 7, 8};
    QTest::newRow("last blank missing")
        << QByteArray("1 2 3 4 5 6 7 8") << std::vector<Color>{1, 2, 3, 4, 5, 6, 7, 8};
    QTest::newRow("fewer than eight numbers")
        << QByteArray("1 2 3 ") << std::vector<Color>{1, 2, 3, 103, 104, 105, 106, 107};
    QTest::newRow("fewer, last blank missing")
        << QByteArray("1 22") << std::vector<Color>{1, 22, 102, 103, 104, 105, 106, 107};
    QTest::newRow("blanks only") << QByteArray("     ")
                                 << std::vector<Color>{100, 101, 102, 103, 104, 105, 106, 107};
    QTest::newRow("empty") << QByteArray()
                           << std::vector<Color>{100, 101, 102, 103, 104, 105, 106, 107};
    QTest::newRow("a gap without a number")
        << QByteArray("1  x 4 ") << std::vector<Color>{1, 101, 102, 4, 104, 105, 106, 107};
}

void TestAdFile::colorField()
{
    QFETCH(QByteArray, field);
    QFETCH(std::vector<Color>, expected);

    AdFields fields;
    for (std::size_t i = 0; i < kColorFieldCount; ++i)
        fields.colors[i] = Color(100 + i);
    QCOMPARE(ApplyAdFile(view(adFileWithColors(field)), fields), AdFileLoad::Loaded);
    QCOMPARE(std::vector<Color>(fields.colors.begin(), fields.colors.end()), expected);
}

void TestAdFile::clearForNewAd()
{
    AdFields fields = distinctAd();
    const AdFields before = fields;
    ClearForNewAd(fields);

    AdFields expected = AdFields();
    expected[TF::edTemplate] = before[TF::edTemplate];
    expected[TF::cbAdFont] = before[TF::cbAdFont];
    expected.colors = before.colors;
    compareFields(fields, expected);
}

QTEST_APPLESS_MAIN(TestAdFile)
#include "tst_adfile.moc"
