#include "cli/AdSource.h"
#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "cli/Console.h"
#include "cli/SharedTextsOption.h"
#include "core/Messages.h"
#include "core/check/PhoneRules.h"
#include "core/check/TemplateCheck.h"
#include "core/io/FileSystem.h"
#include "core/io/GrowingText.h"
#include "core/io/MappedBytes.h"
#include "core/io/OpenToRead.h"
#include "core/io/ReadBytes.h"
#include "core/io/TemplateFile.h"
#include "core/io/UniqueFd.h"
#include "core/template/TemplateBytes.h"
#include "core/template/TemplateExpander.h"
#include "core/template/ValueList.h"

#include <algorithm>
#include <future>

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

// What the file system says of the template an ad file names, for CheckNamedTemplate.
// Nothing is opened for a template off this computer: opening it would contact that machine.
NamedTemplateFile namedTemplateFile(const NamedTemplate& templ)
{
    NamedTemplateFile file;
    if (TemplateIsOffThisComputer(templ.name)) {
        file.exists = true;
        file.offThisComputer = true;
        return file;
    }
    const std::string& named = templ.path;
    const PathKind kind = KindOf(named);
    file.exists = kind != PathKind::Missing;
    file.regularFile = kind == PathKind::Regular;
    if (!file.exists || !file.regularFile)
        return file;
    if (const UniqueFd fd = OpenToReadRegularOnly(named);
        fd.isOpen() && WhyNoTemplate(fd.get()) == NoTemplate::PseudoFileSystem) {
        file.kernelFile = true;
        return file;
    }
    // Hidden folders above the program's own folder (an install under ~/.local), or above the
    // folder the user works in, which relative template paths start from, are the user's choice,
    // not the ad file's.
    const std::string canonical = CanonicalPath(named);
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
        if (parts[i].starts_with('.')) {
            file.hiddenPart = console::pathBytes(parts[i]);
            file.hiddenPartIsFile = i + 1 == parts.size();
            return file;
        }
    }
    const UniqueFd opened = OpenToReadNoFolder(named);
    if (!opened.isOpen()) {
        file.exists = false; // what cannot be read, Generate Ad reports
        return file;
    }
    file.head = ReadUpTo(opened.get(), kTemplateScan).value_or(std::string());
    file.tail = file.head.substr(file.head.size() - std::min<std::size_t>(file.head.size(), 7));
    if (const auto size = SizeOf(opened.get()); size && *size > file.head.size())
        file.tail = ReadAt(opened.get(), *size - 7, 7).value_or(std::string());
    return file;
}

// From this size on, a template's readings run on threads of their own and its ad is checked
// while it is expanded; a smaller one is read in less time than a thread takes to start.
constexpr std::size_t kLargeTemplate = std::size_t{256} << 10;

// Run on a thread of its own for a large template, in turn for a small one.
std::launch launchFor(std::string_view templ)
{
    return templ.size() >= kLargeTemplate ? std::launch::async : std::launch::deferred;
}

// CheckTemplate with the template language's reading on a thread of its own, beside the
// markup's: a large template's two readings take about as long as expanding and reading the ad.
// Each reading of a large template gives back the pages it has passed, so that the check holds
// no more of the file at once however large it is.
std::vector<Finding> checkTemplate(const FileBytes& file)
{
    const std::string_view templ = file.view();
    const auto runBoth = [templ](const std::function<void()>& language,
                                 const std::function<void()>& markup) {
        auto languageRead = std::async(launchFor(templ), language);
        markup();
        languageRead.get();
    };
    if (templ.size() < kLargeTemplate)
        return CheckTemplate(templ, runBoth);
    return CheckTemplate(templ, runBoth,
                         [&file](std::size_t from, std::size_t to) { file.giveBack(from, to); });
}

// Expands the template for the values, a part at a time, until it is done or a write fails. A
// shared text the ad needs and lacks goes to textProblem.
void expand(const FileBytes& file, const ValueList& values, SharedTexts* texts,
            std::optional<Message>& textProblem, OutputBuffer::Writer write)
{
    constexpr std::size_t kPart = std::size_t{1} << 20;
    const std::string_view templ = file.view();
    OutputBuffer out(std::move(write));
    TemplateScanner scanner(
        values, out, [] {}, texts);
    for (std::size_t at = 0; at < templ.size() && !out.failed(); at += kPart) {
        scanner.feed(templ.substr(at, kPart));
        // Pages the scanner comes back to are mapped again from the file.
        file.giveBack(at, at + kPart);
    }
    out.flush();
    textProblem = scanner.textProblem();
}

// The findings of the ad the template gives for the values. A large ad is checked as it is
// expanded, on a thread of its own: the fresh memory it fills costs the system about as much to
// clear as reading the ad costs the check, and that clearing is then no longer in its way.
std::vector<Finding> checkAd(const FileBytes& file, const ValueList& values,
                             std::string_view siteHost, SharedTexts* texts,
                             std::optional<Message>& textProblem)
{
    const std::string_view templ = file.view();
    if (templ.size() >= kLargeTemplate) {
        // Room for any ad of such a template but one of huge values, which is made again
        // whole below: the room is address space, and only what the ad fills becomes memory.
        GrowingText expansion(8 * templ.size() + (std::size_t{64} << 20));
        if (expansion.reserved()) {
            auto expanding = std::async(std::launch::async, [&] {
                try {
                    expand(file, values, texts, textProblem,
                           [&](std::string_view bytes) { return expansion.append(bytes); });
                } catch (...) {
                    expansion.complete();
                    throw;
                }
                expansion.complete();
            });
            std::vector<Finding> findings;
            try {
                findings = CheckAd(expansion, siteHost);
            } catch (...) {
                expansion.readerDone();
                throw;
            }
            expansion.readerDone();
            expanding.get();
            if (!expansion.overflowed())
                return findings;
        }
    }
    // The expansion is held whole for its check; room for twice the template is taken at once,
    // which saves the copies and page faults of growing it.
    std::string expansion;
    ReserveLarge(expansion, 2 * templ.size());
    expand(file, values, texts, textProblem, [&expansion](std::string_view bytes) {
        expansion.append(bytes);
        return true;
    });
    return CheckAd(expansion, siteHost);
}

