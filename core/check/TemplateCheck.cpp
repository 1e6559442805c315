#include "core/check/TemplateCheck.h"

#include "core/ad/ClipboardText.h"
#include "core/check/HtmlTokenizer.h"
#include "core/template/TemplateKeys.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <optional>
#include <type_traits>

namespace {

constexpr std::string_view kIf = "IF ";
constexpr std::string_view kEndif = "ENDIF";
// What the clipboard text leaves out should be these two tags.
constexpr std::string_view kHtmlOpen = "<html>";
constexpr std::string_view kHtmlClose = "</html>";
static_assert(kHtmlOpen.size() == kClipboardHead && kHtmlClose.size() == kClipboardTail);
// Longer names are no slip of the finger; comparing them would only cost time.
constexpr std::size_t kNearMissLength = 40;
constexpr std::size_t kNearMissDistance = 2;
constexpr std::size_t kQuotedLength = 40;

// Made at the first finding: a clean template of many lines costs no index.
class LineIndex
{
public:
    explicit LineIndex(std::string_view text) : text_(text) {}

    Finding at(std::size_t offset, std::string_view rule, std::string message) const
    {
        if (!indexed_) {
            for (std::size_t at = text_.find('\n'); at != std::string_view::npos;
                 at = text_.find('\n', at + 1))
                starts_.push_back(at + 1);
            indexed_ = true;
        }
        const auto next = std::upper_bound(starts_.begin(), starts_.end(), offset);
        const std::size_t lineStart = next == starts_.begin() ? 0 : *(next - 1);
        return {std::size_t(next - starts_.begin()) + 1, offset - lineStart + 1, rule,
                std::move(message)};
    }

private:
    std::string_view text_;
    mutable bool indexed_ = false;
    mutable std::vector<std::size_t> starts_;
};

// Bytes as a message can show them: line breaks and other controls written out, long runs cut.
std::string shown(std::string_view bytes)
{
    std::string out;
    for (const char c : bytes.substr(0, kQuotedLength)) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else if (byte < 0x20) {
            constexpr std::string_view hex = "0123456789ABCDEF";
            out += "\\x";
            out += hex[byte >> 4];
            out += hex[byte & 0xF];
        } else
            out += c;
    }
    if (bytes.size() > kQuotedLength)
        out += "...";
    return out;
}

std::string placeholder(std::string_view name)
{
    return "\"{" + shown(name) + "}\"";
}

bool isColorKey(std::size_t key)
{
    return std::holds_alternative<ColorField>(kTemplateKeys[key].source);
}

bool isKnown(std::string_view name)
{
    if (name == kEndif || FindTemplateKey(name))
        return true;
    return name.starts_with(kIf) && FindTemplateKey(name.substr(kIf.size()));
}

