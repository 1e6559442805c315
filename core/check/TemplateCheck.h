#pragma once

#include "core/check/HtmlTokenizer.h"
#include "core/template/TemplateExpander.h"

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Finds what in a template, or in the ad it expands to, silently goes wrong: text the engine
// drops without a word, and markup that auction sites refuse in a description. Pure functions of
// the bytes, so that they can be fed anything.

// Which check makes a rule's findings.
enum class RuleSource : std::uint8_t {
    Template, // CheckTemplate: the template language
    Markup,   // CheckAd on an expansion, and CheckTemplate on the template's own markup
    AdFile,   // CheckNamedTemplate: the template an ad file names
    AdFields, // CheckAdFields: the ad file's own fields
    Any,      // whichever check stops
};

struct CheckRule
{
    std::string_view name;
    bool warning; // what many sites take but some refuse or strip
    RuleSource source;
    std::string_view summary; // one line, for check --help and the README
};

// Every rule, in the order check --help lists them.
inline constexpr auto kCheckRules = std::to_array<CheckRule>({
    {"unknown-placeholder", false, RuleSource::Template,
     "a braced name that is no key vanishes (a near miss gets a suggestion)"},
    {"swallowed-block", false, RuleSource::Template,
     "CSS or script in braces is taken for a placeholder and vanishes"},
    {"unclosed-brace", false, RuleSource::Template,
     "a \"{\" that is never closed: everything after it is lost"},
    {"field-name-too-long", false, RuleSource::Template,
     "a braced name of more than 50000 bytes: cut short, and told of at every generate"},
    {"nested-condition", false, RuleSource::Template,
     "an {IF} inside an {IF}: conditions do not nest"},
    {"unmatched-endif", false, RuleSource::Template, "an {ENDIF} that closes no condition"},
    {"unclosed-condition", false, RuleSource::Template,
     "an {IF} never closed: when it is empty, the rest is hidden"},
    {"colour-condition", false, RuleSource::Template, "an {IF} on a colour, which is never empty"},
    {"html-frame", false, RuleSource::Template,
     "the first 6 and last 7 bytes, which the clipboard leaves out, are not <html> and </html>"},
    {"no-script", false, RuleSource::Markup,
     "a script that runs, or a javascript: or vbscript: address where a browser follows it"},
    {"no-event-handler", false, RuleSource::Markup, "an event handler attribute such as onclick"},
    {"no-iframe", false, RuleSource::Markup,
     "a frame: iframe, fencedframe, portal, frameset and the frames in it"},
    {"no-form", false, RuleSource::Markup, "a form"},
    {"no-object", false, RuleSource::Markup, "an object or applet"},
    {"no-embed", false, RuleSource::Markup, "an embed"},
    {"meta-refresh", false, RuleSource::Markup,
     "a <meta http-equiv=refresh>: the page goes elsewhere by itself"},
    {"https-only", false, RuleSource::Markup,
     "a picture, script, style sheet or link not addressed over https, in an attribute, a CSS "
     "url() or a srcset (mailto: and # links pass)"},
    {"fixed-size", false, RuleSource::Markup,
     "a width, height, min-width or min-height over 700 pixels"},
    // The marketplace's developer guide, "Mobile-friendly listings": 800 characters "within the
    // span tags, and any HTML tags count toward this limit"; only the first block is read.
    {"mobile-summary", false, RuleSource::Markup,
     "the first mobile summary over 800 characters, its tags as written and a character "
     "reference as one, or holding tags other than lists and <br> (marketplace's developer "
     "guide, mobile-friendly listings)"},
    // The marketplace's mobile-friendly listing tips: a base font of 16 px, never under 12. A tip,
    // not a rule the listing is refused by, so a warning.
    {"small-font", true, RuleSource::Markup,
     "a font under 12 pixels: a font-size in px, pt or another absolute unit, xx-small or "
     "x-small, in a style or a style sheet, or <font size=1> (marketplace's mobile-friendly "
     "tips)"},
    {"email-address", false, RuleSource::Markup,
     "an e-mail address in the text, outside its mailto: link"},
    {"document-tag", false, RuleSource::Markup, "an <html>, <head> or <body> in the pasted part"},
    {"unclosed-markup", false, RuleSource::Markup,
     "a tag, comment or raw text element that the site's page would close"},
    {"max-length", false, RuleSource::Markup, "more than 500000 characters"},
    {"clipboard-limit", false, RuleSource::Markup,
     "more than the 49998 bytes the clipboard text is taken from"},
    {"declared-encoding", false, RuleSource::Markup,
     "a <meta> in the first 1024 bytes that declares an encoding other than the ad's own "
     "windows-1252, through which a browser reads the markup otherwise"},
    {"off-site-link", true, RuleSource::Markup,
     "a link to a host other than the marketplace's own sites"},
    {"style-sheet", true, RuleSource::Markup, "a <style> or a <link> to a style sheet"},
    {"preload-link", true, RuleSource::Markup,
     "a <link> that fetches or connects ahead (preload, modulepreload, prefetch, dns-prefetch, "
     "preconnect, prerender) elsewhere, or what the preload scanner fetches by a later type="},
    {"odd-quoting", true, RuleSource::Markup,
     "quotes or \"<\" in unquoted values and names, which browsers and filters split "
     "differently"},
    // The marketplace's mobile-friendly listing tips: no sideways scrolling on a phone.
    {"phone-width", true, RuleSource::Markup,
     "a table, picture or block over 375 pixels wide (width, CSS width or min-width) and no "
     "max-width within a phone's (marketplace's mobile-friendly tips)"},
    // The marketplace's seller help, "View Item description summary": a description over 800
    // characters is not shown whole on a phone, and without a block the marketplace cuts one.
    {"summary-missing", true, RuleSource::Markup,
     "an ad of more than 800 characters with no summary block for phones (marketplace's "
     "seller help, item description summary)"},
    {"ad-template", false, RuleSource::AdFile,
     "the template the ad file names is no template: hidden, not a regular file, a file of the "
     "kernel's or on another machine, binary, or without the <html> frame"},
    // The marketplace's listing rules: a title has at most 80 characters.
    {"title-length", false, RuleSource::AdFields,
     "the ad's title over 80 characters, a character reference counted as the one it stands "
     "for (marketplace's listing rules)"},
    {"check-failed", false, RuleSource::Any,
     "the check stopped (out of memory): what follows is unchecked"},
});

