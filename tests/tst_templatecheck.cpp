#include "core/ad/AdFile.h"
#include "core/check/HtmlTokenizer.h"
#include "core/check/PhoneRules.h"
#include "core/check/TemplateCheck.h"
#include "core/template/TemplateExpander.h"
#include "core/template/ValueList.h"
#include "tests/support/ShippedTemplates.h"
#include "tests/support/TestAds.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTest>

#include <functional>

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

QStringList strings(std::initializer_list<const char*> texts)
{
    QStringList out;
    for (const char* text : texts)
        out += QString::fromLatin1(text);
    return out;
}

QByteArray framed(const QByteArray& body)
{
    return "<html>" + body + "</html>";
}

void markupFirst(const std::function<void()>& language, const std::function<void()>& markup)
{
    markup();
    language();
}

// The tokens as a list: "<name attr=value>" for a tag ("(unclosed)" when the input ends in
// it), "svg:" or "math:" before the name of a foreign element, 'text', "text of <name>: '...'"
// for what a raw text element holds, "comment ..." and "odd" where the quoting is odd; "#"
// marks what lies inert in a <template>.
class TokenRecorder : public HtmlTokenHandler
{
public:
    explicit TokenRecorder(std::string_view html) : html_(html) {}

    void tagStart(std::string_view name, std::uint64_t nameHash, bool endTag, std::size_t,
                  Namespace ns, bool inert) override
    {
        const QString prefix = ns == Namespace::Svg      ? QStringLiteral("svg:")
                               : ns == Namespace::MathMl ? QStringLiteral("math:")
                                                         : QString();
        add(inert, QLatin1StringView(endTag ? "</" : "<") + prefix + bytes(name));
        checkHash(name, nameHash);
    }
    void attribute(std::string_view name, std::uint64_t nameHash, std::string_view value,
                   std::size_t, std::size_t) override
    {
        tokens_.back() += u' ' + bytes(name) + u'=' + bytes(value);
        checkHash(name, nameHash);
    }
    void tagEnd(std::size_t, bool closed) override
    {
        tokens_.back() += closed ? QStringLiteral(">") : QStringLiteral(" (unclosed)");
    }
    void text(std::size_t offset, std::size_t length, bool inert) override
    {
        add(inert, u'\'' + bytes(html_.substr(offset, length)) + u'\'');
    }
    void elementText(std::string_view element, std::size_t offset, std::size_t length, bool closed,
                     bool inert) override
    {
        add(inert, QStringLiteral("text of <") + bytes(element) + QStringLiteral(">: '") +
                       bytes(html_.substr(offset, length)) + u'\'' +
                       (closed ? QString() : QStringLiteral(" (unclosed)")));
    }
    void comment(std::size_t offset, std::size_t end, bool closed) override
    {
        add(false, QStringLiteral("comment ") + bytes(html_.substr(offset, end - offset)) +
                       (closed ? QString() : QStringLiteral(" (unclosed)")));
    }
    void oddQuoting(std::size_t) override { add(false, QStringLiteral("odd")); }

    QStringList tokens() const { return tokens_; }

private:
    static QString bytes(std::string_view text)
    {
        return QString::fromLatin1(text.data(), qsizetype(text.size()));
    }
    void add(bool inert, const QString& token)
    {
        tokens_ += (inert ? QStringLiteral("#") : QString()) + token;
    }
    // A hash that is not the name's looks the name up as another: it shows as a token of its own.
    void checkHash(std::string_view name, std::uint64_t nameHash)
    {
        if (nameHash != HtmlNameHash(name))
            tokens_ += QStringLiteral("wrong hash of ") + bytes(name);
    }

    std::string_view html_;
    QStringList tokens_;
};

QByteArray expanded(const QByteArray& templ, const AdFields& ad)
{
    StringSource in(std::string_view(templ.constData(), std::size_t(templ.size())));
    StringSink out;
    ExpandTemplate(MakeValueList(ad), in, out, [] {});
    return QByteArray::fromStdString(out.bytes());
}

// A text that is still being written: each time its reader waits, step more bytes are there.
// What the reader releases is overwritten, as memory given back is gone, so that a reading of
// it shows; the most bytes it held at once past what it released are kept.
class WrittenInSteps final : public HtmlTextInProgress
{
public:
    WrittenInSteps(std::string_view whole, std::size_t step) : text_(whole), step_(step) {}
    std::string_view waitPast(std::size_t read) override
    {
        const std::string_view now =
            std::string_view(text_).substr(0, std::min(text_.size(), read + step_));
        held_ = std::max(held_, now.size() - released_);
        return now;
    }
    void release(std::size_t before) override
    {
        for (; released_ < std::min(before, text_.size()); ++released_)
            text_[released_] = '\0';
    }
    std::size_t held() const { return held_; }

private:
    std::string text_;
    std::size_t step_;
    std::size_t released_ = 0;
    std::size_t held_ = 0;
};

// The tokens of the text read whole, or with a step, read as it is written, step bytes at a time.
QStringList tokensOf(std::string_view text, std::size_t step = 0)
{
    TokenRecorder recorder(text);
    if (step == 0) {
        TokenizeHtml(text, recorder);
    } else {
        WrittenInSteps written(text, step);
        TokenizeHtml(written, recorder);
    }
    return recorder.tokens();
}

// The ad's findings. Checked as it is written, a byte at a time and in larger steps, it must give
// the same: where it does not, a finding of a rule of its own says so.
std::vector<Finding> checked(const QByteArray& ad, std::string_view siteHost = {},
                             std::initializer_list<std::size_t> steps = {1, 3, 4096})
{
    const std::string_view text(ad.constData(), std::size_t(ad.size()));
    std::vector<Finding> findings = CheckAd(text, siteHost);
    for (const std::size_t step : steps) {
        WrittenInSteps written(text, step);
        if (CheckAd(written, siteHost) != findings)
            findings.push_back({1, 1, "checked-while-written",
                                "other findings in steps of " + std::to_string(step)});
    }
    return findings;
}