// check --help: what each mode reads, then the rule table.
std::string description()
{
    std::string text =
        "Reports what in the template silently goes wrong, one line each: "
        "FILE:LINE:COLUMN: RULE: message. Nothing is printed for a clean template; the exit "
        "status is 1 when anything but warnings was found.\n\n"
        "check TEMPLATE reads the template's own language, and its markup as a browser reads "
        "it, for everything that needs no values (an address or a size that holds a "
        "placeholder waits for its value). With --ad, the template is also expanded for the "
        "ad file and the ad checked by the markup rules, at TEMPLATE[AD_FILE]:LINE:COLUMN (a "
        "finding of the template's markup that the ad repeats is shown there only), and the "
        "template that the ad file itself names is checked, and its own fields (the title), at "
        "AD_FILE:1:1.\n";
    const std::pair<RuleSource, const char*> groups[] = {
        {RuleSource::Template, "Rules of the template language:"},
        {RuleSource::Markup, "Rules of the markup, in the template and in the ad:"},
        {RuleSource::AdFile, "Rule of the template an ad file names (--ad):"},
        {RuleSource::AdFields, "Rule of the ad file's own fields (--ad):"},
        {RuleSource::Any, "Of every check:"},
    };
    std::size_t width = 0;
    for (const CheckRule& rule : kCheckRules)
        width = std::max(width, rule.name.size());
    for (const auto& [source, heading] : groups) {
        text += '\n' + std::string(heading) + '\n';
        for (const CheckRule& rule : kCheckRules) {
            if (rule.source == source)
                text += "  " + std::string(rule.name) +
                        std::string(width + 2 - rule.name.size(), ' ') +
                        (rule.warning ? "warning: " : "") + std::string(rule.summary) + '\n';
        }
    }
    return text;
}

} // namespace

int RunCheck(const commandline::Arguments& arguments)
{
    commandline::Parser parser("check");
    parser.setApplicationDescription(description());
    parser.addPositionalArgument("TEMPLATE", "The template.");
    constexpr commandline::Option adOption{"", "ad", "Check the ad it gives for this ad file too.",
                                           "AD_FILE"};
    parser.addOptions({adOption, kTextsOption});
    if (const auto status = commandline::parse(parser, arguments, 1))
        return *status;

    const NamedTemplate checked = TemplateNamed(parser.positionalArguments().front());
    const std::string& templateName = checked.name;
    const UniqueFd templateFile = OpenToReadAnyKind(checked.path);
    if (!templateFile.isOpen()) {
        console::error(messages::unableToFind(templateName));
        return commandline::kFailure;
    }
    const std::optional<FileBytes> templ = ReadWhole(templateFile.get());
    if (!templ) {
        console::error(messages::unableToRead(templateName));
        return commandline::kFailure;
    }
    const std::string_view templBytes = templ->view();
    const MappedBytesGuard guard(
        templBytes, console::shown(messages::cutShortWhileChecked(templateName).text) + '\n',
        commandline::kFailure);
    if (const auto at = NonTemplateByte(templBytes)) {
        console::error(messages::holdsNoText(templateName, *at));
        return commandline::kFailure;
    }
    if (!parser.isSet(adOption))
        return print(templateName, checkTemplate(*templ)) ? commandline::kSuccess
                                                          : commandline::kFailure;

    const std::string adPath = parser.value(adOption);
    const auto fields = LoadAd(adPath);
    if (!fields) {
        print(templateName, checkTemplate(*templ));
        return commandline::kFailure;
    }
    const auto texts = SharedTextsOf(parser);
    if (!texts) {
        print(templateName, checkTemplate(*templ));
        return commandline::kFailure;
    }
    // The template's own readings need no values: they run while the ad is made and read.
    auto templateCheck = std::async(launchFor(templBytes), checkTemplate, std::cref(*templ));
    // The shared texts are part of the ad, and checked as such.
    std::optional<Message> textProblem;
    const std::vector<Finding> adFindings =
        checkAd(*templ, MakeValueList(*fields), HostOfAddress((*fields)[TextField::EdAuctionLink]),
                texts.get(), textProblem);
    bool clean = print(templateName, NotRepeatedInAd(templateCheck.get(), adFindings));
    if (textProblem) {
        console::error(*textProblem);
        clean = false;
    }
    const NamedTemplate named = TemplateOfAd(*fields);
    if (const auto finding = CheckNamedTemplate(named.name, namedTemplateFile(named)))
        clean = print(console::pathBytes(adPath), {*finding}) && clean;
    clean = print(console::pathBytes(adPath), CheckAdFields((*fields)[TextField::EdItemTitle])) &&
            clean;
    clean = print(templateName + '[' + console::pathBytes(adPath) + ']', adFindings) && clean;
    return clean ? commandline::kSuccess : commandline::kFailure;
}