// The rule of this name; a name missing from the table does not compile where it is constant.
consteval std::size_t RuleIndex(std::string_view name)
{
    for (std::size_t i = 0; i < kCheckRules.size(); ++i) {
        if (kCheckRules[i].name == name)
            return i;
    }
    throw "no such check rule";
}

struct Finding
{
    std::size_t line = 1;   // 1-based; a line ends at LF
    std::size_t column = 1; // 1-based, in bytes
    std::string_view rule;  // a name of kCheckRules, e.g. "unknown-placeholder"
    std::string message;    // Windows-1252, like the template's own text
    bool warning = false;   // as the rule's entry says

    bool operator==(const Finding&) const = default;
};

// The template as the checker reads it, through the template engine's own tokenizer: literal
// runs, and each placeholder with its name (cut at kFieldNameLimit) and what the engine takes it
// for. Offsets are those of the bytes in the template, of a placeholder its "{".
class TemplateReading
{
public:
    virtual ~TemplateReading() = default;
    virtual void literal(std::size_t offset, std::string_view bytes) = 0;
    virtual void placeholder(std::size_t offset, std::string_view name,
                             std::optional<FieldName> field, bool nameTooLong) = 0;
    // A "{" still open at the end; the engine drops it and all after it.
    virtual void unclosed(std::size_t offset, bool nameTooLong) = 0;
};

void ReadTemplate(std::string_view templ, TemplateReading& reading);

// The template's own faults and its markup's (what needs no values), in the order they occur;
// each once.
std::vector<Finding> CheckTemplate(std::string_view templ);
// Runs both and returns when both are done; a caller with threads may run them at once.
using RunBoth = std::function<void(const std::function<void()>&, const std::function<void()>&)>;
// CheckTemplate with its two readings, of the template language and of the markup, handed to
// runBoth: the core starts no thread of its own.
std::vector<Finding> CheckTemplate(std::string_view templ, const RunBoth& runBoth);
// Told that a reading has passed the template's bytes from `from` to `to`: a caller may give
// their memory back (each reading tells its own; pages of a mapped file that a reading comes
// back to are read again from the file).
using BytesPassed = std::function<void(std::size_t from, std::size_t to)>;
// The same, telling passed, if set, what each reading has passed, a part at a time.
std::vector<Finding> CheckTemplate(std::string_view templ, const RunBoth& runBoth,
                                   const BytesPassed& passed);

// The rules a site enforces on a description, checked on an expansion, in the order of the
// text. siteHost is the host of the auction site (from the auction's own address), which links
// may lead to without a warning; empty when it is not known, and then links are not judged.
std::vector<Finding> CheckAd(std::string_view expansion, std::string_view siteHost = {});
// The same, of an expansion checked while it is written.
std::vector<Finding> CheckAd(HtmlTextInProgress& expansion, std::string_view siteHost = {});

// The template's findings (CheckTemplate) less those of its markup that the ad's findings
// (CheckAd of its expansion) repeat, the same rule and message: they are told once, in the ad.
std::vector<Finding> NotRepeatedInAd(std::vector<Finding> templateFindings,
                                     const std::vector<Finding>& adFindings);

// What the file system says of the template an ad file names, for CheckNamedTemplate.
struct NamedTemplateFile
{
    bool exists = false;
    bool regularFile = false;
    bool kernelFile = false;      // on a file system of the kernel's, such as /proc
    bool offThisComputer = false; // on another machine, or a device (Windows)
    // The first hidden part of its path below the program's and the working folder, if any,
    // and whether it is the file itself.
    std::optional<std::string> hiddenPart;
    bool hiddenPartIsFile = false;
    std::string head; // its first kTemplateScan bytes
    std::string tail; // its last 7 bytes
};

// An ad file names its template by any path, so one from someone else may name a key or a
// password file that Generate Ad would put on the clipboard: an ad-template finding when the file
// is no template. A missing file is none (Generate Ad reports it).
std::optional<Finding> CheckNamedTemplate(std::string_view named, const NamedTemplateFile& file);

// The most characters a site takes for a description.
inline constexpr std::size_t kAdCharacterLimit = 500000;
// The widest fixed box that still fits a phone's view of a listing.
inline constexpr long kMaxFixedPixels = 700;
// The most characters of a mobile summary.
inline constexpr std::size_t kMobileSummaryLimit = 800;
// Findings of one rule shown before the rest are counted in one line.
inline constexpr std::size_t kFindingsPerRule = 100;

// The host of an http or https address, lower-case, without "www."; empty for any other.
std::string HostOfAddress(std::string_view address);

// Whether the host is one of the marketplace's own sites in some country.
bool IsMarketplaceHost(std::string_view host);