std::vector<Finding> checkedForSite(const QByteArray& ad)
{
    return checked(ad, "auction.example");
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
    void conditionFindingsNameTheirPlaceholder_data();
    void conditionFindingsNameTheirPlaceholder();
    void shippedTemplatesAreClean();
    void adFindings_data();
    void adFindings();
    void tokens_data();
    void tokens();
    void markupAtEveryPlaceOfABlock();
    void valueBytesAtEveryPlaceOfABlock();
    void references_data();
    void references();
    void walkedPast_data();
    void walkedPast();
    void largeAdIsReadInAWindow_data();
    void largeAdIsReadInAWindow();
    void largeTemplateTellsWhatItPassed();
    void siteRules_data();
    void siteRules();
    void phoneRules_data();
    void phoneRules();
    void titleLength_data();
    void titleLength();
    void shippedTemplatesPassTheSiteRules();
    void shippedTemplatesWithEverySample();
    void warningsAreMarked();
    void manyFindingsOfOneRule();
    void manyFindingsOfBothReadings();
    void badInput_data();
    void badInput();
    void browserReadings_data();
    void browserReadings();
    void messagesNameWhatTheyFound_data();
    void messagesNameWhatTheyFound();
    void marketplaceSitesAreOnSite_data();
    void marketplaceSitesAreOnSite();
    void namedTemplate_data();
    void namedTemplate();
    void everyRuleIsInTheReadme();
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
                                 << strings({"1:7 style-sheet", "1:19 swallowed-block"});
    QTest::newRow("script") << framed("<script>\nif (a) { go(); }\n</script>")
                            << strings({"1:7 no-script", "2:8 swallowed-block"});
    QTest::newRow("active content in the template's own markup")
        << framed("<script>go()</script><img src=\"{IMAGE1.TEXT}\" onerror=go()><iframe>")
        << strings({"1:7 no-script", "1:53 no-event-handler", "1:66 no-iframe",
                    "1:66 unclosed-markup"});
    QTest::newRow("addresses and sizes wait for their values")
        << framed("<img src=\"{IMAGE1.TEXT}\" width=\"{ITEM.TITLE.SIZE}0\"><a "
                  "href=\"http://{HOMEPAGE.TEXT}\">x</a><p style=\"width:{ITEM.TITLE.SIZE}000px\">")
        << QStringList();
    QTest::newRow("markup that needs no values is judged")
        << framed("<img src=\"http://x.example/a.jpg\" width=900>")
        << strings({"1:12 https-only", "1:41 fixed-size"});
    QTest::newRow("a name longer than the engine keeps")
        << framed("{" + QByteArray(int(kFieldNameLimit) + 1, 'x') + "}")
        << strings({"1:7 field-name-too-long", "1:7 unknown-placeholder"});
    QTest::newRow("a name cut at the limit still ends at its NUL")
        << framed("{ITEM.TITLE.TEXT" + QByteArray(1, '\0') + QByteArray(int(kFieldNameLimit), 'x') +
                  "}")
        << strings({"1:7 field-name-too-long"});
    QTest::newRow("an unclosed name longer than the limit")
        << QByteArray("<html>{") + QByteArray(int(kFieldNameLimit) + 1, 'x')
        << strings({"1:7 field-name-too-long", "1:7 unclosed-brace", "1:50002 html-frame"});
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
        << QByteArray("<html>x</html>\r\n") << strings({"1:8 document-tag", "1:10 html-frame"});
    QTest::newRow("empty template")
        << QByteArray()
        << QStringList{QStringLiteral("1:1 html-frame"), QStringLiteral("1:1 html-frame")};
    QTest::newRow("one style sheet's braced blocks are one finding")
        << framed("<style>p {color: red}\ndiv {margin: 0}\nb {x: y}</style><script>if (a) { b(); "
                  "}</script>")
        << strings({"1:7 style-sheet", "1:16 swallowed-block", "3:17 no-script",
                    "3:32 swallowed-block"});
    // A name split by a placeholder, judged as it is where the placeholder is empty.
    QTest::newRow("names split by a placeholder")
        << framed("<scr{ITEM.SUBTITLE.TEXT}ipt>go()</script><img src=\"{IMAGE1.TEXT}\" "
                  "on{ITEM.SUBTITLE.TEXT}error=go()><IFR{x}AME></iframe><b{ITEM.TITLE.TEXT}>")
        << strings({"1:7 no-script", "1:73 no-event-handler", "1:106 no-iframe",
                    "1:110 unknown-placeholder"});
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
    // The two readings in the other order, as threads may finish them, find the same.
    QCOMPARE(CheckTemplate(templ.toStdString(), markupFirst), CheckTemplate(templ.toStdString()));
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
    QTest::newRow("first letter dropped")
        << QByteArray("TEM.TITLE.TEXT") << QByteArray("ITEM.TITLE.TEXT");
    QTest::newRow("two letters too many")
        << QByteArray("ITEM.TITLE.TEXTXY") << QByteArray("ITEM.TITLE.TEXT");
    QTest::newRow("three letters too many") << QByteArray("ITEM.TITLE.TEXTXYZ") << QByteArray();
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

void TestTemplateCheck::conditionFindingsNameTheirPlaceholder_data()
{
    QTest::addColumn<QByteArray>("templ");
    QTest::addColumn<QString>("finding");
    QTest::addColumn<QByteArray>("names");

    QTest::newRow("a key's unclosed")
        << framed("{IF IMAGE1.TEXT}x") << QStringLiteral("1:7 unclosed-condition")
        << QByteArray("{IF IMAGE1.TEXT} is never closed");
    QTest::newRow("a shared text's unclosed")
        << framed("{IF TEXT shipping}x") << QStringLiteral("1:7 unclosed-condition")
        << QByteArray("{IF TEXT shipping} is never closed");
    QTest::newRow("a shared text's, with a key's inside")
        << framed("{IF TEXT returns}{IF IMAGE1.TEXT}{ENDIF}")
        << QStringLiteral("1:24 nested-condition")
        << QByteArray("also ends the {IF TEXT returns} of line 1, column 7");
    QTest::newRow("a key's, with a shared text's inside")
        << framed("{IF IMAGE2.TEXT}{IF TEXT x}{ENDIF}") << QStringLiteral("1:23 nested-condition")
        << QByteArray("also ends the {IF IMAGE2.TEXT} of line 1, column 7");
}

void TestTemplateCheck::conditionFindingsNameTheirPlaceholder()
{
    QFETCH(QByteArray, templ);
    QFETCH(QString, finding);
    QFETCH(QByteArray, names);

    const auto findings = CheckTemplate(templ.toStdString());
    QCOMPARE(located(findings), QStringList{finding});
    QVERIFY2(QByteArray::fromStdString(findings.front().message).contains(names),
             findings.front().message.c_str());
}

void TestTemplateCheck::shippedTemplatesAreClean()
{
    const QDir dir(QStringLiteral(BIDLOOM_TEMPLATES_DIR));
    const QStringList names = dir.entryList({QStringLiteral("*.tem")}, QDir::Files);
    QVERIFY2(!names.isEmpty(), qPrintable(dir.path()));
    for (const QString& name : names) {
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray templ = file.readAll();
        std::vector<Finding> all = CheckTemplate(templ.toStdString());
        std::erase_if(all, [&](const Finding& finding) {
            return IsKeptFindingOfShippedTemplate(name, templ.toStdString(), finding.rule);
        });
        const QStringList findings = located(all);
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
    QTest::newRow("background over http") << framed("<td background=http://img.example/b.gif>")
                                          << QStringList{QStringLiteral("1:11 https-only")};
    QTest::newRow("link over http") << framed("<a href=\"http://shop.example/\">x</a>")
                                    << QStringList{QStringLiteral("1:10 https-only")};
    QTest::newRow("quoted > inside an attribute")
        << framed("<a title=\"a>b\" href=\"http://x.example/\">x</a>")
        << QStringList{QStringLiteral("1:22 https-only")};
    QTest::newRow("longer than the clipboard takes")
        << framed(QByteArray(49998, 'x'))
        << QStringList{QStringLiteral("1:1 summary-missing"),
                       QStringLiteral("1:49999 clipboard-limit")};
    QTest::newRow("longer than a description may be")
        << framed(QByteArray(500000, 'x'))
        << QStringList{QStringLiteral("1:1 summary-missing"),
                       QStringLiteral("1:49999 clipboard-limit"),
                       QStringLiteral("1:500001 max-length")};
}

void TestTemplateCheck::adFindings()
{
    QFETCH(QByteArray, ad);
    QFETCH(QStringList, findings);
    QCOMPARE(located(checked(ad)), findings);
}

void TestTemplateCheck::tokens_data()
{
    QTest::addColumn<QByteArray>("html");
    QTest::addColumn<QStringList>("tokens");

    QTest::newRow("a comment holds no script")
        << QByteArray("a<!-- <script> -->b")
        << strings({"'a'", "comment <!-- <script> -->", "'b'"});
    QTest::newRow("a quote inside an unquoted value")
        << QByteArray("<script x=a\"b>go()</script>")
        << strings({"<script", "odd x=a\"b>", "text of <script>: 'go()'", "</script>"});
    QTest::newRow("a value that runs to the \">\"")
        << QByteArray("<img src=x onerror=alert(1)//\">")
        << strings({"<img src=x", "odd onerror=alert(1)//\">"});
    QTest::newRow("an apostrophe in a word")
        << QByteArray("<a title=it's onmouseover=x>t</a>")
        << strings({"<a", "odd title=it's onmouseover=x>", "'t'", "</a>"});
    QTest::newRow("\"<\" in text")
        << QByteArray("a < b <3 c<d e") << strings({"'a < b <3 c'", "<d e= (unclosed)"});
    QTest::newRow("comments closed early and late")
        << QByteArray("<!-->x<!--->y<!-- a --!>w<!-- --!x -->v")
        << strings({"comment <!-->", "'x'", "comment <!--->", "'y'", "comment <!-- a --!>", "'w'",
                    "comment <!-- --!x -->", "'v'"});
    QTest::newRow("declarations end at the first \">\"")
        << QByteArray("<!DOCTYPE html><![CDATA[ a > b ]]><?php x ?>")
        << strings({"comment <!DOCTYPE html>", "comment <![CDATA[ a >", "' b ]]>'",
                    "comment <?php x ?>"});
    QTest::newRow("end tags that are none")
        << QByteArray("</ x>y</>z</") << strings({"comment </ x>", "'y'", "'z</'"});
    QTest::newRow("attributes without blanks between")
        << QByteArray("<p a=\"1\"b=2 c = 3 /d=4/>") << strings({"<p a=1", "odd b=2 c=3 d=4/>"});
    QTest::newRow("names in any case, blanks of any kind")
        << QByteArray("<A\nHREF\n=\n'x'\tONCLICK=y>") << strings({"<a href=x onclick=y>"});
    QTest::newRow("raw text ends at its own end tag only")
        << QByteArray("<textarea><b>x</TEXTAREA >y<style>a</styles></style>")
        << strings({"<textarea>", "text of <textarea>: '<b>x'", "</textarea>", "'y'", "<style>",
                    "text of <style>: 'a</styles>'", "</style>"});
    QTest::newRow("an end tag inside a value ends raw text")
        << QByteArray("<noscript><p title=\"</noscript><img onerror=x>\">")
        << strings({"<noscript>", "text of <noscript>: '<p title=\"'", "</noscript>",
                    "<img onerror=x>", "'\">'"});
    QTest::newRow("plaintext never ends")
        << QByteArray("<plaintext></plaintext><b>")
        << strings({"<plaintext>", "text of <plaintext>: '</plaintext><b>' (unclosed)"});
    QTest::newRow("foreign content: no raw text, CDATA, self-closing")
        << QByteArray("<svg><style><a></style><![CDATA[<i>]]><circle/><p>")
        << strings({"<svg:svg>", "<svg:style>", "<svg:a>", "</svg:style>", "'<i>'", "<svg:circle>",
                    "<p>"});
    QTest::newRow("an integration point reads HTML")
        << QByteArray("<svg><title><style><a></style></title><desc><x></x></desc><foreignObject>"
                      "<y><svg><rect></svg><z>")
        << strings({"<svg:svg>", "<svg:title>", "<style>", "text of <style>: '<a>'", "</style>",
                    "</svg:title>", "<svg:desc>", "<x>", "</x>", "</svg:desc>",
                    "<svg:foreignobject>", "<y>", "<svg:svg>", "<svg:rect>", "</svg:svg>", "<z>"});
    QTest::newRow("MathML text integration points, and <font> with a size")
        << QByteArray("<math><mi><b></b><mglyph></mi><style><font size=1><font>")
        << strings({"<math:math>", "<math:mi>", "<b>", "</b>", "<math:mglyph>", "</math:mi>",
                    "<math:style>", "<font size=1>", "<font>"});
    QTest::newRow("an end tag of HTML ends foreign content")
        << QByteArray("<div><svg><g></div><style><i></style>")
        << strings({"<div>", "<svg:svg>", "<svg:g>", "</div>", "<style>", "text of <style>: '<i>'",
                    "</style>"});
    QTest::newRow("end tags find their element through nesting")
        << QByteArray("<svg><a><a></a><style></style></a></svg><style><i></style>")
        << strings({"<svg:svg>", "<svg:a>", "<svg:a>", "</svg:a>", "<svg:style>", "</svg:style>",
                    "</svg:a>", "</svg:svg>", "<style>", "text of <style>: '<i>'", "</style>"});
    QTest::newRow("an end tag stops at an integration point")
        << QByteArray("<b><svg><desc><i></b><style><u></style>")
        << strings({"<b>", "<svg:svg>", "<svg:desc>", "<i>", "</b>", "<style>",
                    "text of <style>: '<u>'", "</style>"});
    QTest::newRow("end tags found deep in the stack")
        << QByteArray("<div>") + QByteArray("<b>").repeated(40) + "<svg>" +
               QByteArray("<g>").repeated(40) +
               "</b><style><i></style></svg></div><style><u></style>"
        << QStringList() + QStringList(QStringLiteral("<div>")) +
               QStringList(41, QStringLiteral("<b>")).mid(1) +
               QStringList{QStringLiteral("<svg:svg>")} +
               QStringList(40, QStringLiteral("<svg:g>")) +
               strings({"</b>", "<style>", "text of <style>: '<i>'", "</style>", "</svg>", "</div>",
                        "<style>", "text of <style>: '<u>'", "</style>"});
    QTest::newRow("template content is inert, to its end tag")
        << QByteArray("<template><img><template></template>x</template>y")
        << strings({"<template>", "#<img>", "#<template>", "#</template>", "#'x'", "</template>",
                    "'y'"});
    QTest::newRow("the first of two attributes of a name wins")
        << QByteArray("<a HREF=1 href=2 b=3 B=4>") << strings({"<a href=1 b=3>"});
    QTest::newRow("image is read as img")
        << QByteArray("<image src=x>") << strings({"<img src=x>"});
    QTest::newRow("the input ends in a tag")
        << QByteArray("<x y=\"z") << strings({"<x y=z (unclosed)"});
    QTest::newRow("a lone \"<\"") << QByteArray("<") << strings({"'<'"});
}

void TestTemplateCheck::tokens()
{
    QFETCH(QByteArray, html);
    QFETCH(QStringList, tokens);
    const std::string_view text(html.constData(), std::size_t(html.size()));
    QCOMPARE(tokensOf(text), tokens);
    // A byte at a time, each look-ahead waits for the byte it needs.
    QCOMPARE(tokensOf(text, 1), tokens);
}

// Text and raw text are passed over sixteen bytes at a time where no "<" in them begins markup.
// Read whole, a "<" before every byte at every place of such a block gives the tokens of the same
// text read a byte at a time, which is never scanned in blocks.
void TestTemplateCheck::markupAtEveryPlaceOfABlock()
{
    for (const char* element : {"b", "style"}) {
        for (int byte = 0; byte < 256; ++byte) {
            for (int place = 0; place < 40; ++place) {
                const QByteArray html = QByteArray("<") + element + ">" + QByteArray(place, '<') +
                                        '<' + char(byte) + "</" + element + "><i>" +
                                        QByteArray(place % 17, '<');
                const std::string_view text(html.constData(), std::size_t(html.size()));
                QCOMPARE(tokensOf(text), tokensOf(text, 1));
            }
        }
    }
}

// A long unquoted value is passed over sixteen bytes at a time; every byte, at every place of
// such a block, ends it, is odd in it or is part of it as when it is read a byte at a time.
void TestTemplateCheck::valueBytesAtEveryPlaceOfABlock()
{
    for (int byte = 0; byte < 256; ++byte) {
        for (int place = 0; place < 50; ++place) {
            const QByteArray html = "<p title=" + QByteArray(place, 'x') + char(byte) +
                                    QByteArray(place % 19, 'y') + "><i>";
            const std::string_view text(html.constData(), std::size_t(html.size()));
            QCOMPARE(tokensOf(text), tokensOf(text, 1));
        }
    }
}

void TestTemplateCheck::references_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QByteArray>("decoded");

    QTest::newRow("numeric") << QByteArray("jav&#x61;script&#58;x&#0058")
                             << QByteArray("javascript:x:");
    QTest::newRow("named, with their ;")
        << QByteArray("a&Tab;b&colon;c&NewLine;d&amp;e") << QByteArray("a\tb:c\nd&e");
    QTest::newRow("legacy without ;, not before a letter")
        << QByteArray("a&amp b&ampx &lt") << QByteArray("a& b&ampx <");
    QTest::newRow("not references")
        << QByteArray("& &# &#x; &nosuch;") << QByteArray("& &# &#x; &nosuch;");
    QTest::newRow("past ASCII, one stand-in")
        << QByteArray("&#233;&#99999999999;&#0;") << QByteArray("\x80\x80\x80");
    QTest::newRow("a NUL is no control character") << QByteArray("a\0b", 3)
                                                   << QByteArray("a\x80"
                                                                 "b");
}

void TestTemplateCheck::references()
{
    QFETCH(QByteArray, value);
    QFETCH(QByteArray, decoded);
    QCOMPARE(QByteArray::fromStdString(DecodeHtmlReferences(value.toStdString())), decoded);
}

// Ads that a regular-expression scan passed as clean, each read as Chromium reads it.
void TestTemplateCheck::walkedPast_data()
{
    QTest::addColumn<QByteArray>("ad");
    QTest::addColumn<QStringList>("findings");

    // 30,000 unquoted characters in one tag overflowed the expression engine's stack.
    const QByteArray longTag = "<p title=" + QByteArray(30000, 'x') + ">a</p>";
    const int after = 6 + int(longTag.size()) + 1;
    QTest::newRow("a long tag, then what runs")
        << framed(longTag + "<script>go()</script><a href=\"javascript:go()\">x</a><b "
                            "onclick=go()>y</b>")
        << QStringList{QStringLiteral("1:1 summary-missing"),
                       QStringLiteral("1:%1 no-script").arg(after),
                       QStringLiteral("1:%1 no-script").arg(after + 24),
                       QStringLiteral("1:%1 no-event-handler").arg(after + 55)};
    QTest::newRow("a stray quote in a script tag")
        << framed("<script x=a\"b>go()</script>") << strings({"1:7 no-script", "1:18 odd-quoting"});
    QTest::newRow("a stray quote ends a picture")
        << framed("<img src=x onerror=alert(1)//\">")
        << strings({"1:12 https-only", "1:18 no-event-handler", "1:36 odd-quoting"});
    QTest::newRow("an apostrophe hides no handler")
        << framed("<a title=it's onmouseover=alert(1)>x</a>")
        << strings({"1:18 odd-quoting", "1:21 no-event-handler"});
    QTest::newRow("a script in a comment is no script")
        << framed("<!-- <script>go()</script> --><p>a < b</p>") << QStringList();
    QTest::newRow("an end tag inside a value of <noscript>")
        << framed("<noscript><p title=\"</noscript><img src=https://x.example/a.jpg "
                  "onerror=go()>\"></noscript>")
        << strings({"1:71 no-event-handler"});
    QTest::newRow("markup inside <style>, as <svg> reads it")
        << framed("<svg><style><img src=https://x.example/a.jpg onerror=go()></style></svg>")
        << strings({"1:12 style-sheet", "1:52 no-event-handler"});
    QTest::newRow("a script address in disguise")
        << framed("<a href=\" JaVa&Tab;Script&colon;go()\">x</a><a "
                  "href=\"&#106;avascript:go()\">y</a>")
        << strings({"1:10 no-script", "1:53 no-script"});
    QTest::newRow("a solidus between attributes")
        << framed("<img/src=\"https://x.example/a.jpg\"/onerror=go()>")
        << strings({"1:42 no-event-handler"});
    QTest::newRow("an https address in disguise is still https")
        << framed("<img src=\"&#104;ttps://x.example/a.jpg\">") << QStringList();
    QTest::newRow("a tag that the site's page would close")
        << QByteArray("<html><img src=https://x.example/a.jpg onerror=go() ")
        << strings({"1:7 unclosed-markup", "1:40 no-event-handler"});
}

void TestTemplateCheck::walkedPast()
{
    QFETCH(QByteArray, ad);
    QFETCH(QStringList, findings);
    QCOMPARE(located(checked(ad)), findings);
}

// A large ad, read as it is written, keeps no more of it than the reading is at; findings told
// of only at its end, of places long read, keep their line and column.
void TestTemplateCheck::largeAdIsReadInAWindow_data()
{
    QTest::addColumn<QByteArray>("ad");
    QTest::addColumn<QStringList>("findings");

    QByteArray lines;
    for (int i = 0; i < 40000; ++i)
        lines += "<div style=\"max-width:680px\"><b>Brass lamp</b> rewired</div>\n";
    QTest::newRow("lines of markup")
        << framed(lines)
        << strings({"1:1 summary-missing", "820:34 clipboard-limit", "8197:39 max-length"});
    QTest::newRow("places told of at the end")
        << framed("<meta charset=\"iso-2022-jp\">\n<head></head>\n<div property=\"description\">" +
                  lines + "</div><math><style>" + lines + "@import url(a.css)</style></math>" +
                  lines + "<body>")
        << strings({"1:7 declared-encoding", "2:1 document-tag", "3:1 mobile-summary",
                    "3:29 mobile-summary", "821:24 clipboard-limit", "8198:29 max-length",
                    "40003:13 style-sheet"});
}

void TestTemplateCheck::largeAdIsReadInAWindow()
{
    QFETCH(QByteArray, ad);
    QFETCH(QStringList, findings);
    const std::string_view text(ad.constData(), std::size_t(ad.size()));
    const std::vector<Finding> whole = CheckAd(text);
    QCOMPARE(located(whole), findings);
    WrittenInSteps written(text, 64 << 10);
    QCOMPARE(CheckAd(written), whole);
    QCOMPARE_LT(written.held(), std::size_t(256) << 10);
}

// Each reading of a large template tells what it has passed, to its end, and the findings are
// those of the template read whole.
void TestTemplateCheck::largeTemplateTellsWhatItPassed()
{
    QByteArray templ = "<html>{IF ITEM.SUBTITLE.TEXT}<p onclick=go()>{ITEM.TITEL.TEXT}</p>";
    const QByteArray line = "<div style=\"max-width:680px\"><b>{ITEM.TITLE.TEXT}</b></div>\n";
    // A style sheet's braces, and the end tag of its block across where the first part ends.
    while (templ.size() + line.size() < (1 << 20) - 28)
        templ += line;
    templ += QByteArray((1 << 20) - 28 - templ.size(), 'x') + "<style>p { color: red }\n</style>";
    for (int i = 0; i < 100000; ++i)
        templ += line;
    templ += "<style>b { color: blue }</style></html>";
    const std::string_view text(templ.constData(), std::size_t(templ.size()));
    std::vector<std::pair<std::size_t, std::size_t>> passed;
    const auto inTurn = [](const std::function<void()>& first,
                           const std::function<void()>& second) {
        first();
        second();
    };
    const std::vector<Finding> findings = CheckTemplate(
        text, inTurn, [&](std::size_t from, std::size_t to) { passed.emplace_back(from, to); });
    QCOMPARE(findings, CheckTemplate(text));
    QCOMPARE(located(findings),
             strings({"1:7 unclosed-condition", "1:33 no-event-handler", "1:46 unknown-placeholder",
                      "17475:43 style-sheet", "17475:52 swallowed-block", "117476:1 style-sheet",
                      "117476:10 swallowed-block"}));
    // The language's reading, the markup's, and the count of lines for the findings, each
    // from the start on, a part after another.
    std::size_t readings = 0;
    std::size_t reached = 0;
    for (std::size_t i = 0; i < passed.size(); ++i) {
        QVERIFY(passed[i].second > passed[i].first);
        if (passed[i].first == 0)
            ++readings;
        else
            QCOMPARE(passed[i].first, passed[i - 1].second);
        reached = std::max(reached, passed[i].second);
    }
    QCOMPARE(readings, std::size_t(3));
    QVERIFY(reached + (std::size_t(1) << 20) > text.size());
}

// Templates that break one of the rules a site enforces, each expanded for an ad first.
void TestTemplateCheck::siteRules_data()
{
    QTest::addColumn<QByteArray>("templ");
    QTest::addColumn<QStringList>("findings");

    const QByteArray img = "<img src=\"{IMAGE1.TEXT}\" style=\"max-width:100%\">";
    QTest::newRow("fluid sizes pass")
        << framed("<div style=\"max-width:900px; width:100%; min-width:240px\">" + img +
                  "<table width=\"100%\"><td width=\"700\" height=\"50%\">x</td></table></div>")
        << QStringList();
    QTest::newRow("a fixed width in style")
        << framed("<div style=\"width: 760px\">x</div>") << strings({"1:12 fixed-size"});
    QTest::newRow("a fixed height in style, any case")
        << framed("<div style=\"color:red;HEIGHT:1200PX !important\">x</div>")
        << strings({"1:12 fixed-size"});
    QTest::newRow("a minimum width in style")
        << framed("<p style=\"min-width:701.5px\">x</p>") << strings({"1:10 fixed-size"});
    QTest::newRow("a width attribute")
        << framed("<table width=980><td>x</td></table>") << strings({"1:14 fixed-size"});
    QTest::newRow("a height attribute in pixels")
        << framed("<img src=\"{IMAGE1.TEXT}\" height=\"800px\">") << strings({"1:47 fixed-size"});
    const QByteArray summary = "<div vocab=\"https://schema.org/\" typeof=\"Product\"><span "
                               "property=\"description\">";
    QTest::newRow("a mobile summary of the sub-title passes")
        << framed(summary + "{ITEM.SUBTITLE.TEXT}<ul><li>a</li></ul><br>&nbsp;</span></div>")
        << QStringList();
    QTest::newRow("a mobile summary holding the whole description")
        << framed(summary + "{ITEM.DESCRIPTION.TEXT}" + QByteArray(800, '.') + "</span></div>")
        << strings({"1:57 mobile-summary"});
    QTest::newRow("a mobile summary holding other tags")
        << framed(summary + "<b>{ITEM.TITLE.TEXT}</b></span></div>")
        << strings({"1:86 mobile-summary"});
    QTest::newRow("the e-mail address as text")
        << framed("<p>Write to {EMAIL.TEXT}</p>") << strings({"1:19 email-address"});
    QTest::newRow("the e-mail address in its mailto: link passes")
        << framed("<a href=\"mailto:{EMAIL.TEXT}\">{EMAIL.TEXT}</a>") << QStringList();
    QTest::newRow("a link to another site")
        << framed("<a href=\"{AUCTIONLINK.TEXT}\">a</a> <a href=\"{HOMEPAGE.TEXT}\">b</a> "
                  "<a href=\"https://other.example/\">c</a>")
        << strings({"1:115 off-site-link"});
    QTest::newRow("a style sheet")
        << framed("<style>p</style><link rel=\"Stylesheet\" href=x.css>")
        << strings({"1:7 style-sheet", "1:23 style-sheet", "1:46 https-only"});
    QTest::newRow("a page's own tags, told once")
        << framed("\n<head></head><body>x</body>\n<HTML>") << strings({"2:1 document-tag"});
}

void TestTemplateCheck::siteRules()
{
    QFETCH(QByteArray, templ);
    QFETCH(QStringList, findings);
    QCOMPARE(located(checkedForSite(expanded(templ, sellerAd()))), findings);
}

// The marketplace's rules for a phone, on ads as they come out of a template.
void TestTemplateCheck::phoneRules_data()
{
    QTest::addColumn<QByteArray>("ad");
    QTest::addColumn<QStringList>("findings");

    // The block as the marketplace's developer guide writes it; its <span> is at 1:57.
    const auto summary = [](const QByteArray& content) {
        return "<div vocab=\"https://schema.org/\" typeof=\"Product\"><span "
               "property=\"description\">" +
               content + "</span></div>";
    };
    const auto text = [](int characters) { return QByteArray(characters, 'a'); };
    QTest::newRow("a summary of 800 characters") << framed(summary(text(800))) << QStringList();
    QTest::newRow("a summary of 801 characters")
        << framed(summary(text(801))) << strings({"1:57 mobile-summary"});
    QTest::newRow("its tags count toward the 800: <br> as its 4")
        << framed(summary(text(796) + "<br>")) << QStringList();
    QTest::newRow("<br> as its 4, one over")
        << framed(summary(text(797) + "<br>")) << strings({"1:57 mobile-summary"});
    QTest::newRow("<br/> as its 5")
        << framed(summary(text(796) + "<br/>")) << strings({"1:57 mobile-summary"});
    QTest::newRow("a list item as its tags are written")
        << framed(summary("<ul><li>" + text(782) + "</li></ul>")) << QStringList();
    QTest::newRow("a list item as its tags are written, one over")
        << framed(summary("<ul><li>" + text(783) + "</li></ul>"))
        << strings({"1:57 mobile-summary"});
    QTest::newRow("&nbsp; is one character")
        << framed(summary(text(799) + "&nbsp;")) << QStringList();
    QTest::newRow("a character the code page lacks is one character")
        << framed(summary(text(799) + "&#26085;")) << QStringList();
    QTest::newRow("&nbsp; is one character, one over")
        << framed(summary(text(800) + "&nbsp;")) << strings({"1:57 mobile-summary"});
    QTest::newRow("the first block alone is judged: a later one is passed over")
        << framed(summary("short") + summary("<b>" + text(900) + "</b>")) << QStringList();
    QTest::newRow("the first block is judged whatever follows")
        << framed(summary("<b>x</b>") + summary("fine")) << strings({"1:86 mobile-summary"});

    QTest::newRow("an ad of 800 characters needs no summary") << framed(text(800)) << QStringList();
    QTest::newRow("an ad of 801 characters without a summary")
        << framed(text(801)) << strings({"1:1 summary-missing"});
    QTest::newRow("an ad of 801 characters counts a reference as one")
        << framed(text(799) + "&#26085;") << QStringList();
    QTest::newRow("a summary anywhere in the ad")
        << framed("<p>" + text(900) + "</p>" + summary("x")) << QStringList();

    QTest::newRow("a font of 12 px, 9 pt and small passes")
        << framed("<p style=\"font-size:12px\">a</p><p style=\"font-size: 9pt\">b</p>"
                  "<p style=\"font-size:small\">c</p><p style=\"font-size:0.7em\">d</p>")
        << QStringList();
    QTest::newRow("a font of 11.5 px")
        << framed("<p style=\"font-size:11.5px\">a</p>") << strings({"1:10 small-font"});
    QTest::newRow("a font under 12 px, any case, important")
        << framed("<p style=\"color:red; FONT-SIZE: 8.5PT !important\">a</p>")
        << strings({"1:10 small-font"});
    QTest::newRow("a font of x-small, 10 px at a base of 16")
        << framed("<span style=\"font-size:x-small\">a</span>") << strings({"1:13 small-font"});
    QTest::newRow("<font size=1>, also as -2")
        << framed("<font size=1>a</font><font size=\"2\">b</font><FONT SIZE=\"-2\">c</FONT>"
                  "<font size=+1>d</font>")
        << strings({"1:13 small-font", "1:57 small-font"});
    QTest::newRow("a font under 12 px in a style sheet")
        << framed("<style>/* font-size:1px */ p{font-size:11px} b{font-size:12px}</style>")
        << strings({"1:7 style-sheet", "1:36 small-font"});
    QTest::newRow("a style sheet's comments and other properties")
        << framed(
               "<style>/*a*/ p{FONT-SIZE : 10px}/* b{font-size:1px} */ i{x-font-size:1px}</style>")
        << strings({"1:7 style-sheet", "1:22 small-font"});

    QTest::newRow("375 pixels fit a phone")
        << framed("<table width=375><td>a</td></table><img src=\"https://x.example/a.jpg\" "
                  "style=\"width:375px\">")
        << QStringList();
    QTest::newRow("376 pixels do not")
        << framed("<table width=376><td>a</td></table><img src=\"https://x.example/a.jpg\" "
                  "style=\"width:376px\"><div style=\"width:375.5px\">b</div>")
        << strings({"1:14 phone-width", "1:77 phone-width", "1:102 phone-width"});
    QTest::newRow("376 pixels held in by a max-width")
        << framed("<table width=376 style=\"max-width:100%\"><td>a</td></table>"
                  "<img src=\"https://x.example/a.jpg\" style=\"max-width:375px;width:376px\">")
        << QStringList();
    QTest::newRow("a max-width wider than a phone holds nothing in")
        << framed("<div style=\"width:500px; max-width:600px\">a</div>")
        << strings({"1:12 phone-width"});
    QTest::newRow("a min-width wins over the max-width")
        << framed("<p style=\"min-width:400px; max-width:100%\">a</p>")
        << strings({"1:10 phone-width"});
    QTest::newRow("the style's width is the one that counts")
        << framed("<table width=600 style=\"width:100%\"><td>a</td></table>") << QStringList();
    QTest::newRow("percentages, inline elements and cells are not judged")
        << framed("<table width=\"50%\"><td width=500>a</td></table><span "
                  "style=\"width:500px\">b</span>")
        << QStringList();
    QTest::newRow("over 700 pixels is fixed-size's alone")
        << framed("<div style=\"width:760px\">a</div>") << strings({"1:12 fixed-size"});
}

void TestTemplateCheck::phoneRules()
{
    QFETCH(QByteArray, ad);
    QFETCH(QStringList, findings);
    QCOMPARE(located(checked(ad)), findings);
}

// The title as the marketplace counts its characters: Windows-1252 bytes one each, and the
// references the code page writes for the characters it lacks one each too.
void TestTemplateCheck::titleLength_data()
{
    QTest::addColumn<QByteArray>("title");
    QTest::addColumn<bool>("tooLong");

    QTest::newRow("80 ASCII characters") << QByteArray(80, 'T') << false;
    QTest::newRow("81 ASCII characters") << QByteArray(81, 'T') << true;
    const QByteArray accented(40, '\xE9');
    QByteArray japanese;
    for (int i = 0; i < 40; ++i)
        japanese += "&#26085;";
    QTest::newRow("80 characters past ASCII") << accented + japanese << false;
    QTest::newRow("81 characters past ASCII") << accented + japanese + "\x80" << true;
    QTest::newRow("an ampersand written as a reference") << QByteArray(79, 'T') + "&amp;" << false;
}

void TestTemplateCheck::titleLength()
{
    QFETCH(QByteArray, title);
    QFETCH(bool, tooLong);
    const std::vector<Finding> findings =
        CheckAdFields(std::string_view(title.constData(), std::size_t(title.size())));
    QCOMPARE(located(findings), tooLong ? strings({"1:1 title-length"}) : QStringList());
    if (tooLong)
        QVERIFY(!findings.front().warning);
}

void TestTemplateCheck::shippedTemplatesPassTheSiteRules()
{
    const QDir dir(QStringLiteral(BIDLOOM_TEMPLATES_DIR));
    const QStringList names = dir.entryList({QStringLiteral("*.tem")}, QDir::Files);
    QVERIFY(names.size() >= 12);
    for (const QString& name : names) {
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray templ = file.readAll();
        std::vector<Finding> all = checkedForSite(expanded(templ, sellerAd()));
        std::erase_if(all, [&](const Finding& finding) {
            return IsKeptFindingOfShippedTemplate(name, templ.toStdString(), finding.rule);
        });
        const QStringList findings = located(all);
        QVERIFY2(findings.isEmpty(), qPrintable(name + u' ' + findings.join(u',')));
    }
}

// Every shipped template with every sample ad: nothing of the phone rules, in the ad or in its
// fields (the samples' pictures are the seller's to put on line).
void TestTemplateCheck::shippedTemplatesWithEverySample()
{
    const QDir templates(QStringLiteral(BIDLOOM_TEMPLATES_DIR));
    const QDir samples(QStringLiteral(BIDLOOM_SOURCE_DIR "/samples"));
    const QStringList ads = samples.entryList({QStringLiteral("*.bdl")}, QDir::Files);
    QVERIFY(ads.size() >= 2);
    const auto phoneRules = std::to_array<std::string_view>(
        {"fixed-size", "mobile-summary", "small-font", "phone-width"});
    for (const QString& sample : ads) {
        QFile adFile(samples.filePath(sample));
        QVERIFY(adFile.open(QIODevice::ReadOnly));
        const QByteArray bytes = adFile.readAll();
        AdFields ad;
        ClearForNewAd(ad);
        QCOMPARE(ApplyAdFile(std::string_view(bytes.constData(), std::size_t(bytes.size())), ad),
                 AdFileLoad::Loaded);
        QVERIFY2(CheckAdFields(ad[TextField::EdItemTitle]).empty(), qPrintable(sample));
        for (const QString& name : templates.entryList({QStringLiteral("*.tem")}, QDir::Files)) {
            QFile file(templates.filePath(name));
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray templ = file.readAll();
            QStringList errors;
            for (const Finding& finding : checkedForSite(expanded(templ, ad))) {
                if (std::find(phoneRules.begin(), phoneRules.end(), finding.rule) !=
                        phoneRules.end() &&
                    !IsKeptFindingOfShippedTemplate(name, templ.toStdString(), finding.rule))
                    errors +=
                        QString::fromStdString(std::string(finding.rule) + ' ' + finding.message);
            }
            QVERIFY2(errors.isEmpty(), qPrintable(name + u' ' + sample + u' ' + errors.join(u',')));
        }
    }
}

void TestTemplateCheck::warningsAreMarked()
{
    const auto findings =
        checkedForSite(framed("<style>p</style><a href=https://other.example/>x</a><p a=b\"c>"));
    QCOMPARE(located(findings),
             (strings({"1:7 style-sheet", "1:26 off-site-link", "1:65 odd-quoting"})));
    for (const Finding& finding : findings)
        QVERIFY(finding.warning);
    QVERIFY(!checkedForSite(framed("<script>")).front().warning);
}

void TestTemplateCheck::manyFindingsOfOneRule()
{
    // With a summary, as an ad of this length wants one.
    QByteArray ad = "<html><span property=\"description\"></span>";
    for (std::size_t i = 0; i < kFindingsPerRule + 50; ++i)
        ad += "<embed>\n";
    const QStringList findings = located(checkedForSite(ad + "</html>"));
    QCOMPARE(findings.size(), qsizetype(kFindingsPerRule + 1));
    QCOMPARE(findings.back(), QStringLiteral("%1:1 no-embed").arg(kFindingsPerRule + 1));
    QVERIFY(QByteArray::fromStdString(checkedForSite(ad).back().message).startsWith("50 more"));
}

void TestTemplateCheck::manyFindingsOfBothReadings()
{
    QByteArray templ = "<html>";
    for (std::size_t i = 0; i < kFindingsPerRule + 50; ++i)
        templ += "{x}<embed>\n";
    templ += "</html>";
    const std::vector<Finding> findings = CheckTemplate(templ.toStdString(), markupFirst);
    QCOMPARE(findings, CheckTemplate(templ.toStdString()));
    const QStringList places = located(findings);
    QCOMPARE(places.size(), qsizetype(2 * (kFindingsPerRule + 1)));
    const auto line = QString::number(kFindingsPerRule + 1);
    QCOMPARE(places.mid(places.size() - 2),
             QStringList({line + QStringLiteral(":1 unknown-placeholder"),
                          line + QStringLiteral(":4 no-embed")}));
    for (const Finding& finding : {findings[findings.size() - 2], findings.back()})
        QVERIFY(QByteArray::fromStdString(finding.message).startsWith("50 more"));
}

// Input that is no HTML at all: findings or none, but an answer, in time.
void TestTemplateCheck::badInput_data()
{
    QTest::addColumn<QByteArray>("ad");
    constexpr qsizetype size = 16 << 20;
    QTest::newRow("16 MiB of <") << QByteArray(size, '<');
    QByteArray noise(size, Qt::Uninitialized);
    QRandomGenerator random(15);
    random.fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
    QTest::newRow("16 MiB of noise") << noise;
    QTest::newRow("16 MiB in one tag") << "<p title=" + QByteArray(size, 'x');
    QTest::newRow("16 MiB of unclosed comment") << "<!--" + QByteArray(size, '-');
    QTest::newRow("16 MiB of tags") << QByteArray("<b>").repeated(size / 3);
    QTest::newRow("16 MiB of raw text") << "<style>" + QByteArray("<p>").repeated(size / 3);
    // Each end tag would walk the whole stack of open elements without closing anything.
    QTest::newRow("16 MiB of end tags under deep nesting")
        << QByteArray("<b>").repeated(5000) + QByteArray("</i>").repeated(size / 4);
    QTest::newRow("16 MiB of end tags under deep foreign content")
        << "<b><svg><desc>" + QByteArray("<g>").repeated(5000) +
               QByteArray("</b></x>").repeated(size / 8);
}

void TestTemplateCheck::badInput()
{
    QFETCH(QByteArray, ad);
    const auto findings = checked(ad, {}, {std::size_t{64} << 10});
    // Past the limits of every site, and every rule's findings held to a readable number.
    QVERIFY(std::any_of(findings.begin(), findings.end(),
                        [](const Finding& f) { return f.rule == "max-length"; }));
    QVERIFY(findings.size() < 20 * (kFindingsPerRule + 1));
    for (const Finding& finding : findings)
        QVERIFY2(finding.rule != "check-failed" && finding.rule != "checked-while-written",
                 finding.message.c_str());
}

// What a browser runs and what it keeps inert, by cause: each row an ad as Chromium builds it.
void TestTemplateCheck::browserReadings_data()
{
    QTest::addColumn<QByteArray>("ad");
    QTest::addColumn<QStringList>("findings");

    const QByteArray jpg = "src=https://x.example/a.jpg";
    // Pages that go elsewhere by themselves.
    QTest::newRow("meta refresh")
        << framed("<meta http-equiv=\"refresh\" content=\"0;url=https://x.example/\">")
        << strings({"1:7 meta-refresh"});
    QTest::newRow("meta refresh in capitals, with a delay")
        << framed("<META HTTP-EQUIV=REFRESH CONTENT=5>") << strings({"1:7 meta-refresh"});
    QTest::newRow("meta refresh through a reference")
        << framed("<meta http-equiv=\"&#114;efresh\" content=0>") << strings({"1:7 meta-refresh"});
    QTest::newRow("meta refresh breaks out of <svg>")
        << framed("<svg><meta http-equiv=refresh content=0></svg>")
        << strings({"1:12 meta-refresh"});
    QTest::newRow("meta refresh in a template is inert")
        << framed("<template><meta http-equiv=refresh content=0></template>") << QStringList();
    // SVG animation of a link.
    QTest::newRow("set turns a link into a script")
        << framed("<svg><a><set attributeName=\"href\" to=\"javascript:go()\"/><text>x</text>"
                  "</a></svg>")
        << strings({"1:41 no-script"});
    QTest::newRow("animate values, one of them a script")
        << framed(
               "<svg><a><animate attributeName=href values=\"https://x.example/;javascript:go()\"/>"
               "</a></svg>")
        << strings({"1:43 no-script"});
    QTest::newRow("animation from a reference, of another element")
        << framed("<svg><a id=l><text>x</text></a><set href=#l attributeName=xlink:href "
                  "to=\"&#106;avascript:go()\"/></svg>")
        << strings({"1:76 no-script"});
    QTest::newRow("animating anything but href is no link")
        << framed("<svg><a href=#x><set attributeName=fill to=\"javascript:go()\"/></a></svg>")
        << QStringList();
    // Foreign content: no raw text inside <svg> and <math>, CDATA sections.
    QTest::newRow("<style> in <svg> is markup")
        << framed("<svg><style><img title=\"</style>\" " + jpg + " onerror=go()>")
        << strings({"1:12 style-sheet", "1:69 no-event-handler"});
    QTest::newRow("<style> in <math> is markup")
        << framed("<math><style><img title=\"</style>\" " + jpg + " onerror=go()>")
        << strings({"1:70 no-event-handler"});
    QTest::newRow("<noscript> in <svg> is markup")
        << framed("<svg><noscript><img title=\"</noscript>\" " + jpg + " onerror=go()>")
        << strings({"1:75 no-event-handler"});
    QTest::newRow("<title> in <svg> reads HTML")
        << framed("<svg><title><img " + jpg + " onerror=go()></title></svg>")
        << strings({"1:52 no-event-handler"});
    QTest::newRow("a CDATA section in <svg> holds text")
        << framed("<svg><![CDATA[><img src=x onerror=go()>]]></svg>") << QStringList();
    QTest::newRow("what follows a CDATA section is markup")
        << framed("<svg><![CDATA[ a > b ]]><img " + jpg + " onerror=go()></svg>")
        << strings({"1:64 no-event-handler"});
    QTest::newRow("a script in <svg> runs")
        << framed("<svg><script>go()</script></svg>") << strings({"1:12 no-script"});
    // Frames and sheets a browser loads.
    QTest::newRow("fencedframe and portal")
        << framed("<fencedframe></fencedframe><portal></portal>")
        << strings({"1:7 no-iframe", "1:34 no-iframe"});
    QTest::newRow("a frame in a frameset")
        << framed("<frameset><frame src=https://x.example/></frameset>")
        << strings({"1:7 no-iframe", "1:17 no-iframe"});
    QTest::newRow("a style sheet's rel through a reference")
        << framed("<link rel=\"&#115;tylesheet\" href=https://x.example/a.css>")
        << strings({"1:7 style-sheet"});
    QTest::newRow("preload and modulepreload of elsewhere")
        << framed("<link rel=preload as=style href=https://cdn.example/a.css><link "
                  "rel=\"modulepreload\" href=https://cdn.example/a.js><link rel=dns-prefetch "
                  "href=https://cdn.example/>")
        << strings({"1:7 preload-link", "1:65 preload-link", "1:121 preload-link"});
    QTest::newRow("preload from the site itself")
        << framed("<link rel=preload as=image href=https://auction.example/a.jpg>")
        << QStringList();
    // Markup a browser keeps as text.
    for (const char* element :
         {"textarea", "title", "xmp", "noembed", "noframes", "noscript", "iframe"}) {
        const QByteArray name(element);
        QStringList findings;
        if (name == "iframe")
            findings = strings({"1:7 no-iframe"});
        QTest::newRow(element) << framed("<" + name +
                                         "><script>go()</script><img src=x "
                                         "onerror=go()><iframe></" +
                                         name + ">")
                               << findings;
    }
    QTest::newRow("plaintext") << framed("<plaintext><script>go()</script><b onclick=go()>")
                               << strings({"1:7 unclosed-markup"});
    QTest::newRow("template")
        << framed("<template><script>go()</script><img src=x onerror=go()><iframe></iframe><form>"
                  "<object><embed><a href=javascript:go()></a></template>")
        << QStringList();
    // Names that are no handler.
    QTest::newRow("names that merely start with on")
        << framed("<b one=1 online=2 on=3 onclick-x=4>x</b>") << QStringList();
    QTest::newRow("a name cut short by a control character") << framed("<b on\x01"
                                                                       "click=go()>x</b>")
                                                             << QStringList();
    QTest::newRow("handlers in any namespace")
        << framed("<svg onload=go()><math><mi onclick=go()>")
        << strings({"1:12 no-event-handler", "1:34 no-event-handler"});
    // Script addresses where nothing follows them.
    QTest::newRow("a NUL reference before javascript: is a relative address")
        << framed("<a href=\"&#0;javascript:go()\">x</a>") << strings({"1:10 https-only"});
    QTest::newRow("javascript: where nothing navigates")
        << framed("<img src=\"javascript:go()\"><link href=\"javascript:go()\"><base "
                  "href=\"javascript:go()\">")
        << strings({"1:12 https-only", "1:40 https-only", "1:69 https-only"});
    QTest::newRow("a second href after the first")
        << framed("<a href=\"https://auction.example/\" href=\"javascript:go()\">x</a>")
        << QStringList();
    QTest::newRow("javascript: where a browser follows it")
        << framed("<area href=javascript:go()><svg><a xlink:href=\"javascript:go()\"/></svg>")
        << strings({"1:13 no-script", "1:42 no-script"});
    // Elements the parser does not build, and scripts that never run.
    QTest::newRow("a frame outside a frameset")
        << framed("<frame src=https://x.example/>") << QStringList();
    QTest::newRow("a form in <svg>")
        << framed("<svg><form action=javascript:go()></form></svg>") << QStringList();
    QTest::newRow("scripts of a type that does not run")
        << framed("<script type=\"text/plain\">go()</script><script type=text&#47;template>"
                  "x</script><script language=vbscript>y</script>")
        << QStringList();
    QTest::newRow("scripts that run")
        << framed("<script type=\" Text/JavaScript \">go()</script><script "
                  "type=module>x</script><script language=javascript>y</script>")
        << strings({"1:7 no-script", "1:53 no-script", "1:83 no-script"});
    QTest::newRow("a script in <math>")
        << framed("<math><script>go()</script></math>") << QStringList();
    QTest::newRow("a script never closed")
        << framed("<script>go()") << strings({"1:7 unclosed-markup"});
    // Declarative shadow roots: the template's content is the host's shadow root, and live.
    QTest::newRow("a declarative shadow root is live")
        << framed("<div><template shadowrootmode=open><script>go()</script><iframe></iframe>"
                  "<form></form></template></div>")
        << strings({"1:42 no-script", "1:63 no-iframe", "1:80 no-form"});
    QTest::newRow("a shadow root's mode in any case, closed, or through a reference")
        << framed("<p><template SHADOWROOTMODE=CLOSED><b onclick=go()></b></template></p><span>"
                  "<template shadowrootmode=\"&#111;pen\"><embed></template></span>")
        << strings({"1:45 no-event-handler", "1:120 no-embed"});
    QTest::newRow("shadow roots nested, and on a custom element")
        << framed("<x-card><template shadowrootmode=open><div><template shadowrootmode=open>"
                  "<object></object></template></div></template></x-card>")
        << strings({"1:80 no-object"});
    QTest::newRow("shadow roots that do not attach stay inert")
        << framed(
               "<div><template shadowrootmode=\"open \"><embed></template></div>"
               "<div><template shadowroot=open><embed></template></div>"
               "<div><template shadowrootmode=open></template><template "
               "shadowrootmode=open><embed></template></div>"
               "<b><template shadowrootmode=open><embed></template></b>"
               "<table><template shadowrootmode=open><embed></template></table>"
               "<template><div><template shadowrootmode=open><embed></template></div></template>"
               "<svg><foreignObject><template shadowrootmode=open><embed></template>"
               "</foreignObject></svg>"
               "<noscript><div><template shadowrootmode=open><embed></template></div></noscript>")
        << QStringList();
    // "</template>" closes the template wherever it is, integration points too.
    QTest::newRow("an end tag of template inside an integration point")
        << framed("<template><math><mi></template><script>go()</script><template><math><mtext>"
                  "</template><embed><template><svg><foreignObject></template><iframe></iframe>"
                  "<template><svg><desc><p></template><form>")
        << strings({"1:38 no-script", "1:93 no-embed", "1:141 no-iframe", "1:193 no-form"});
    QTest::newRow("annotation-xml's encoding through a reference")
        << framed("<math><annotation-xml encoding=\"text&#47;HTML\"><iframe></iframe>"
                  "</annotation-xml></math>")
        << strings({"1:54 no-iframe"});
    // What the preload scanner fetches: it takes the last of a repeated attribute, and reads a
    // <link> in <svg> or <math> as in HTML.
    QTest::newRow("what the preload scanner fetches")
        << framed("<link rel=icon rel=stylesheet href=https://x.example/a.css>"
                  "<svg><link rel=stylesheet href=https://x.example/a.css /></svg>"
                  "<math><link rel=stylesheet href=https://x.example/a.css></math>"
                  "<math><style>@import url(https://x.example/a.css);</style></math>"
                  "<link rel=icon rel=modulepreload href=https://x.example/a.js>"
                  "<script type=text/plain type=module src=https://x.example/a.js></script>"
                  "<svg><link rel=modulepreload href=https://x.example/a.js /></svg>"
                  "<math><link rel=preload as=script href=https://x.example/a.js></math>")
        << strings({"1:7 style-sheet", "1:71 style-sheet", "1:135 style-sheet", "1:198 style-sheet",
                    "1:257 preload-link", "1:318 preload-link", "1:395 preload-link",
                    "1:461 preload-link"});
    QTest::newRow("what the preload scanner leaves")
        << framed("<link rel=stylesheet rel=icon href=https://x.example/a.css>"
                  "<script type=module type=text/plain src=https://auction.example/a.js></script>"
                  "<math><style>p{color:red}</style></math>"
                  "<template><svg><link rel=stylesheet href=https://x.example/a.css /></svg>"
                  "</template>")
        << strings({"1:7 style-sheet", "1:66 no-script"});
    // Pictures over plain http where CSS and srcset name them.
    QTest::newRow("pictures over http in CSS and srcset")
        << framed("<div style=\"background-image:url(http://x.example/a.jpg)\">x</div>"
                  "<p style='background:URL( \"http://x.example/b.jpg\" )'>y</p>"
                  "<img srcset=\"https://x.example/c.jpg 1x, http://x.example/d.jpg 2x\">"
                  "<picture><source srcset=\"http://x.example/e.jpg\"></picture>")
        << strings({"1:12 https-only", "1:75 https-only", "1:136 https-only", "1:216 https-only"});
    QTest::newRow("pictures over https in CSS and srcset")
        << framed("<div style=\"background:url('https://x.example/a.jpg') no-repeat\">x</div>"
                  "<img srcset=\"https://x.example/c.jpg 1x,https://x.example/d.jpg 2x\">")
        << QStringList();
    // A declared encoding other than the ad's own, within the bytes a browser looks through.
    QTest::newRow("a declared encoding") << framed("<meta charset=\"iso-2022-jp\"><img src=x>")
                                         << strings({"1:7 declared-encoding", "1:40 https-only"});
    QTest::newRow("a declared encoding by http-equiv")
        << framed("<!-- x --><META HTTP-EQUIV=Content-Type CONTENT=\"text/html; "
                  "charset='Shift_JIS'\">")
        << strings({"1:17 declared-encoding"});
    QTest::newRow("a declared encoding that the prescan finds in a textarea")
        << framed("<textarea><meta charset=utf-8></textarea>")
        << strings({"1:17 declared-encoding"});
    QTest::newRow("encodings a browser does not take from the page")
        << framed("<meta charset=windows-1252><meta charset=utf-8>") << QStringList();
    QTest::newRow("an encoding declared too late, or without its pragma")
        << framed("<meta content=\"charset=utf-8\">" + QByteArray(1024, ' ') +
                  "<meta charset=utf-8>")
        << strings({"1:1 summary-missing"});
    // Shapes that do nothing in any browser.
    QTest::newRow("meta refresh that refreshes nothing")
        << framed("<meta http-equiv=\" refresh \" content=0><meta http-equiv=refresh "
                  "content=\";url=https://x.example/\"><meta http-equiv=refresh "
                  "content=\"-1;url=https://x.example/\"><meta http-equiv=refresh>")
        << QStringList();
    QTest::newRow("meta refresh of a fraction")
        << framed("<meta http-equiv=refresh content=\".5;url=https://x.example/\">")
        << strings({"1:7 meta-refresh"});
    QTest::newRow("an action where nothing acts on it")
        << framed("<isindex action=javascript:go()><div formaction=javascript:go()>")
        << QStringList();
    QTest::newRow("animations that set no address")
        << framed("<svg><a><animate attributeName=href by=\"javascript:go()\"/><set "
                  "attributeName=\" href\" to=\"javascript:go()\"/></a></svg>")
        << QStringList();
}

void TestTemplateCheck::browserReadings()
{
    QFETCH(QByteArray, ad);
    QFETCH(QStringList, findings);
    QCOMPARE(located(checkedForSite(ad)), findings);
}

void TestTemplateCheck::messagesNameWhatTheyFound_data()
{
    QTest::addColumn<QByteArray>("ad");
    QTest::addColumn<QByteArray>("message");

    QTest::newRow("script") << framed("<script src=http://x.example/a.js></script>")
                            << QByteArray("a script must be addressed over https: "
                                          "src=\"http://x.example/a.js\"");
    QTest::newRow("picture") << framed("<img src=http://x.example/a.jpg>")
                             << QByteArray("a picture must be addressed over https: "
                                           "src=\"http://x.example/a.jpg\"");
    QTest::newRow("style sheet")
        << framed("<link rel=stylesheet href=http://x.example/a.css>")
        << QByteArray(
               "a style sheet must be addressed over https: href=\"http://x.example/a.css\"");
    QTest::newRow("link") << framed("<a href=http://x.example/>x</a>")
                          << QByteArray("a link must be addressed over https: "
                                        "href=\"http://x.example/\"");
    QTest::newRow("video") << framed("<video src=http://x.example/a.mp4></video>")
                           << QByteArray("a video or sound must be addressed over https: "
                                         "src=\"http://x.example/a.mp4\"");
    QTest::newRow("relative address")
        << framed("<img src=image/cat.png>")
        << QByteArray("the relative address of a picture means nothing on the marketplace: give "
                      "it whole, over https: src=\"image/cat.png\"");
    QTest::newRow("scheme-relative address")
        << framed("<img src=//x.example/a.jpg>")
        << QByteArray("a picture must be addressed over https: src=\"//x.example/a.jpg\"");
    QTest::newRow("picture in CSS")
        << framed("<p style=\"background:url(http://x.example/a.jpg)\">")
        << QByteArray("a picture must be addressed over https: url(http://x.example/a.jpg)");
    QTest::newRow("picture in a srcset")
        << framed("<img srcset=\"a.jpg 2x\">")
        << QByteArray("the relative address of a picture means nothing on the marketplace: give "
                      "it whole, over https: srcset=\"a.jpg\"");
}

void TestTemplateCheck::messagesNameWhatTheyFound()
{
    QFETCH(QByteArray, ad);
    QFETCH(QByteArray, message);
    const auto findings = checkedForSite(ad);
    const auto https = std::find_if(findings.begin(), findings.end(),
                                    [](const Finding& f) { return f.rule == "https-only"; });
    QVERIFY(https != findings.end());
    QCOMPARE(QByteArray::fromStdString(https->message), message);
}

void TestTemplateCheck::marketplaceSitesAreOnSite_data()
{
    QTest::addColumn<QByteArray>("site");
    QTest::addColumn<QByteArray>("link");
    QTest::addColumn<bool>("onSite");

    QTest::newRow("another country's site")
        << QByteArray("ebay.com") << QByteArray("https://www.ebay.de/itm/1") << true;
    QTest::newRow("a country's sub-site")
        << QByteArray("ebay.co.uk") << QByteArray("https://befr.ebay.be/") << true;
    QTest::newRow("a look-alike host")
        << QByteArray("ebay.com") << QByteArray("https://notebay.com/") << false;
    QTest::newRow("a marketplace host under another")
        << QByteArray("ebay.com") << QByteArray("https://ebay.com.evil.example/") << false;
    QTest::newRow("another site's shop links to the marketplace")
        << QByteArray("auction.example") << QByteArray("https://www.ebay.de/") << false;
}

void TestTemplateCheck::marketplaceSitesAreOnSite()
{
    QFETCH(QByteArray, site);
    QFETCH(QByteArray, link);
    QFETCH(bool, onSite);
    const QByteArray ad = framed("<a href=\"" + link + "\">x</a>");
    const auto findings = CheckAd(ad.toStdString(), site.toStdString());
    QCOMPARE(findings.empty(), onSite);
    QVERIFY(IsMarketplaceHost(HostOfAddress("https://www.ebay.com.au/x")));
    QVERIFY(!IsMarketplaceHost("auction.example"));
}

void TestTemplateCheck::namedTemplate_data()
{
    QTest::addColumn<bool>("regularFile");
    QTest::addColumn<QByteArray>("hidden");
    QTest::addColumn<bool>("hiddenFile");
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<QByteArray>("why"); // empty: no finding

    QTest::newRow("a template") << true << QByteArray() << false << QByteArray("<html>x</html>")
                                << QByteArray();
    QTest::newRow("a folder") << false << QByteArray() << false << QByteArray()
                              << QByteArray("is not a regular file");
    QTest::newRow("a hidden file")
        << true << QByteArray(".key") << true << QByteArray("<html>x</html>")
        << QByteArray("is a hidden file");
    QTest::newRow("in a hidden folder")
        << true << QByteArray(".ssh") << false << QByteArray("<html>x</html>")
        << QByteArray("lies in the hidden folder \".ssh\"");
    QTest::newRow("binary") << true << QByteArray() << false << QByteArray("<html>\0</html>", 14)
                            << QByteArray("holds a NUL byte at offset 6, as no text does");
    QTest::newRow("a stray control byte, as listings carry")
        << true << QByteArray() << false << QByteArray("<html>\x01\x7F</html>") << QByteArray();
    QTest::newRow("no frame") << true << QByteArray() << false << QByteArray("secret")
                              << QByteArray("does not begin with <html> and end with </html>, "
                                            "as a template does");
}

void TestTemplateCheck::namedTemplate()
{
    QFETCH(bool, regularFile);
    QFETCH(QByteArray, hidden);
    QFETCH(bool, hiddenFile);
    QFETCH(QByteArray, head);
    QFETCH(QByteArray, why);
    NamedTemplateFile file;
    file.exists = true;
    file.regularFile = regularFile;
    if (!hidden.isEmpty())
        file.hiddenPart = hidden.toStdString();
    file.hiddenPartIsFile = hiddenFile;
    file.head = head.toStdString();
    file.tail = head.right(7).toStdString();
    const auto finding = CheckNamedTemplate("t.tem", file);
    QCOMPARE(finding.has_value(), !why.isEmpty());
    if (finding) {
        QCOMPARE(finding->rule, std::string_view("ad-template"));
        QVERIFY2(QByteArray::fromStdString(finding->message).contains(why),
                 finding->message.c_str());
    }
    QVERIFY(!CheckNamedTemplate("t.tem", NamedTemplateFile{}));
    NamedTemplateFile kernels;
    kernels.exists = kernels.regularFile = kernels.kernelFile = true;
    const auto kernelFinding = CheckNamedTemplate("/proc/self/environ", kernels);
    QVERIFY(kernelFinding &&
            kernelFinding->message.find("a file system of the kernel's") != std::string::npos);
}

// The README's table of rules is the rule table, row for row.
void TestTemplateCheck::everyRuleIsInTheReadme()
{
    QFile readme(QStringLiteral(BIDLOOM_SOURCE_DIR "/README.md"));
    QVERIFY(readme.open(QIODevice::ReadOnly | QIODevice::Text));
    QStringList rows;
    for (const QByteArray& line : readme.readAll().split('\n')) {
        if (line.startsWith("  | `") &&
            line.contains("` | error |") != line.contains("` | warning |"))
            rows += QString::fromUtf8(line);
    }
    QStringList expected;
    for (const CheckRule& rule : kCheckRules)
        expected += QStringLiteral("  | `%1` | %2 | %3 |")
                        .arg(QLatin1StringView(rule.name.data(), qsizetype(rule.name.size())),
                             rule.warning ? QStringLiteral("warning") : QStringLiteral("error"),
                             QString::fromUtf8(rule.summary.data(), qsizetype(rule.summary.size()))
                                 .replace(u'|', QStringLiteral("\\|")));
    QCOMPARE(rows, expected);
}

QTEST_GUILESS_MAIN(TestTemplateCheck)
#include "tst_templatecheck.moc"
