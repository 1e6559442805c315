#include "cli/AdSource.h"
#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "cli/Console.h"
#include "core/Messages.h"
#include "core/check/TemplateCheck.h"
#include "core/template/TemplateExpander.h"
#include "core/template/ValueList.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

// Prints the findings; true when none of them is more than a warning.
bool print(std::string_view where, const std::vector<Finding>& findings)
{
    std::string out;
    for (const Finding& finding : findings)
        out += console::shown(std::string(where) + ':' + std::to_string(finding.line) + ':' +
                              std::to_string(finding.column) + ": " + std::string(finding.rule) +
                              ": " + (finding.warning ? "warning: " : "") + finding.message) +
               '\n';
    console::out(out);
    return std::all_of(findings.begin(), findings.end(),
                       [](const Finding& finding) { return finding.warning; });
}

// How much of a template is looked at for bytes that no text holds.
constexpr qint64 kBinaryScan = 1 << 20;

// Why the file an ad file names as its template is no template, or nothing. An ad file names
// its template by any path, so one from someone else may name a key or a password file that
// Generate Ad would put on the clipboard.
std::string notATemplate(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return {}; // Generate Ad only reports it missing
    if (!info.isFile())
        return "is not a regular file";
    // Hidden folders above the program's own folder (an install under ~/.local), or above the
    // folder the user works in, which relative template paths start from, are the user's choice,
    // not the ad file's.
    const QString canonical = info.canonicalFilePath();
    QString below = canonical;
    for (const QString& folder : {QCoreApplication::applicationDirPath(), QDir::currentPath()}) {
        const QString base = QDir(folder).canonicalPath() + u'/';
        if (canonical.startsWith(base) && canonical.size() - base.size() < below.size())
            below = canonical.mid(base.size());
    }
    const QStringList parts = below.split(u'/', Qt::SkipEmptyParts);
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (parts[i].startsWith(u'.'))
            return i + 1 == parts.size()
                       ? std::string("is a hidden file")
                       : "lies in the hidden folder \"" + console::pathBytes(parts[i]) + '"';
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray head = file.read(kBinaryScan);
    const bool binary = std::any_of(head.begin(), head.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f') || byte == 0x7F;
    });
    if (binary)
        return "holds NUL or other bytes that no text holds";
    QByteArray tail = head.right(7);
    if (file.size() > head.size() && file.seek(file.size() - 7))
        tail = file.read(7);
    if (!head.startsWith("<html>") || tail != "</html>")
        return "does not begin with <html> and end with </html>, as a template does";
    return {};
}

} // namespace

int RunCheck(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Reports what in the template silently goes wrong, one line each: FILE:LINE:COLUMN: "
        "RULE: message. Rules: unknown-placeholder, swallowed-block, unclosed-brace, "
        "nested-condition, unmatched-endif, unclosed-condition, colour-condition, html-frame. "
        "With --ad, the template is also expanded for the ad and the result checked against "
        "what auction sites refuse in a description (no-script, no-event-handler, no-iframe, "
        "no-form, no-object, no-embed, https-only, fixed-size, mobile-summary, email-address, "
        "document-tag, unclosed-markup, max-length), against the clipboard's limit "
        "(clipboard-limit), and for what some sites strip or refuse (off-site-link, "
        "style-sheet, odd-quoting: warnings); those lines name the place in the expansion, as "
        "TEMPLATE[AD_FILE]:LINE:COLUMN. The template the ad file itself names is reported "
        "when it is no template (ad-template: a hidden file or folder, not a regular file, "
        "binary bytes, no <html> frame). Nothing is printed for a clean template; the exit "
        "status is 1 when anything but warnings was found."));
    parser.addPositionalArgument(QStringLiteral("TEMPLATE"), QStringLiteral("The template."));
    const QCommandLineOption adOption(QStringLiteral("ad"),
                                      QStringLiteral("Check the ad it gives for this ad file too."),
                                      QStringLiteral("AD_FILE"));
    parser.addOption(adOption);
    if (const auto status = commandline::parse(parser, arguments, 1))
        return *status;

    const QString templatePath = parser.positionalArguments().front();
    const std::string templateName = console::pathBytes(templatePath);
    QFile templateFile(templatePath);
    if (!templateFile.open(QIODevice::ReadOnly)) {
        console::error(messages::unableToFind(templateName));
        return commandline::kFailure;
    }
    QByteArray templ = templateFile.readAll();
    if (templateFile.error() != QFileDevice::NoError) {
        console::error(messages::unableToRead(templateName));
        return commandline::kFailure;
    }
    bool clean =
        print(templateName,
              CheckTemplate(std::string_view(templ.constData(), std::size_t(templ.size()))));

    if (parser.isSet(adOption)) {
        const QString adPath = parser.value(adOption);
        const auto fields = LoadAd(adPath);
        if (!fields)
            return commandline::kFailure;
        const std::string& named = (*fields)[TextField::edTemplate];
        if (const std::string why = notATemplate(console::pathOf(named)); !why.empty()) {
            console::out(console::shown(console::pathBytes(adPath) +
                                        ":1:1: ad-template: its template \"" + named + "\" " + why +
                                        ": look at the template path on \"Preferences\" before "
                                        "generating from this ad file") +
                         '\n');
            clean = false;
        }
        StringSource in(std::string_view(templ.constData(), std::size_t(templ.size())));
        StringSink expansion;
        ExpandTemplate(MakeValueList(*fields), in, expansion, [] {});
        const auto adFindings =
            CheckAd(expansion.bytes(), HostOfAddress((*fields)[TextField::EdAuctionLink]));
        clean = print(templateName + '[' + console::pathBytes(adPath) + ']', adFindings) && clean;
    }
    return clean ? commandline::kSuccess : commandline::kFailure;
}