// Case and blanks are the usual slips: compare without them.
std::string normalized(std::string_view name)
{
    std::string out;
    for (const char c : name) {
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
            out += (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
    }
    return out;
}

std::size_t editDistance(std::string_view a, std::string_view b)
{
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// The placeholder the author most likely meant, if the name is close to one.
std::optional<std::string> nearMiss(std::string_view name)
{
    // "x{{KEY}": the placeholder runs from the first brace, so the name holds the second.
    if (const auto brace = name.rfind('{'); brace != std::string_view::npos) {
        if (isKnown(name.substr(brace + 1)))
            return std::string(name.substr(brace + 1));
    }
    if (name.size() > 4 * kNearMissLength)
        return std::nullopt;
    const std::string wanted = normalized(name);
    if (wanted.empty() || wanted.size() > kNearMissLength)
        return std::nullopt;
    struct Candidate
    {
        std::string name;
        std::string normalized;
    };
    static const std::vector<Candidate> candidates = [] {
        std::vector<Candidate> all{{std::string(kEndif), normalized(kEndif)}};
        for (const auto& key : kTemplateKeys) {
            const std::string name(key.name);
            all.push_back({name, normalized(name)});
            all.push_back({std::string(kIf) + name, normalized(std::string(kIf) + name)});
        }
        return all;
    }();
    std::optional<std::string> best;
    std::size_t bestDistance = kNearMissDistance + 1;
    for (const auto& [candidate, normal] : candidates) {
        // The distance is at least the difference in length.
        if (std::max(wanted.size(), normal.size()) - std::min(wanted.size(), normal.size()) >
            kNearMissDistance)
            continue;
        const std::size_t distance = editDistance(wanted, normal);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = candidate;
        }
    }
    return best;
}

bool looksLikeCode(std::string_view name)
{
    return name.find_first_of(":;=(){}\"'\r\n") != std::string_view::npos;
}

bool startsWithTag(std::string_view bytes, std::string_view tag)
{
    return bytes.size() >= tag.size() &&
           std::equal(tag.begin(), tag.end(), bytes.begin(), [](char a, char b) {
               return a == ((b >= 'A' && b <= 'Z') ? char(b - 'A' + 'a') : b);
           });
}

void checkFrame(std::string_view templ, const LineIndex& lines, std::vector<Finding>& findings)
{
    const std::string_view head = templ.substr(0, kHtmlOpen.size());
    if (!startsWithTag(head, kHtmlOpen))
        findings.push_back(lines.at(0, "html-frame",
                                    "the clipboard text leaves out the first 6 bytes, \"" +
                                        shown(head) + "\", where \"<html>\" belongs"));
    const std::size_t tailAt = templ.size() - std::min(templ.size(), kHtmlClose.size());
    const std::string_view tail = templ.substr(tailAt);
    if (!startsWithTag(tail, kHtmlClose) || tail.size() < kHtmlClose.size())
        findings.push_back(lines.at(tailAt, "html-frame",
                                    "the clipboard text leaves out the last 7 bytes, \"" +
                                        shown(tail) + "\", where \"</html>\" belongs"));
}

} // namespace

std::vector<Finding> CheckTemplate(std::string_view templ)
{
    const LineIndex lines(templ);
    std::vector<Finding> findings;
    checkFrame(templ, lines, findings);
    struct OpenCondition
    {
        std::size_t offset;
        std::string_view key;
    };
    std::optional<OpenCondition> open;

    for (std::size_t pos = templ.find('{'); pos != std::string_view::npos;
         pos = templ.find('{', pos)) {
        const std::size_t close = templ.find('}', pos + 1);
        if (close == std::string_view::npos) {
            findings.push_back(lines.at(pos, "unclosed-brace",
                                        "this \"{\" is never closed: everything after it is lost"));
            break;
        }
        std::string_view name = templ.substr(pos + 1, close - pos - 1);
        name = name.substr(0, name.find('\0'));
        const std::size_t at = pos;
        pos = close + 1;

        if (name == kEndif) {
            if (!open)
                findings.push_back(
                    lines.at(at, "unmatched-endif", "this {ENDIF} closes no condition"));
            open.reset();
            continue;
        }
        if (name.starts_with(kIf)) {
            if (const auto key = FindTemplateKey(name.substr(kIf.size()))) {
                if (open) {
                    const Finding first = lines.at(open->offset, {}, {});
                    findings.push_back(lines.at(
                        at, "nested-condition",
                        "conditions do not nest: the next {ENDIF} also ends the {IF " +
                            std::string(open->key) + "} of line " + std::to_string(first.line) +
                            ", column " + std::to_string(first.column)));
                } else {
                    open = OpenCondition{at, kTemplateKeys[*key].name};
                }
                if (isColorKey(*key))
                    findings.push_back(lines.at(at, "colour-condition",
                                                "a colour is never empty, so " + placeholder(name) +
                                                    " never hides anything"));
                continue;
            }
        }
        if (FindTemplateKey(name))
            continue;
        if (const auto meant = nearMiss(name))
            findings.push_back(lines.at(at, "unknown-placeholder",
                                        placeholder(name) +
                                            " matches no key and vanishes; did you mean \"{" +
                                            *meant + "}\"?"));
        else if (looksLikeCode(name))
            findings.push_back(
                lines.at(at, "swallowed-block",
                         "this braced block looks like a style sheet or script; it is taken for a "
                         "placeholder and vanishes, braces and all"));
        else
            findings.push_back(lines.at(at, "unknown-placeholder",
                                        placeholder(name) + " matches no key and vanishes"));
    }
    if (open)
        findings.push_back(lines.at(open->offset, "unclosed-condition",
                                    "{IF " + std::string(open->key) +
                                        "} is never closed by {ENDIF}: when it is empty, "
                                        "everything after it is hidden"));
    std::stable_sort(findings.begin(), findings.end(), [](const Finding& a, const Finding& b) {
        return std::pair(a.line, a.column) < std::pair(b.line, b.column);
    });
    return findings;
}

