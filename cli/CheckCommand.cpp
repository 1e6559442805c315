#include "cli/AdSource.h"
#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "cli/Console.h"
#include "core/Messages.h"
#include "core/check/TemplateCheck.h"
#include "core/io/FileStreams.h"
#include "core/io/FileSystem.h"
#include "core/io/TemplateFile.h"
#include "core/template/TemplateExpander.h"
#include "core/template/ValueList.h"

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
constexpr std::size_t kBinaryScan = 1 << 20;

// Why the file an ad file names as its template is no template, or nothing. An ad file names
// its template by any path, so one from someone else may name a key or a password file that
// Generate Ad would put on the clipboard.
std::string notATemplate(const std::string& path)
{
    const PathKind kind = KindOf(path);
    if (kind == PathKind::Missing)
        return {}; // Generate Ad only reports it missing
    if (kind != PathKind::Regular)
        return "is not a regular file";
    if (const UniqueFd fd = OpenRegularFile(path);
        fd.isOpen() && WhyNoTemplate(fd.get()) == NoTemplate::PseudoFileSystem)
        return "lies on a file system of the kernel's, such as /proc or /sys";
    // Hidden folders above the program's own folder (an install under ~/.local), or above the
    // folder the user works in, which relative template paths start from, are the user's choice,
    // not the ad file's.
    const std::string canonical = CanonicalPath(path);
    std::string_view below = canonical;
    for (const std::string& folder : {ExecutableFolder(), CurrentFolder()}) {
        const std::string base = CanonicalPath(folder) + '/';
        if (canonical.starts_with(base) && canonical.size() - base.size() < below.size())
            below = std::string_view(canonical).substr(base.size());
    }
    std::vector<std::string_view> parts;
    for (std::size_t start = 0; start < below.size();) {
        const std::size_t end = std::min(below.find('/', start), below.size());
        if (end > start)
            parts.push_back(below.substr(start, end - start));
        start = end + 1;
    }
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (parts[i].starts_with('.'))
            return i + 1 == parts.size()
                       ? std::string("is a hidden file")
                       : "lies in the hidden folder \"" + console::pathBytes(parts[i]) + '"';
    }
    const UniqueFd file = OpenFileForReading(path);
    if (!file.isOpen())
        return {};
    const std::string head = ReadUpTo(file.get(), kBinaryScan).value_or(std::string());
    const bool binary = std::any_of(head.begin(), head.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f') || byte == 0x7F;
    });
    if (binary)
        return "holds NUL or other bytes that no text holds";
    std::string tail = head.substr(head.size() - std::min<std::size_t>(head.size(), 7));
    if (const auto size = SizeOf(file.get()); size && *size > head.size())
        tail = ReadAt(file.get(), *size - 7, 7).value_or(std::string());
    if (!head.starts_with("<html>") || tail != "</html>")
        return "does not begin with <html> and end with </html>, as a template does";
    return {};
}

} // namespace

int RunCheck(const commandline::Arguments& arguments)
{
    commandline::Parser parser;
    parser.setApplicationDescription(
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
        "a file of the kernel's such as /proc/self/environ, "
        "binary bytes, no <html> frame). Nothing is printed for a clean template; the exit "
        "status is 1 when anything but warnings was found.");
    parser.addPositionalArgument("TEMPLATE", "The template.");
    constexpr commandline::Option adOption{"", "ad", "Check the ad it gives for this ad file too.",
                                           "AD_FILE"};
    parser.addOption(adOption);
    if (const auto status = commandline::parse(parser, arguments, 1))
        return *status;

    const NamedTemplate checked = TemplateNamed(parser.positionalArguments().front());
    const std::string& templateName = checked.name;
    const UniqueFd templateFile = OpenForReading(checked.path);
    if (!templateFile.isOpen()) {
        console::error(messages::unableToFind(templateName));
        return commandline::kFailure;
    }
    const std::optional<std::string> templ = ReadToEnd(templateFile.get());
    if (!templ) {
        console::error(messages::unableToRead(templateName));
        return commandline::kFailure;
    }
    bool clean = print(templateName, CheckTemplate(*templ));

    if (parser.isSet(adOption)) {
        const std::string adPath = parser.value(adOption);
        const auto fields = LoadAd(adPath);
        if (!fields)
            return commandline::kFailure;
        const NamedTemplate named = TemplateOfAd(*fields);
        if (const std::string why = notATemplate(named.path); !why.empty()) {
            console::out(console::shown(console::pathBytes(adPath) +
                                        ":1:1: ad-template: its template \"" + named.name + "\" " +
                                        why +
                                        ": look at the template path on \"Preferences\" before "
                                        "generating from this ad file") +
                         '\n');
            clean = false;
        }
        StringSource in(*templ);
        StringSink expansion;
        ExpandTemplate(MakeValueList(*fields), in, expansion, [] {});
        const auto adFindings =
            CheckAd(expansion.bytes(), HostOfAddress((*fields)[TextField::EdAuctionLink]));
        clean = print(templateName + '[' + console::pathBytes(adPath) + ']', adFindings) && clean;
    }
    return clean ? commandline::kSuccess : commandline::kFailure;
}
