#include "core/check/TemplateCheck.h"
#include "core/template/Summary.h"
#include "core/template/TemplateExpander.h"
#include "core/template/ValueList.h"
#include "tests/support/ShippedTemplates.h"
#include "tests/support/TestAds.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>

#include <array>
#include <set>

// The templates that ship beside the program, as a seller uses them: framed so that the
// clipboard takes exactly the description, accepted by auction sites, readable on a phone, and
// with every part the seller may leave empty inside its condition.
class TestTemplates : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void everyKeyUsed();
    void shipped_data();
    void shippedWithSharedTexts_data() { shipped_data(); }
    void shippedWithSharedTexts();
    void optionalPartsChangeNothing_data() { shipped_data(); }
    void optionalPartsChangeNothing();
    void summaryBlock_data() { shipped_data(); }
    void summaryBlock();
    void sharedTextSections_data() { shipped_data(); }
    void sharedTextSections();
    void shipped();
    void galleryShowsEveryTemplate();

private:
    QByteArray read(const QString& name) const;

    QDir dir_{QStringLiteral(BIDLOOM_TEMPLATES_DIR)};
    QStringList names_;
};

namespace {

// The placeholders of a template, in order.
QStringList placeholders(const QByteArray& bytes)
{
    static const QRegularExpression braced(QStringLiteral("\\{([^}]*)\\}"));
    QStringList names;
    for (const auto& match : braced.globalMatch(QString::fromLatin1(bytes)))
        names << match.captured(1);
    return names;
}

// The texts a seller may leave empty; an ad always has a title, a description and a font.
bool optional(const QString& key)
{
    return key.endsWith(u".TEXT") && key != u"ITEM.TITLE.TEXT" && key != u"ITEM.DESCRIPTION.TEXT" &&
           key != u"ADFONT.TEXT";
}

// The site rules' findings of a shipped template's ad, but for those kept on purpose.
std::vector<Finding> siteFindings(const QString& name, std::string_view ad)
{
    std::vector<Finding> findings = CheckAd(ad);
    std::erase_if(findings, [&](const Finding& finding) {
        return IsKeptFindingOfShippedTemplate(name, ad, finding.rule);
    });
    return findings;
}

} // namespace

void TestTemplates::initTestCase()
{
    names_ = dir_.entryList({QStringLiteral("*.tem")}, QDir::Files);
    QVERIFY2(names_.size() >= 3, qPrintable(names_.join(u' ')));
}

