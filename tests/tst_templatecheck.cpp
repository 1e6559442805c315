#include "ufuncs/TemplateCheck.h"

#include <QDir>
#include <QFile>
#include <QTest>

namespace {

// A finding as the table writes it: "line:column rule".
QStringList located(const std::vector<Finding>& findings)
{
    QStringList out;
    for (const Finding& finding : findings)
        out += QStringLiteral("%1:%2 %3")
                   .arg(finding.line)
                   .arg(finding.column)
                   .arg(QLatin1StringView(finding.rule.data(), qsizetype(finding.rule.size())));
    return out;
}

QByteArray framed(const QByteArray& body)
{
    return "<html>" + body + "</html>";
}

} // namespace

class TestTemplateCheck : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void templateFindings_data();
    void templateFindings();
    void suggestions_data();
    void suggestions();
    void nestedConditionNamesTheOpenOne();
    void shippedTemplatesAreClean();
    void adFindings_data();
    void adFindings();
};

void TestTemplateCheck::templateFindings_data()
{
    QTest::addColumn<QByteArray>("templ");
    QTest::addColumn<QStringList>("findings");

    const QString frameEnd = QStringLiteral("html-frame");
    QTest::newRow("clean") << framed("<b>{ITEM.TITLE.TEXT}</b>{IF IMAGE1.TEXT}<img src=\"{IMAGE1."
                                     "TEXT}\">{ENDIF}\r\n<i>{ADFONT.TEXT}</i> a}b")
                           << QStringList();
    QTest::newRow("capital tags are dropped just as well")
        << QByteArray("<HTML>x</HTML>") << QStringList();
    QTest::newRow("NUL ends the name as in the engine")
        << framed(QByteArray("{ITEM.TITLE.TEXT\0junk}", 22)) << QStringList();
    QTest::newRow("unknown key") << framed("{PRICE}")
                                 << QStringList{QStringLiteral("1:7 unknown-placeholder")};
    QTest::newRow("unknown condition") << framed("{IF FOO}x{ENDIF}")
                                       << QStringList{QStringLiteral("1:7 unknown-placeholder"),
                                                      QStringLiteral("1:16 unmatched-endif")};
    QTest::newRow("line and column") << framed("\n\nab {x}\r\n  {y}")
                                     << QStringList{QStringLiteral("3:4 unknown-placeholder"),
                                                    QStringLiteral("4:3 unknown-placeholder")};
    QTest::newRow("style sheet") << framed("<style>body {color: red; margin: 0}</style>")
                                 << QStringList{QStringLiteral("1:19 swallowed-block")};
    QTest::newRow("script") << framed("<script>\nif (a) { go(); }\n</script>")
                            << QStringList{QStringLiteral("2:8 swallowed-block")};
    QTest::newRow("unclosed brace") << QByteArray("<html>{ITEM.TITLE.TEXT</html>")
                                    << QStringList{QStringLiteral("1:7 unclosed-brace")};
    QTest::newRow("nested conditions")
        << framed("A{IF IMAGE1.TEXT}B{IF IMAGE2.TEXT}C{ENDIF}D{ENDIF}E")
        << QStringList{QStringLiteral("1:25 nested-condition"),
                       QStringLiteral("1:50 unmatched-endif")};
    QTest::newRow("ENDIF alone") << framed("{ENDIF}")
                                 << QStringList{QStringLiteral("1:7 unmatched-endif")};
    QTest::newRow("condition never closed")
        << framed("{IF ITEM.SUBTITLE.TEXT}x")
        << QStringList{QStringLiteral("1:7 unclosed-condition")};
    QTest::newRow("condition on a colour") << framed("{IF ITEM.TITLE.COLOR}x{ENDIF}")
                                           << QStringList{QStringLiteral("1:7 colour-condition")};
    QTest::newRow("condition on a size is fine")
        << framed("{IF ITEM.TITLE.SIZE}x{ENDIF}") << QStringList();
    QTest::newRow("no frame") << QByteArray("<p>{ITEM.TITLE.TEXT}</p>")
                              << QStringList{QStringLiteral("1:1 html-frame"),
                                             QStringLiteral("1:18 ") + frameEnd};
    QTest::newRow("line break after the closing tag")
        << QByteArray("<html>x</html>\r\n") << QStringList{QStringLiteral("1:10 html-frame")};
    QTest::newRow("empty template")
        << QByteArray()
        << QStringList{QStringLiteral("1:1 html-frame"), QStringLiteral("1:1 html-frame")};
    QTest::newRow("findings in order of place")
        << QByteArray("{IF ITEM.TITLE.TEXT}{x}<html>")
        << QStringList{QStringLiteral("1:1 html-frame"), QStringLiteral("1:1 unclosed-condition"),
                       QStringLiteral("1:21 unknown-placeholder"),
                       QStringLiteral("1:23 html-frame")};
}

void TestTemplateCheck::templateFindings()
{
    QFETCH(QByteArray, templ);
    QFETCH(QStringList, findings);
    QCOMPARE(located(CheckTemplate(templ.toStdString())), findings);
}

