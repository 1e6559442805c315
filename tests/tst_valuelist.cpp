#include "core/template/Summary.h"
#include "core/template/ValueList.h"

#include <QTest>

class TestValueList : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void colorToHex_data();
    void colorToHex();
    void colorFromHex_data();
    void colorFromHex();
    void description_data();
    void description();
    void cellLineBreaks_data();
    void cellLineBreaks();
    void initialFields();
    void eachFieldFeedsItsKey();
    void madeSummary_data();
    void madeSummary();
    void summaryBlock_data();
    void summaryBlock();
};

void TestValueList::colorToHex_data()
{
    QTest::addColumn<quint32>("color");
    QTest::addColumn<QByteArray>("hex");
    QTest::newRow("mixed") << quint32(0x123456) << QByteArray("563412");
    QTest::newRow("red") << quint32(0x0000FF) << QByteArray("FF0000");
    QTest::newRow("blue") << quint32(0xFF0000) << QByteArray("0000FF");
    QTest::newRow("black") << quint32(0) << QByteArray("000000");
    QTest::newRow("white") << quint32(0xFFFFFF) << QByteArray("FFFFFF");
    QTest::newRow("all bits set") << quint32(0xFFFFFFFF) << QByteArray("FFFFFF");
    QTest::newRow("system colour reference") << quint32(0x80000005) << QByteArray("050000");
}

void TestValueList::colorToHex()
{
    QFETCH(quint32, color);
    QFETCH(QByteArray, hex);
    QCOMPARE(QByteArray::fromStdString(ColorToHex(color)), hex);
}

void TestValueList::colorFromHex_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<quint32>("stored");
    QTest::newRow("mixed") << QByteArray("563412") << true << quint32(0x123456);
    QTest::newRow("red") << QByteArray("FF0000") << true << quint32(0x0000FF);
    QTest::newRow("blue, lower case") << QByteArray("0000ff") << true << quint32(0xFF0000);
    QTest::newRow("mixed case") << QByteArray("aBcDeF") << true << quint32(0xEFCDAB);
    for (const char* text : {"", "12345", "1234567", "0x1234", "+12345", " 12345", "12345 ",
                             "-12345", "#12345", "12 345", "G00000", "00000g", "0000:0", "0000@0"})
        QTest::addRow("refused \"%s\"", text) << QByteArray(text) << false << quint32(0);
    QTest::newRow("refused NUL inside") << QByteArray("00\0"
                                                      "000",
                                                      6)
                                        << false << quint32(0);
}

void TestValueList::colorFromHex()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, valid);
    QFETCH(quint32, stored);
    const std::optional<Color> color = Color::fromHex(text.toStdString());
    QCOMPARE(color.has_value(), valid);
    if (!valid)
        return;
    QCOMPARE(color->stored(), stored);
    QCOMPARE(QByteArray::fromStdString(color->hex()), text.toUpper());
    QCOMPARE(Color::fromRgb(color->red(), color->green(), color->blue()), *color);
}

void TestValueList::description_data()
{
    QTest::addColumn<QByteArray>("memo");
    QTest::addColumn<QByteArray>("html");
    QTest::newRow("empty") << QByteArray() << QByteArray();
    QTest::newRow("two lines") << QByteArray("a\r\nb") << QByteArray("a<br>\nb");
    // Each a line break of its own, as the memo shows it.
    QTest::newRow("lone CR") << QByteArray("a\rb") << QByteArray("a<br>\nb");
    QTest::newRow("lone LF") << QByteArray("a\nb") << QByteArray("a<br>\nb");
    QTest::newRow("LF CR is two") << QByteArray("a\n\rb") << QByteArray("a<br>\n<br>\nb");
    QTest::newRow("at both ends, mixed")
        << QByteArray("\rx\r\n\ny\n") << QByteArray("<br>\nx<br>\n<br>\ny<br>\n");
    QTest::newRow("HTML passes") << QByteArray("<b>x</b> & \"y\"")
                                 << QByteArray("<b>x</b> & \"y\"");
    const QByteArray longLine(60000, 'x');
    QTest::newRow("longer than the old 49999 limit")
        << (longLine + "\r\n" + longLine) << (longLine + "<br>\n" + longLine);
}

