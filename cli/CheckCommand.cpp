#include "cli/AdSource.h"
#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "cli/Console.h"
#include "ufuncs/Messages.h"
#include "ufuncs/TemplateCheck.h"
#include "ufuncs/TemplateExpander.h"
#include "ufuncs/ValueList.h"

#include <QBuffer>
#include <QFile>

namespace {

void print(std::string_view where, const std::vector<Finding>& findings)
{
    std::string out;
    for (const Finding& finding : findings)
        out += console::shown(std::string(where) + ':' + std::to_string(finding.line) + ':' +
                              std::to_string(finding.column) + ": " + std::string(finding.rule) +
                              ": " + finding.message) +
               '\n';
    console::out(out);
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
        "no-form, no-object, no-embed, https-only, max-length) and against the clipboard's "
        "limit (clipboard-limit); those lines name the place in the expansion, as "
        "TEMPLATE[AD_FILE]:LINE:COLUMN. Nothing is printed for a clean template; the exit "
        "status is 1 when anything was found."));
    parser.addPositionalArgument(QStringLiteral("TEMPLATE"), QStringLiteral("The template."));
    const QCommandLineOption adOption(QStringLiteral("ad"),
                                      QStringLiteral("Check the ad it gives for this ad file too."),
                                      QStringLiteral("AD_FILE"));
    parser.addOption(adOption);
    commandline::parse(parser, arguments, 1);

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
    const auto findings = CheckTemplate(templ.toStdString());
    print(templateName, findings);
    bool clean = findings.empty();

    if (parser.isSet(adOption)) {
        const auto fields = LoadAd(parser.value(adOption));
        if (!fields)
            return commandline::kFailure;
        QBuffer in(&templ);
        in.open(QIODevice::ReadOnly);
        QByteArray expansion;
        QBuffer out(&expansion);
        out.open(QIODevice::WriteOnly);
        ExpandTemplate(MakeValueList(*fields), in, out, [] {});
        const auto adFindings = CheckAd(expansion.toStdString());
        print(templateName + '[' + console::pathBytes(parser.value(adOption)) + ']', adFindings);
        clean = clean && adFindings.empty();
    }
    return clean ? commandline::kSuccess : commandline::kFailure;
}