void TestTemplateCheck::suggestions_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("suggestion"); // empty: none

    QTest::newRow("lower case") << QByteArray("item.title.text") << QByteArray("ITEM.TITLE.TEXT");
    QTest::newRow("blank before the brace")
        << QByteArray("ITEM.TITLE.TEXT ") << QByteArray("ITEM.TITLE.TEXT");
    QTest::newRow("two blanks after IF")
        << QByteArray("IF  IMAGE1.TEXT") << QByteArray("IF IMAGE1.TEXT");
    QTest::newRow("small if") << QByteArray("if IMAGE1.TEXT") << QByteArray("IF IMAGE1.TEXT");
    QTest::newRow("small endif") << QByteArray("endif") << QByteArray("ENDIF");
    QTest::newRow("typo") << QByteArray("ITEM.TITEL.TEXT") << QByteArray("ITEM.TITLE.TEXT");
    QTest::newRow("doubled brace")
        << QByteArray("{ITEM.TITLE.TEXT") << QByteArray("ITEM.TITLE.TEXT");
    QTest::newRow("far from any key") << QByteArray("PRICE") << QByteArray();
}

void TestTemplateCheck::suggestions()
{
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, suggestion);

    const auto findings = CheckTemplate(framed("{" + name + "}").toStdString());
    QCOMPARE(findings.size(), std::size_t(1));
    QCOMPARE(findings.front().rule, std::string_view("unknown-placeholder"));
    const QByteArray message = QByteArray::fromStdString(findings.front().message);
    if (suggestion.isEmpty())
        QVERIFY2(!message.contains("did you mean"), message.constData());
    else
        QVERIFY2(message.endsWith("did you mean \"{" + suggestion + "}\"?"), message.constData());
}

void TestTemplateCheck::nestedConditionNamesTheOpenOne()
{
    const auto findings =
        CheckTemplate(framed("\n  {IF IMAGE1.TEXT}{IF IMAGE2.TEXT}{ENDIF}").toStdString());
    QCOMPARE(located(findings), QStringList{QStringLiteral("2:19 nested-condition")});
    QVERIFY(QByteArray::fromStdString(findings.front().message)
                .endsWith("{IF IMAGE1.TEXT} of line 2, column 3"));
}

void TestTemplateCheck::shippedTemplatesAreClean()
{
    const QDir dir(QStringLiteral(BIDLOOM_TEMPLATES_DIR));
    const QStringList names = dir.entryList({QStringLiteral("*.tem")}, QDir::Files);
    QVERIFY2(!names.isEmpty(), qPrintable(dir.path()));
    for (const QString& name : names) {
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QStringList findings = located(CheckTemplate(file.readAll().toStdString()));
        QVERIFY2(findings.isEmpty(), qPrintable(name + u' ' + findings.join(u',')));
    }
}

void TestTemplateCheck::adFindings_data()
{
    QTest::addColumn<QByteArray>("ad");
    QTest::addColumn<QStringList>("findings");

    QTest::newRow("clean") << framed("<p style=\"color:#FF0000\">Lamp</p><img "
                                     "src=\"https://img.example/a.jpg\"><a "
                                     "href='https://shop.example/'>shop</a><a "
                                     "href=\"mailto:me@example.com\">mail</a><a href=#top>up</a>")
                           << QStringList();
    QTest::newRow("script, any case") << QByteArray("<html>\n<SCRIPT>x</SCRIPT></html>")
                                      << QStringList{QStringLiteral("2:1 no-script")};
    QTest::newRow("embedded content")
        << framed("<iframe src=\"https://a.example/\"></iframe><form><object><embed>")
        << QStringList{QStringLiteral("1:7 no-iframe"), QStringLiteral("1:49 no-form"),
                       QStringLiteral("1:55 no-object"), QStringLiteral("1:63 no-embed")};
    QTest::newRow("event handler") << framed("<b onMouseOver=\"go()\">x</b>")
                                   << QStringList{QStringLiteral("1:10 no-event-handler")};
    QTest::newRow("a word in the text is no handler")
        << framed("<p>online=ok</p>") << QStringList();
    QTest::newRow("picture over http") << framed("<img src=\"http://img.example/a.jpg\">")
                                       << QStringList{QStringLiteral("1:12 https-only")};
    QTest::newRow("picture without an address")
        << framed("<img src=\"\">") << QStringList{QStringLiteral("1:12 https-only")};
    QTest::newRow("background over http") << framed("<body background=http://img.example/b.gif>")
                                          << QStringList{QStringLiteral("1:13 https-only")};
    QTest::newRow("link over http") << framed("<a href=\"http://shop.example/\">x</a>")
                                    << QStringList{QStringLiteral("1:10 https-only")};
    QTest::newRow("quoted > inside an attribute")
        << framed("<a title=\"a>b\" href=\"http://x.example/\">x</a>")
        << QStringList{QStringLiteral("1:22 https-only")};
    QTest::newRow("longer than the clipboard takes")
        << framed(QByteArray(49998, 'x')) << QStringList{QStringLiteral("1:49999 clipboard-limit")};
    QTest::newRow("longer than a description may be")
        << framed(QByteArray(500000, 'x'))
        << QStringList{QStringLiteral("1:49999 clipboard-limit"),
                       QStringLiteral("1:500001 max-length")};
}

void TestTemplateCheck::adFindings()
{
    QFETCH(QByteArray, ad);
    QFETCH(QStringList, findings);
    QCOMPARE(located(CheckAd(ad.toStdString())), findings);
}

QTEST_GUILESS_MAIN(TestTemplateCheck)
#include "tst_templatecheck.moc"