void TestValueList::description()
{
    QFETCH(QByteArray, memo);
    QFETCH(QByteArray, html);
    QCOMPARE(QByteArray::fromStdString(DescriptionToHtml(memo.toStdString())), html);
    // The window's memo holds an ad file's description with its line breaks as CR LF; the
    // command line and the page take the file's bytes as they are: the ads are the same.
    QCOMPARE(QByteArray::fromStdString(DescriptionToHtml(MemoLineBreaks(memo.toStdString()))),
             html);
}

void TestValueList::cellLineBreaks_data()
{
    QTest::addColumn<QByteArray>("cell");
    QTest::addColumn<QByteArray>("memo");
    QTest::newRow("no line break") << QByteArray("Lamp") << QByteArray("Lamp");
    QTest::newRow("LF") << QByteArray("a\nb") << QByteArray("a\r\nb");
    QTest::newRow("CR LF stays one") << QByteArray("a\r\nb") << QByteArray("a\r\nb");
    QTest::newRow("lone CR") << QByteArray("a\rb") << QByteArray("a\r\nb");
    QTest::newRow("LF CR is two") << QByteArray("a\n\rb") << QByteArray("a\r\n\r\nb");
    QTest::newRow("at both ends") << QByteArray("\nx\r") << QByteArray("\r\nx\r\n");
    QTest::newRow("empty lines") << QByteArray("\n\n") << QByteArray("\r\n\r\n");
}

void TestValueList::cellLineBreaks()
{
    QFETCH(QByteArray, cell);
    QFETCH(QByteArray, memo);
    std::string converted = "left over from the last cell";
    MemoLineBreaks(cell.toStdString(), converted);
    QCOMPARE(QByteArray::fromStdString(converted), memo);
    // And on to the ad: each line break one "<br>" and LF, as the memo's.
    std::string html = "left over";
    DescriptionToHtml(converted, html);
    QCOMPARE(QByteArray::fromStdString(html), QByteArray(memo).replace("\r\n", "<br>\n"));
}

void TestValueList::initialFields()
{
    const ValueList values = MakeValueList(AdFields());
    const std::map<std::string_view, std::string_view> expected = {
        {"ITEM.TITLE.SIZE", "5"},
        {"ITEM.SUBTITLE.SIZE", "4"},
        {"ITEM.DESCRIPTION.SIZE", "3"},
        {"HOMEPAGE.SIZE", "3"},
        {"AUCTIONID.SIZE", "3"},
        {"NAME.FONT.SIZE", "3"},
        {"EMAIL.FONT.SIZE", "3"},
        {"ADFONT.TEXT", "Arial"},
        {"ITEM.TITLE.COLOR", "000000"},
        {"ITEM.SUBTITLE.COLOR", "000000"},
        {"ITEM.DESCRIPTION.COLOR", "000000"},
        {"HOMEPAGE.COLOR", "000000"},
        {"AUCTIONID.COLOR", "000000"},
        {"NAME.FONT.COLOR", "000000"},
        {"EMAIL.FONT.COLOR", "000000"},
        {"BACKGROUND.COLOR", "FFFFFF"},
    };
    for (std::size_t i = 0; i < kTemplateKeyCount; ++i) {
        const auto it = expected.find(kTemplateKeys[i].name);
        const std::string_view want = it == expected.end() ? std::string_view() : it->second;
        QVERIFY2(values[i] == want, kTemplateKeys[i].name.data());
    }
}

