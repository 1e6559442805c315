#include "core/check/TemplateCheck.h"
#include "core/template/TemplateExpander.h"
#include "core/template/ValueList.h"
#include "tests/support/ShippedTemplates.h"
#include "tests/support/TestAds.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>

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
std::vector<Finding> siteFindings(const QString& name, const QByteArray& templ, std::string_view ad)
{
    std::vector<Finding> findings = CheckAd(ad);
    std::erase_if(findings, [&](const Finding& finding) {
        return IsKeptFindingOfShippedTemplate(name, templ, finding.rule);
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
        const QString name = QString::fromLatin1(key.name);
        QVERIFY2(used.count(name) != 0, qPrintable(name));
    }
}

void TestTemplates::shipped_data()
{
    QTest::addColumn<QString>("name");
    for (const QString& name : std::as_const(names_))
        QTest::newRow(qPrintable(name)) << name;
}

void TestTemplates::shippedWithSharedTexts()
{
    // A seller's shared texts change no shipped template's ad; one of them with a section on a
    // shared text added puts the text in, and its ad stays clean for the sites.
    QFETCH(QString, name);
    const QByteArray bytes = read(name);
    const ValueList values = MakeValueList(sellerAd());
    SharedTextMap texts;
    texts.set("shipping", "<p><b>Shipping:</b> two days, insured &#8364;</p>");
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
                       "{IF TEXT shipping}<div>{TEXT shipping}</div>{ENDIF}");
    const std::string ad = expand(withSection, &texts);
    QVERIFY(ad.find("<div><p><b>Shipping:</b> two days, insured &#8364;</p></div></html>") !=
            std::string::npos);
    QVERIFY(siteFindings(name, bytes, ad).empty());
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
    const std::vector<Finding> findings = siteFindings(name, bytes, out.bytes());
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