QByteArray TestTemplates::read(const QString& name) const
{
    QFile file(dir_.filePath(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void TestTemplates::everyKeyUsed()
{
    std::set<QString> used;
    for (const QString& name : std::as_const(names_))
        for (const QString& placeholder : placeholders(read(name)))
            used.insert(placeholder);
    for (const TemplateKey& key : kTemplateKeys) {
        QString name = QString::fromLatin1(key.name);
        // The seller's own summary shows through its block; it is the block's condition.
        if (name == u"ITEM.SUMMARY.TEXT")
            name.prepend(u"IF ");
        QVERIFY2(used.count(name) != 0, qPrintable(name));
    }
}

void TestTemplates::shipped_data()
{
    QTest::addColumn<QString>("name");
    for (const QString& name : std::as_const(names_))
        QTest::newRow(qPrintable(name)) << name;
}

namespace {

// The template as it was before its optional parts: every section on a shared text and the
// summary's block taken out whole.
QByteArray withoutOptionalParts(const QByteArray& bytes)
{
    static const QRegularExpression optionalPart(
        QStringLiteral("\\{IF (ITEM\\.SUMMARY\\.TEXT|TEXT [a-z-]+)\\}.*?\\{ENDIF\\}"),
        QRegularExpression::DotMatchesEverythingOption);
    return QString::fromLatin1(bytes).remove(optionalPart).toLatin1();
}

std::string expanded(const QByteArray& templ, const AdFields& ad, SharedTexts* texts = nullptr)
{
    StringSource in(std::string_view(templ.constData(), std::size_t(templ.size())));
    StringSink out;
    const ExpandStatus status = ExpandTemplate(
        MakeValueList(ad), in, out, [] {}, texts);
    return status == ExpandStatus::Ok ? out.bytes() : std::string("(failed)");
}

} // namespace

void TestTemplates::optionalPartsChangeNothing()
{
    // An ad without a summary of its own, with no shared text (or empty ones, or others), gives
    // byte for byte what the template gave before it had those parts.
    QFETCH(QString, name);
    const QByteArray bytes = read(name);
    const QByteArray before = withoutOptionalParts(bytes);
    QVERIFY(before.size() < bytes.size());
    QVERIFY(!before.contains("SUMMARY") && !before.contains("TEXT shipping"));
    SharedTextMap others;
    others.set("about-us", "<p>Since 1990</p>");
    others.set("shipping", "");
    for (const AdFields& ad : {AdFields(), sellerAd(), distinctAd()}) {
        AdFields noSummary = ad;
        noSummary[TextField::EdSummary].clear();
        QCOMPARE(expanded(bytes, noSummary), expanded(before, noSummary));
        QCOMPARE(expanded(bytes, noSummary, &others), expanded(before, noSummary));
    }
}

void TestTemplates::summaryBlock()
{
    // The seller's summary, in the marketplace's block, comes first in the pasted part, hidden on
    // the desktop, and the ad stays clean.
    QFETCH(QString, name);
    AdFields ad = sellerAd();
    ad[TextField::EdSummary] = "Brass lamp, rewired\r\n<ul><li>dimmer</li></ul>";
    const std::string out = expanded(read(name), ad);
    const std::string block = "<div style=\"display:none\">" + std::string(kSummaryBlockStart) +
                              "Brass lamp, rewired<br>\n<ul><li>dimmer</li></ul>" +
                              std::string(kSummaryBlockEnd) + "</div>\n";
    QCOMPARE(out.find(block), std::size_t(7));
    QCOMPARE(out.find(kSummaryBlockStart, 34), std::string::npos);
    const std::vector<Finding> findings = siteFindings(name, out);
    for (const Finding& finding : findings)
        qWarning("%zu:%zu %s %s", finding.line, finding.column, finding.rule.data(),
                 finding.message.c_str());
    QVERIFY(findings.empty());
}

void TestTemplates::sharedTextSections()
{
    // Each of the four sections shows its text once, in their order, only where the seller has
    // it, and the ad stays clean.
    QFETCH(QString, name);
    const QByteArray bytes = read(name);
    const std::array<std::pair<const char*, const char*>, 4> sections = {{
        {"shipping", "<p>Two days, insured &#8364;</p>"},
        {"returns", "<p>Thirty days</p>"},
        {"payment", "<p>Bank transfer</p>"},
        {"product-safety", "<p>Maker: Lampwerk GmbH, Berlin</p>"},
    }};
    SharedTextMap all;
    for (const auto& [text, html] : sections)
        all.set(text, html);
    const std::string ad = expanded(bytes, sellerAd(), &all);
    std::size_t last = 0;
    for (const auto& [text, html] : sections) {
        const std::size_t at = ad.find(html);
        QVERIFY2(at != std::string::npos && at > last, text);
        QCOMPARE(ad.find(html, at + 1), std::string::npos);
        last = at;
    }
    QVERIFY(siteFindings(name, ad).empty());
    for (const auto& [text, html] : sections) {
        SharedTextMap one;
        one.set(text, html);
        const std::string withOne = expanded(bytes, sellerAd(), &one);
        QVERIFY2(withOne.find(html) != std::string::npos, text);
        for (const auto& [other, otherHtml] : sections)
            QVERIFY(other == text || withOne.find(otherHtml) == std::string::npos);
    }
}

void TestTemplates::shippedWithSharedTexts()
{
    // A seller's shared texts that no shipped template names change no shipped template's ad;
    // one of them with a section on such a text added puts the text in, and its ad stays clean
    // for the sites.
    QFETCH(QString, name);
    const QByteArray bytes = read(name);
    const ValueList values = MakeValueList(sellerAd());
    SharedTextMap texts;
    texts.set("warranty", "<p><b>Warranty:</b> two years, &#8364;</p>");
    const auto expand = [&](const QByteArray& templ, SharedTexts* with) {
        StringSource in(std::string_view(templ.constData(), std::size_t(templ.size())));
        StringSink out;
        const ExpandStatus status = ExpandTemplate(
            values, in, out, [] {}, with);
        return status == ExpandStatus::Ok ? out.bytes() : std::string("(failed)");
    };
    const std::string plain = expand(bytes, nullptr);
    QCOMPARE(expand(bytes, &texts), plain);

    QByteArray withSection = bytes;
    withSection.insert(withSection.size() - 7,
                       "{IF TEXT warranty}<div>{TEXT warranty}</div>{ENDIF}");
    const std::string ad = expand(withSection, &texts);
    QVERIFY(ad.find("<div><p><b>Warranty:</b> two years, &#8364;</p></div></html>") !=
            std::string::npos);
    QVERIFY(siteFindings(name, ad).empty());
    SharedTextMap none;
    QCOMPARE(expand(withSection, &none), plain);
}

void TestTemplates::shipped()
{
    QFETCH(QString, name);
    const QByteArray bytes = read(name);

    // The clipboard drops the first 6 and the last 7 bytes.
    QVERIFY(bytes.startsWith("<html>"));
    QVERIFY(bytes.endsWith("</html>"));
    // Windows-1252 the same on every system: ASCII, with entities for the rest.
    QVERIFY(std::all_of(bytes.begin(), bytes.end(), [](char c) { return c > 0 && c < 0x7F; }));

    // Style sheets and their braces: sites refuse the one, the engine swallows the other.
    for (const char* refused : {"<style", "<link", "<script", "<form", "<meta", "<body"})
        QVERIFY2(!bytes.contains(refused), refused);

    // Every optional text inside the condition on that very text, and conditions never nested.
    QString open;
    for (const QString& placeholder : placeholders(bytes)) {
        if (placeholder.startsWith(u"IF ")) {
            QVERIFY2(open.isEmpty(), qPrintable(placeholder));
            open = placeholder.mid(3);
        } else if (placeholder == u"ENDIF") {
            open.clear();
        } else if (optional(placeholder)) {
            QVERIFY2(open == placeholder,
                     qPrintable(placeholder + QStringLiteral(" outside its condition")));
        }
    }

    // What a site gets from a full ad, and a phone's width: no picture wider than its box.
    StringSource templ(std::string_view(bytes.constData(), std::size_t(bytes.size())));
    StringSink out;
    QCOMPARE(ExpandTemplate(MakeValueList(sellerAd()), templ, out, [] { QFAIL("field name"); }),
             ExpandStatus::Ok);
    const std::vector<Finding> findings = siteFindings(name, out.bytes());
    for (const Finding& finding : findings)
        qWarning("%zu:%zu %s %s", finding.line, finding.column, finding.rule.data(),
                 finding.message.c_str());
    QVERIFY(findings.empty());
    static const QRegularExpression image(QStringLiteral("<img [^>]*>"));
    const QString ad = QString::fromLatin1(QByteArray::fromStdString(out.bytes()));
    QVERIFY(ad.contains(QStringLiteral("Brass lamp")));
    for (const auto& match : image.globalMatch(ad))
        QVERIFY2(match.captured().contains(QStringLiteral("max-width:100%")),
                 qPrintable(match.captured()));
}

// The gallery a seller chooses from: a section and both pictures for every template, small, each
// a link to itself.
void TestTemplates::galleryShowsEveryTemplate()
{
    const QString gallery = QString::fromUtf8(read(QStringLiteral("gallery.htm")));
    QVERIFY(!gallery.isEmpty());
    QVERIFY(names_.size() >= 12);
    for (const QString& name : std::as_const(names_)) {
        const QString base = QFileInfo(name).completeBaseName();
        QVERIFY2(gallery.contains(QStringLiteral("<code>%1</code>").arg(name)), qPrintable(name));
        for (const char* view : {"phone", "desktop"}) {
            const QString picture =
                QStringLiteral("gallery/%1-%2.png").arg(base, QLatin1StringView(view));
            // Shown small, it opens at full size when clicked: its small print is readable.
            QVERIFY2(
                gallery.contains(QStringLiteral("<a href=\"%1\"><img src=\"%1\"").arg(picture)),
                qPrintable(picture));
            const QFileInfo file(dir_.filePath(picture));
            QVERIFY2(file.isFile() && file.size() < qint64(80) * 1024, qPrintable(picture));
        }
    }
}

QTEST_APPLESS_MAIN(TestTemplates)
#include "tst_templates.moc"