void TestValueList::eachFieldFeedsItsKey()
{
    // Give every field a value of its own and check which key receives it, so that a key fed by
    // the wrong field shows.
    AdFields fields;
    for (std::size_t i = 0; i < kTextFieldCount; ++i)
        fields.texts[i] = "text" + std::to_string(i);
    for (std::size_t i = 0; i < kColorFieldCount; ++i)
        fields.colors[i] = Color::fromRgb(0, 0, int(i + 1));
    const ValueList values = MakeValueList(fields);

    const std::map<std::string_view, std::string> expected = {
        {"ITEM.TITLE.TEXT", "text0"},
        {"ITEM.TITLE.COLOR", "000001"},
        {"ITEM.TITLE.SIZE", "text3"},
        {"ITEM.SUBTITLE.TEXT", "text1"},
        {"ITEM.SUBTITLE.COLOR", "000002"},
        {"ITEM.SUBTITLE.SIZE", "text4"},
        {"ITEM.DESCRIPTION.TEXT", "text2"},
        {"ITEM.DESCRIPTION.COLOR", "000003"},
        {"ITEM.DESCRIPTION.SIZE", "text5"},
        {"HOMEPAGE.TEXT", "text8"},
        {"HOMEPAGE.COLOR", "000004"},
        {"HOMEPAGE.SIZE", "text12"},
        {"AUCTIONID.TEXT", "text9"},
        {"AUCTIONID.COLOR", "000005"},
        {"AUCTIONID.SIZE", "text13"},
        {"IMAGE1.TEXT", "text16"},
        {"IMAGE2.TEXT", "text17"},
        {"AUCTIONLINK.TEXT", "text18"},
        {"BACKGROUNDIMAGE.TEXT", "text19"},
        {"NAME.TEXT", "text6"},
        {"EMAIL.TEXT", "text7"},
        {"ADFONT.TEXT", "text15"},
        {"NAME.FONT.COLOR", "000006"},
        {"NAME.FONT.SIZE", "text10"},
        {"EMAIL.FONT.COLOR", "000007"},
        {"EMAIL.FONT.SIZE", "text11"},
        {"BACKGROUND.COLOR", "000008"},
        {"ITEM.SUMMARY.TEXT", "text20"},
        {"ITEM.SUMMARY.BLOCK",
         std::string(kSummaryBlockStart) + "text20" + std::string(kSummaryBlockEnd)},
    };
    QCOMPARE(expected.size(), kTemplateKeyCount);
    for (std::size_t i = 0; i < kTemplateKeyCount; ++i)
        QVERIFY2(values[i] == expected.at(kTemplateKeys[i].name), kTemplateKeys[i].name.data());
}