namespace {

bool isAsciiAlnum(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

std::string lowerAscii(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    return out;
}

std::string_view trimmed(std::string_view text)
{
    const auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

// An attribute's address as a browser's URL parser reads it: references decoded, blanks and
// controls at either end dropped, tabs and line breaks inside removed.
std::string addressOf(std::string_view value)
{
    const std::string decoded = DecodeHtmlReferences(value);
    std::string out;
    for (const char c : trimmed(decoded)) {
        if (c != '\t' && c != '\n' && c != '\r')
            out += c;
    }
    return out;
}

std::string_view schemeOf(std::string_view address)
{
    const std::size_t colon = address.find(':');
    if (colon == std::string_view::npos || colon == 0)
        return {};
    for (std::size_t i = 0; i < colon; ++i) {
        const char c = address[i];
        if (!isAsciiAlnum(c) && c != '+' && c != '-' && c != '.')
            return {};
    }
    return address.substr(0, colon);
}

// A length in CSS or HTML pixels: digits, then "px" or nothing. Percentages and other units
// are not fixed pixels.
std::optional<long> pixels(std::string_view value, bool css)
{
    value = trimmed(value);
    std::size_t digits = 0;
    long number = 0;
    while (digits < value.size() && value[digits] >= '0' && value[digits] <= '9') {
        number = std::min(number * 10 + (value[digits] - '0'), 1000000000L);
        ++digits;
    }
    if (digits == 0)
        return std::nullopt;
    std::string_view unit = value.substr(digits);
    if (unit.starts_with('.')) // the fraction does not change which side of the limit it is
        unit = unit.substr(std::min(unit.find_first_not_of("0123456789", 1), unit.size()));
    unit = trimmed(unit);
    if (const std::size_t important = unit.find('!'); important != std::string_view::npos)
        unit = trimmed(unit.substr(0, important));
    const std::string lower = lowerAscii(unit);
    if (lower == "px" || (!css && lower.empty()) || (css && lower.empty() && number == 0))
        return number;
    return std::nullopt;
}

struct Pending
{
    std::size_t offset;
    std::string_view rule;
    std::string message;
    bool warning;
};

// The site rules over the tokens of one expansion. Sources of the numbers: eBay's Trading API
// guide, "Mobile-friendly listings" (the summary's 800 characters and its tags), eBay's
// "Active content policy" (scripts, forms, plug-ins), "Links policy" and "Offers to buy or
// sell outside of eBay policy" (links to other sites, e-mail addresses), and the mobile view's
// width: phones show a description some 360 pixels wide, and eBay's mobile-friendly tips take
// 700 pixels as the widest fixed box.
class AdRules : public HtmlTokenHandler
{
public:
    AdRules(std::string_view ad, std::string_view siteHost) : ad_(ad), siteHost_(siteHost)
    {
        // The clipboard leaves out the first 6 and the last 7 bytes; the rest is pasted.
        pastedBegin_ = std::min(ad.size(), kClipboardHead);
        pastedEnd_ = ad.size() - std::min(ad.size(), kClipboardTail);
    }

    void tagStart(std::string_view name, bool endTag, std::size_t offset, bool alternate) override
    {
        tag_.name.assign(name);
        tag_.endTag = endTag;
        tag_.offset = offset;
        tag_.mailto = tag_.hrefSeen = tag_.styleSheet = tag_.summary = false;
        tag_.oddQuotingReported = false;
        last_ = offset;
        // Every tag named below has four to eight letters; most tags of an ad have fewer.
        const bool named = name.size() >= 4 && name.size() <= 8;
        if (!endTag && named) {
            struct Refused
            {
                std::string_view tag;
                std::string_view rule;
            };
            static constexpr std::array<Refused, 9> refused = {{
                {"script", "no-script"},
                {"iframe", "no-iframe"},
                {"frame", "no-iframe"},
                {"frameset", "no-iframe"},
                {"form", "no-form"},
                {"object", "no-object"},
                {"applet", "no-object"},
                {"embed", "no-embed"},
                {"style", "style-sheet"},
            }};
            for (const auto& [refusedTag, rule] : refused) {
                if (name != refusedTag)
                    continue;
                if (rule == "style-sheet")
                    warn(offset, rule,
                         "<style> is stripped by many sites: put the styles into style=\"\" "
                         "attributes");
                else
                    error(offset, rule, [name] {
                        return "<" + std::string(name) + "> is not allowed in a description";
                    });
            }
        }
        if (named && (name == "html" || name == "head" || name == "body") &&
            offset >= pastedBegin_ && offset < pastedEnd_)
            // A second <html> or <body> is merged into the site's own page, attributes and all.
            error(offset, "document-tag",
                  "<" + std::string(endTag ? "/" : "") + std::string(name) +
                      "> inside the pasted part: the site's page has its own");
        const bool endsSummary =
            summary_ && endTag && name == summary_->element && summary_->depth == 1;
        if (summary_ && !alternate && !endsSummary && !isSummaryMarkup(name)) {
            if (!summary_->markupReported)
                error(offset, "mobile-summary",
                      "<" + std::string(endTag ? "/" : "") + std::string(name) +
                          "> in the mobile summary: only lists, <br> and &nbsp; are kept there");
            summary_->markupReported = true;
        }
    }

    void attribute(std::string_view name, std::string_view value, std::size_t nameOffset,
                   std::size_t, bool) override
    {
        if (tag_.endTag)
            return;
        if (name.size() > 2 && name.starts_with("on")) {
            error(nameOffset, "no-event-handler", [name] {
                return "the event handler " + std::string(name) +
                       " is not allowed in a description";
            });
            return;
        }
        if (name == "href" || name == "src" || name == "background" || name == "xlink:href" ||
            name == "poster" || name == "action" || name == "formaction")
            address(name, value, nameOffset);
        else if (name == "width" || name == "height")
            fixedSize(name, pixels(value, false), nameOffset);
        else if (name == "style")
            style(value, nameOffset);
        else if (name == "rel" && tag_.name == "link")
            tag_.styleSheet = lowerAscii(value).find("stylesheet") != std::string::npos;
        else if (name == "property" && lowerAscii(trimmed(value)) == "description")
            tag_.summary = true;
    }

    void tagEnd(std::size_t end, bool closed, bool alternate) override
    {
        if (!closed)
            error(tag_.offset, "unclosed-markup",
                  alternate ? "this tag runs past the end of the <" + rawTextElement() +
                                  "> that holds it: browsers and sites may read it differently"
                            : "this tag is never closed: pasted into the site's page, it takes "
                              "in the page's own markup");
        if (tag_.styleSheet)
            warn(tag_.offset, "style-sheet",
                 "a <link> to a style sheet is stripped by many sites: put the styles into "
                 "style=\"\" attributes");
        if (alternate)
            return;
        if (tag_.name == "a" && !tag_.endTag)
            inMailto_ = tag_.mailto;
        else if (tag_.name == "a")
            inMailto_ = false;
        if (tag_.name.size() >= 3 && !tag_.endTag && contentAfterTag(tag_.name))
            rawText_ = tag_.name;
        else if (tag_.endTag && !rawText_.empty() && tag_.name == rawText_)
            rawText_.clear();
        trackSummary(end);
    }

    void text(std::size_t offset, std::size_t length, bool alternate) override
    {
        if (!alternate && !inMailto_)
            emailAddresses(offset, length);
    }

    void comment(std::size_t offset, std::size_t, bool closed, bool alternate) override
    {
        last_ = offset;
        if (!closed)
            error(offset, "unclosed-markup",
                  alternate ? "this comment runs past the end of the <" + rawTextElement() +
                                  "> that holds it: browsers and sites may read it differently"
                            : "this comment is never closed: pasted into the site's page, it "
                              "hides the page's own markup");
    }

    void oddQuoting(std::size_t offset, bool) override
    {
        if (tag_.oddQuotingReported)
            return;
        tag_.oddQuotingReported = true;
        warn(offset, "odd-quoting",
             "a quote or \"<\" inside an unquoted value or a name: a browser splits this tag as "
             "it likes and a site's filter may not; put values in double quotes");
    }

    void finish()
    {
        if (summary_)
            summaryEnds(ad_.size());
        if (ad_.size() > kClipboardReadBack)
            error(kClipboardReadBack, "clipboard-limit",
                  "the ad has " + std::to_string(ad_.size()) +
                      " bytes; the clipboard receives only its first " +
                      std::to_string(kClipboardReadBack));
        if (ad_.size() > kAdCharacterLimit)
            error(kAdCharacterLimit, "max-length",
                  "the ad has " + std::to_string(ad_.size()) +
                      " characters; a description may have at most " +
                      std::to_string(kAdCharacterLimit));
        for (const auto& [rule, more] : unshown_)
            pending_.push_back({more.first, rule,
                                std::to_string(more.second) +
                                    " more findings of this rule from here on are not shown",
                                more.warning});
    }

    void failed(std::string_view what)
    {
        error(last_, "check-failed",
              "the check stopped here (" + std::string(what) + "): what follows is unchecked");
    }

    std::vector<Pending>& pending() { return pending_; }

private:
    struct Tag
    {
        std::string name;
        bool endTag = false;
        std::size_t offset = 0;
        bool mailto = false;
        bool hrefSeen = false;
        bool styleSheet = false;
        bool summary = false;
        bool oddQuotingReported = false;
    };
    struct Summary
    {
        std::size_t offset;
        std::size_t contentStart;
        std::string element;
        int depth = 1;
        bool markupReported = false;
    };
    struct Unshown
    {
        std::size_t first;
        std::size_t second;
        bool warning;
    };

    static bool isSummaryMarkup(std::string_view name)
    {
        return name == "ul" || name == "ol" || name == "li" || name == "br";
    }

    static bool contentAfterTag(std::string_view name)
    {
        for (const std::string_view raw : {"script", "style", "textarea", "title", "xmp", "iframe",
                                           "noembed", "noframes", "noscript", "plaintext"}) {
            if (name == raw)
                return true;
        }
        return false;
    }

    std::string rawTextElement() const { return rawText_.empty() ? "style" : rawText_; }

    bool take(std::size_t offset, std::string_view rule, bool warning)
    {
        auto& count = shown_[rule];
        if (count < kFindingsPerRule) {
            ++count;
            return true;
        }
        auto [it, fresh] = unshown_.try_emplace(rule, Unshown{offset, 0, warning});
        ++it->second.second;
        return false;
    }

    // The message is a text, or what makes it: made only for a finding that is shown.
    template <typename Message>
    void report(std::size_t offset, std::string_view rule, Message&& message, bool warning)
    {
        if (!take(offset, rule, warning))
            return;
        if constexpr (std::is_invocable_v<Message>)
            pending_.push_back({offset, rule, message(), warning});
        else
            pending_.push_back(
                {offset, rule, std::string(std::forward<Message>(message)), warning});
    }

    template <typename Message>
    void error(std::size_t offset, std::string_view rule, Message&& message)
    {
        report(offset, rule, std::forward<Message>(message), false);
    }

    template <typename Message>
    void warn(std::size_t offset, std::string_view rule, Message&& message)
    {
        report(offset, rule, std::forward<Message>(message), true);
    }

    void address(std::string_view name, std::string_view value, std::size_t offset)
    {
        const bool link = name == "href" || name == "xlink:href";
        const std::string target = addressOf(value);
        const std::string scheme = lowerAscii(schemeOf(target));
        if (link && name == "href" && !tag_.hrefSeen) {
            // A browser keeps the first of two attributes of one name.
            tag_.hrefSeen = true;
            tag_.mailto = scheme == "mailto";
        }
        const std::string written = "=\"" + shown(value) + "\"";
        if (scheme == "javascript" || scheme == "vbscript") {
            error(offset, "no-script",
                  "this address runs a script: " + std::string(name) + written);
            return;
        }
        const bool https =
            scheme == "https" && target.size() > 6 && target.compare(6, 2, "//") == 0;
        const bool elsewhere = link && (scheme == "mailto" || target.starts_with('#'));
        if (!https && !elsewhere) {
            error(offset, "https-only",
                  std::string(link ? "a link" : "a picture") +
                      " must be addressed over https: " + std::string(name) + written);
            return;
        }
        if (link && https && !siteHost_.empty() && (tag_.name == "a" || tag_.name == "area")) {
            const std::string host = HostOfAddress(target);
            const bool onSite = host == siteHost_ || host.ends_with("." + siteHost_) ||
                                siteHost_.ends_with("." + host);
            if (!onSite)
                warn(offset, "off-site-link",
                     "this link leaves the auction site for " + shown(host) +
                         ": many sites allow links only to their own pages");
        }
    }

    void fixedSize(std::string_view property, std::optional<long> size, std::size_t offset)
    {
        if (size && *size > kMaxFixedPixels)
            error(offset, "fixed-size",
                  std::string(property) + " of " + std::to_string(*size) +
                      " pixels: wider or taller than " + std::to_string(kMaxFixedPixels) +
                      ", it does not fit a phone; use max-width:100% or a percentage");
    }

    void style(std::string_view value, std::size_t offset)
    {
        const std::string css = DecodeHtmlReferences(value);
        std::string_view rest = css;
        while (!rest.empty()) {
            const std::size_t semicolon = rest.find(';');
            const std::string_view declaration = rest.substr(0, semicolon);
            rest = semicolon == std::string_view::npos ? std::string_view()
                                                       : rest.substr(semicolon + 1);
            const std::size_t colon = declaration.find(':');
            if (colon == std::string_view::npos)
                continue;
            const std::string property = lowerAscii(trimmed(declaration.substr(0, colon)));
            if (property == "width" || property == "min-width" || property == "height" ||
                property == "min-height")
                fixedSize(property, pixels(declaration.substr(colon + 1), true), offset);
        }
    }

    void trackSummary(std::size_t end)
    {
        if (summary_) {
            if (tag_.name == summary_->element) {
                summary_->depth += tag_.endTag ? -1 : 1;
                if (summary_->depth == 0)
                    summaryEnds(tag_.offset);
            }
            return;
        }
        if (tag_.summary && !tag_.endTag)
            summary_ = Summary{tag_.offset, end, tag_.name};
    }

    void summaryEnds(std::size_t end)
    {
        // Tags count toward the limit too.
        const std::size_t length = end - std::min(end, summary_->contentStart);
        if (length > kMobileSummaryLimit)
            error(summary_->offset, "mobile-summary",
                  "the mobile summary has " + std::to_string(length) +
                      " characters; a phone shows at most " + std::to_string(kMobileSummaryLimit) +
                      ": put a short text there");
        summary_.reset();
    }

    // An address written as text, outside the mailto: link meant for it.
    void emailAddresses(std::size_t offset, std::size_t length)
    {
        const std::string_view text = ad_.substr(offset, length);
        const auto local = [](char c) { return isAsciiAlnum(c) || std::strchr("._%+-", c); };
        const auto domain = [](char c) { return isAsciiAlnum(c) || c == '.' || c == '-'; };
        for (std::size_t at = text.find('@'); at != std::string_view::npos;
             at = text.find('@', at + 1)) {
            std::size_t begin = at;
            while (begin > 0 && local(text[begin - 1]) && text[begin - 1] != '\0')
                --begin;
            std::size_t end = at + 1;
            while (end < text.size() && domain(text[end]))
                ++end;
            std::string_view host = text.substr(at + 1, end - at - 1);
            while (!host.empty() && (host.back() == '.' || host.back() == '-'))
                host.remove_suffix(1);
            const std::size_t dot = host.rfind('.');
            if (begin == at || dot == std::string_view::npos || dot == 0 ||
                host.size() - dot - 1 < 2)
                continue;
            const std::string_view tld = host.substr(dot + 1);
            if (!std::all_of(tld.begin(), tld.end(), [](char c) {
                    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
                }))
                continue;
            error(offset + begin, "email-address", [&] {
                return "the e-mail address " +
                       shown(text.substr(begin, at + 1 + host.size() - begin)) +
                       " is written into the ad: sites refuse contact details outside a mailto: "
                       "link";
            });
        }
    }

    std::string_view ad_;
    std::string siteHost_;
    std::size_t pastedBegin_ = 0;
    std::size_t pastedEnd_ = 0;
    std::size_t last_ = 0;
    Tag tag_;
    bool inMailto_ = false;
    std::string rawText_;
    std::optional<Summary> summary_;
    std::map<std::string_view, std::size_t> shown_;
    std::map<std::string_view, Unshown> unshown_;
    std::vector<Pending> pending_;
};

// Line and column of each finding, in one pass over the text.
std::vector<Finding> located(std::string_view text, std::vector<Pending>& pending)
{
    std::stable_sort(pending.begin(), pending.end(),
                     [](const Pending& a, const Pending& b) { return a.offset < b.offset; });
    std::vector<Finding> findings;
    findings.reserve(pending.size());
    std::size_t line = 1;
    std::size_t lineStart = 0;
    std::size_t scanned = 0;
    for (Pending& p : pending) {
        const std::size_t offset = std::min(p.offset, text.size());
        while (scanned < offset) {
            const void* found = std::memchr(text.data() + scanned, '\n', offset - scanned);
            if (!found) {
                scanned = offset;
                break;
            }
            scanned = std::size_t(static_cast<const char*>(found) - text.data()) + 1;
            ++line;
            lineStart = scanned;
        }
        Finding finding{line, offset - lineStart + 1, p.rule, std::move(p.message), p.warning};
        if (findings.empty() || !(findings.back() == finding))
            findings.push_back(std::move(finding));
    }
    return findings;
}

} // namespace

std::string HostOfAddress(std::string_view address)
{
    const std::string lower = lowerAscii(trimmed(address));
    std::string_view rest = lower;
    if (rest.starts_with("https://"))
        rest.remove_prefix(8);
    else if (rest.starts_with("http://"))
        rest.remove_prefix(7);
    else
        return {};
    rest = rest.substr(0, rest.find_first_of("/?#\\"));
    if (const std::size_t userinfo = rest.rfind('@'); userinfo != std::string_view::npos)
        rest.remove_prefix(userinfo + 1);
    rest = rest.substr(0, rest.find(':'));
    if (rest.starts_with("www."))
        rest.remove_prefix(4);
    return std::string(rest);
}

std::vector<Finding> CheckAd(std::string_view expansion, std::string_view siteHost)
{
    AdRules rules(expansion, siteHost);
    try {
        TokenizeHtml(expansion, rules);
    } catch (const std::exception& failure) {
        // Whatever stops the scan is a finding: nothing after it was looked at.
        rules.failed(failure.what());
    }
    rules.finish();
    return located(expansion, rules.pending());
}

bool HoldsText(std::string_view templ)
{
    const std::string_view head = templ.substr(0, kTextScan);
    return std::none_of(head.begin(), head.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f') || byte == 0x7F;
    });
}