void TestValueList::madeSummary_data()
{
    QTest::addColumn<QByteArray>("description");
    QTest::addColumn<QByteArray>("summary");

    const QByteArray words = QByteArray("word ").repeated(100);
    QTest::newRow("empty") << QByteArray() << QByteArray();
    QTest::newRow("one line") << QByteArray("A brass lamp") << QByteArray("A brass lamp");
    QTest::newRow("lines apart by <br>")
        << QByteArray("One\r\nTwo\rThree\nFour") << QByteArray("One<br>Two<br>Three<br>Four");
    QTest::newRow("the description's <br> and line feed are one break")
        << QByteArray("One<br>\nTwo") << QByteArray("One<br>Two");
    QTest::newRow("blanks run together, empty lines dropped")
        << QByteArray("  One \t two \r\n\r\n \r\n  Three  ") << QByteArray("One two<br>Three");
    QTest::newRow("tags dropped, a line's tags break it")
        << QByteArray("<p><b>Bold</b> <font color=\"red\">text</font></p><ul><li>a</li>"
                      "<LI>b</ul><table><tr><td>c</td><td>d</td></tr></table>")
        << QByteArray("Bold text<br>a<br>b<br>c d");
    QTest::newRow("a comment dropped whole") << QByteArray("A<!-- x > y -->B") << QByteArray("AB");
    QTest::newRow("a tag never closed dropped to the end")
        << QByteArray("Text <img src=\"x\"") << QByteArray("Text");
    QTest::newRow("a lone < and & are text")
        << QByteArray("5 < 6 & 7 > 2") << QByteArray("5 < 6 & 7 > 2");
    QTest::newRow("entities as their Windows-1252 characters, &nbsp; kept")
        << QByteArray("Caf&eacute; &amp; bar&nbsp;&#8364;5 &#xE9;&#233; &lt;b&gt; &#937; "
                      "&bogus; AT&T&shy;")
        << QByteArray("Caf\xe9 & bar&nbsp;\x80"
                      "5 \xe9\xe9 < b> AT& T");
    QTest::newRow("control bytes are blanks") << QByteArray("a\x07\x7f"
                                                            "b")
                                              << QByteArray("a b");
    QTest::newRow("Windows-1252 characters count one each")
        << QByteArray(800, '\xe9') << QByteArray(800, '\xe9');
    QTest::newRow("a first word past the limit cut within it")
        << QByteArray(801, '\xe9') << QByteArray(799, '\xe9') + '\x85';
    QTest::newRow("lines whole up to exactly 800")
        << QByteArray(500, 'a') + "\r\n" + QByteArray(296, 'b')
        << QByteArray(500, 'a') + "<br>" + QByteArray(296, 'b');
    QTest::newRow("the line that does not fit cut after a word")
        << QByteArray(500, 'a') + "\r\n" + words + "\r\nlast"
        << QByteArray(500, 'a') + "<br>" + QByteArray("word ").repeated(58) + "word\x85";
    QTest::newRow("a later line of one word too long left out")
        << QByteArray(500, 'a') + "\r\n" + QByteArray(400, 'b') << QByteArray(500, 'a');
    QTest::newRow("&nbsp; never cut")
        << QByteArray(795, 'a') + "&nbsp;&nbsp;" << QByteArray(795, 'a') + '\x85';
    QTest::newRow("markup alone makes none") << QByteArray("<p><br></p>\r\n&shy;") << QByteArray();
    QTest::newRow("a long description read only as far as it needs")
        << QByteArray("Short.\r\n") + QByteArray(2'000'000, 'x') << QByteArray("Short.");
}

void TestValueList::madeSummary()
{
    QFETCH(QByteArray, description);
    QFETCH(QByteArray, summary);
    const std::string made = MadeSummary(description.toStdString());
    QCOMPARE(QByteArray::fromStdString(made), summary);
    QVERIFY(made.size() <= kSummaryLimit);
}

void TestValueList::summaryBlock_data()
{
    QTest::addColumn<QByteArray>("summary");
    QTest::addColumn<QByteArray>("description");
    QTest::addColumn<QByteArray>("block");

    const QByteArray start(kSummaryBlockStart.data(), qsizetype(kSummaryBlockStart.size()));
    const QByteArray end(kSummaryBlockEnd.data(), qsizetype(kSummaryBlockEnd.size()));
    QTest::newRow("the seller's own, as written")
        << QByteArray("Mine\r\n<ul><li>a</li></ul>") << QByteArray("The description")
        << start + "Mine<br>\n<ul><li>a</li></ul>" + end;
    QTest::newRow("made of the description")
        << QByteArray() << QByteArray("<b>Lamp</b>\r\nBrass") << start + "Lamp<br>Brass" + end;
    QTest::newRow("none of nothing") << QByteArray() << QByteArray() << QByteArray();
    QTest::newRow("none of markup alone") << QByteArray() << QByteArray("<hr>") << QByteArray();
}

void TestValueList::summaryBlock()
{
    QFETCH(QByteArray, summary);
    QFETCH(QByteArray, description);
    QFETCH(QByteArray, block);
    AdFields fields;
    fields[TextField::EdSummary] = summary.toStdString();
    fields[TextField::EdDescription] = description.toStdString();
    const ValueList values = MakeValueList(fields);
    QCOMPARE(QByteArray::fromStdString(values[*FindTemplateKey("ITEM.SUMMARY.BLOCK")]), block);
    QCOMPARE(QByteArray::fromStdString(values[*FindTemplateKey("ITEM.SUMMARY.TEXT")]),
             QByteArray::fromStdString(DescriptionToHtml(summary.toStdString())));
}

QTEST_GUILESS_MAIN(TestValueList)
#include "tst_valuelist.moc"
