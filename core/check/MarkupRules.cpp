#include "core/check/MarkupRules.h"

#include "core/ad/ClipboardText.h"
#include "core/check/Addresses.h"
#include "core/check/CheckText.h"
#include "core/check/DeclaredEncoding.h"
#include "core/check/EventHandlers.h"
#include "core/check/HtmlTokenizer.h"
#include "core/check/PhoneRules.h"
#include "core/check/SiteHosts.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

namespace check {

namespace {

// The name as it is where every placeholder in it is empty (the template engine's reading: a
// "{" to the next "}").
std::string withPlaceholdersEmpty(std::string_view name)
{
    std::string out;
    for (std::size_t at = 0; at < name.size();) {
        const std::size_t open = name.find('{', at);
        out += name.substr(at, open - at);
        if (open == std::string_view::npos)
            break;
        const std::size_t close = name.find('}', open);
        if (close == std::string_view::npos)
            break;
        at = close + 1;
    }
    return out;
}

bool holdsImport(std::string_view css)
{
    return lowerAscii(css).find("@import") != std::string::npos;
}

// HTML § 4.2.5.3, the shared declarative refresh steps: after blanks, a time of digits (or a
// "." where they would be), then the end, a blank, ";" or ","; anything else refreshes nothing.
bool refreshes(std::string_view content)
{
    const auto blank = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
    };
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    std::size_t p = 0;
    while (p < content.size() && blank(content[p]))
        ++p;
    const std::size_t time = p;
    while (p < content.size() && digit(content[p]))
        ++p;
    if (p == time && (p == content.size() || content[p] != '.'))
        return false;
    while (p < content.size() && (digit(content[p]) || content[p] == '.'))
        ++p;
    return p == content.size() || blank(content[p]) || content[p] == ';' || content[p] == ',';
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
    if (equalsNoCase(unit, "px") || (!css && unit.empty()) || (css && unit.empty() && number == 0))
        return number;
    return std::nullopt;
}

// What each byte can be in an e-mail address written as text: its local part, its domain.
constexpr std::uint8_t kLocal = 1;
constexpr std::uint8_t kDomain = 2;
constexpr auto kAddressBytes = [] {
    std::array<std::uint8_t, 256> kinds{};
    for (int c = 0; c < 256; ++c) {
        if (isAsciiAlnum(char(c)))
            kinds[std::size_t(c)] = kLocal | kDomain;
    }
    for (const char c : {'.', '-'})
        kinds[std::uint8_t(c)] = kLocal | kDomain;
    for (const char c : {'_', '%', '+'})
        kinds[std::uint8_t(c)] = kLocal;
    return kinds;
}();

// HTML § 4.12.1.1 and "prepare the script element": what a script element's type and
// language make of it. Only a JavaScript MIME type, "module", and the types that make the
// browser fetch (importmap, speculationrules) run anything; any other type is a data block.
bool scriptRuns(std::optional<std::string_view> type, std::optional<std::string_view> language)
{
    std::string kind;
    if (type && !type->empty())
        kind = lowerAscii(trimmed(DecodeHtmlReferences(*type)));
    else if (!type && language && !language->empty())
        kind = "text/" + lowerAscii(DecodeHtmlReferences(*language));
    else
        return true;
    // MIME Sniffing § 4.6, the JavaScript MIME type essences; a parameter after one is taken
    // as running too, which can only warn more.
    static constexpr auto javascript = std::to_array<std::string_view>({
        "application/ecmascript",
        "application/javascript",
        "application/x-ecmascript",
        "application/x-javascript",
        "text/ecmascript",
        "text/javascript",
        "text/javascript1.0",
        "text/javascript1.1",
        "text/javascript1.2",
        "text/javascript1.3",
        "text/javascript1.4",
        "text/javascript1.5",
        "text/jscript",
        "text/livescript",
        "text/x-ecmascript",
        "text/x-javascript",
        "module",
        "importmap",
        "speculationrules",
    });
    const std::string_view essence =
        trimmed(std::string_view(kind).substr(0, std::string_view(kind).find(';')));
    return std::find(javascript.begin(), javascript.end(), essence) != javascript.end();
}

// The elements and attributes the rules single out.
enum class Element : std::uint8_t {
    Other,
    A,
    Animate,
    Applet,
    Area,
    Audio,
    Base,
    Body,
    Br,
    Button,
    Embed,
    FeImage,
    FencedFrame,
    Form,
    Frame,
    Frameset,
    Head,
    Html,
    Iframe,
    Image,
    Img,
    Input,
    Li,
    Link,
    Meta,
    Object,
    Ol,
    Portal,
    Script,
    Set,
    Source,
    Style,
    Textarea,
    Track,
    Ul,
    Video,
};

constexpr HtmlNameTable<Element> kElements({
    {"a", Element::A},
    {"animate", Element::Animate},
    {"applet", Element::Applet},
    {"area", Element::Area},
    {"audio", Element::Audio},
    {"base", Element::Base},
    {"body", Element::Body},
    {"br", Element::Br},
    {"button", Element::Button},
    {"embed", Element::Embed},
    {"feimage", Element::FeImage},
    {"fencedframe", Element::FencedFrame},
    {"form", Element::Form},
    {"frame", Element::Frame},
    {"frameset", Element::Frameset},
    {"head", Element::Head},
    {"html", Element::Html},
    {"iframe", Element::Iframe},
    {"image", Element::Image},
    {"img", Element::Img},
    {"input", Element::Input},
    {"li", Element::Li},
    {"link", Element::Link},
    {"meta", Element::Meta},
    {"object", Element::Object},
    {"ol", Element::Ol},
    {"portal", Element::Portal},
    {"script", Element::Script},
    {"set", Element::Set},
    {"source", Element::Source},
    {"style", Element::Style},
    {"textarea", Element::Textarea},
    {"track", Element::Track},
    {"ul", Element::Ul},
    {"video", Element::Video},
});

enum class Attr : std::uint8_t {
    Other,
    Href,
    XlinkHref,
    Src,
    Background,
    Poster,
    Action,
    FormAction,
    Width,
    Height,
    Style,
    Property,
    Rel,
    HttpEquiv,
    Type,
    Language,
    AttributeName,
    AnimatedValue,
    Srcset,
    Content,
};

constexpr HtmlNameTable<Attr> kAttributes({
    {"href", Attr::Href},
    {"xlink:href", Attr::XlinkHref},
    {"src", Attr::Src},
    {"background", Attr::Background},
    {"poster", Attr::Poster},
    {"action", Attr::Action},
    {"formaction", Attr::FormAction},
    {"width", Attr::Width},
    {"height", Attr::Height},
    {"style", Attr::Style},
    {"property", Attr::Property},
    {"rel", Attr::Rel},
    {"http-equiv", Attr::HttpEquiv},
    {"type", Attr::Type},
    {"language", Attr::Language},
    {"attributename", Attr::AttributeName},
    // SVG Animations § 2.5: "by" adds to a value, and an address is no value that adds up.
    {"to", Attr::AnimatedValue},
    {"from", Attr::AnimatedValue},
    {"values", Attr::AnimatedValue},
    {"srcset", Attr::Srcset},
    {"content", Attr::Content},
});

// The site rules over the tokens of one reading, an expansion's or a template's. Sources of the
// numbers: eBay's Trading API guide, "Mobile-friendly listings" (the summary's 800 characters
// and its tags), eBay's "Active content policy" (scripts, forms, plug-ins, and pages that go
// elsewhere by themselves), "Links policy" and "Offers to buy or sell outside of eBay policy"
// (links to other sites, e-mail addresses), and the mobile view's width: phones show a
// description some 360 pixels wide, and eBay's mobile-friendly tips take 700 pixels as the
// widest fixed box.
class MarkupRules final : public HtmlTokenHandler
{
public:
    MarkupRules(FollowedText& text, std::string_view siteHost, Reading reading, Findings& findings)
        : text_(text), siteHost_(siteHost), reading_(reading), findings_(findings)
    {
        siteIsMarketplace_ = IsMarketplaceHost(siteHost_);
        text_.countInto(findings_);
        text_.hold(0);
        if (reading_ == Reading::Ad) {
            // Told of at the end, by which time what lies there may be gone.
            findings_.want(0);
            findings_.want(kClipboardReadBack);
            findings_.want(kAdCharacterLimit);
        }
    }

    void tagStart(std::string_view name, std::uint64_t nameHash, bool endTag, std::size_t offset,
                  Namespace ns, bool inert) override
    {
        tag_.reset();
        tag_.name = name;
        tag_.element = kElements.find(name, nameHash, Element::Other);
        tag_.endTag = endTag;
        tag_.offset = offset;
        tag_.ns = ns;
        tag_.inert = inert;
        last_ = offset;
        text_.hold(offset); // where the check would say it stopped
        if (inert)
            return; // <template> content: nothing in it runs, loads or shows
        const Element element = ns == Namespace::Html ? tag_.element : Element::Other;
        if (element == Element::Frameset)
            framesets_ =
                endTag ? framesets_ - std::min<std::size_t>(framesets_, 1) : framesets_ + 1;
        if (endTag && tag_.element == Element::Style)
            mathStyle_ = false;
        if (!endTag)
            refused(name, ns, offset);
        if (!endTag && holdsPlaceholder(name))
            emptiedElement(name, offset);
        if ((element == Element::Html || element == Element::Head || element == Element::Body) &&
            pasted(offset)) {
            // A second <html> or <body> is merged into the site's own page, attributes and all.
            // One page's tags are one fault: told once, at the first.
            if (documentTag_) {
                ++documentTag_->more;
            } else {
                findings_.want(offset);
                documentTag_ = DocumentTag{offset, "<" + std::string(endTag ? "/" : "") +
                                                       std::string(name) + ">"};
            }
        }
        const bool endsSummary =
            summary_ && endTag && name == summary_->element && summary_->depth == 1;
        if (summary_ && !endsSummary && !isSummaryMarkup()) {
            if (!summary_->markupReported)
                report(offset, RuleIndex("mobile-summary"), [&] {
                    return "<" + std::string(endTag ? "/" : "") + std::string(name) +
                           "> in the mobile summary: only lists, <br> and &nbsp; are kept there";
                });
            summary_->markupReported = true;
        }
    }

    void attribute(std::string_view name, std::uint64_t nameHash, std::string_view value,
                   std::size_t nameOffset, std::size_t) override
    {
        if (tag_.endTag || tag_.inert)
            return;
        tag_.held = true;
        if (isEventHandler(name)) {
            report(nameOffset, RuleIndex("no-event-handler"), [name] {
                return "the event handler " + std::string(name) +
                       " is not allowed in a description";
            });
            return;
        }
        if (holdsPlaceholder(name)) {
            const std::string emptied = withPlaceholdersEmpty(name);
            if (isEventHandler(emptied))
                report(nameOffset, RuleIndex("no-event-handler"), [&] {
                    return shown(text_.seen().substr(nameOffset, name.size())) +
                           " is the event handler " + emptied +
                           " when its placeholder is empty, which is not allowed in a description";
                });
            return;
        }
        const Attribute attribute{value, nameOffset};
        const bool svg = tag_.ns == Namespace::Svg;
        const bool html = tag_.ns == Namespace::Html;
        switch (kAttributes.find(name, nameHash, Attr::Other)) {
        case Attr::XlinkHref:
            if (!svg)
                break;
            [[fallthrough]];
        case Attr::Href:
            // A <link> in any namespace, for the preload scanner, which knows none.
            if (tag_.element == Element::Link)
                tag_.linkHref = attribute;
            if (!html && !svg)
                break; // MathML's href is followed by no browser a listing is seen in
            if (!(html && tag_.element == Element::Link) && !(svg && isAnimation()))
                address(name, attribute);
            break;
        case Attr::Src:
            if (tag_.element == Element::Script)
                tag_.src = attribute;
            [[fallthrough]];
        case Attr::Background:
        case Attr::Poster:
            if (html)
                address(name, attribute);
            break;
        // HTML § 4.10.18.6: only a form has an action, only a button or input a formaction.
        case Attr::Action:
            if (html && tag_.element == Element::Form)
                address(name, attribute);
            break;
        case Attr::FormAction:
            if (html && (tag_.element == Element::Button || tag_.element == Element::Input))
                address(name, attribute);
            break;
        case Attr::Srcset:
            if (html && (tag_.element == Element::Img || tag_.element == Element::Source))
                srcset(attribute);
            break;
        case Attr::Content:
            tag_.content = attribute;
            break;
        case Attr::Width:
            if (html && !holdsPlaceholder(value))
                tagWidth_.attribute(value, nameOffset);
            [[fallthrough]];
        case Attr::Height:
            if (!holdsPlaceholder(value))
                fixedSize(name, pixels(value, false), nameOffset);
            break;
        case Attr::Style:
            style(value, nameOffset);
            break;
        case Attr::Property:
            tag_.summary = tag_.summary || equalsNoCase(trimmed(value), "description");
            break;
        case Attr::Rel:
            tag_.rel = attribute;
            break;
        case Attr::HttpEquiv:
            tag_.httpEquiv = attribute;
            break;
        case Attr::Type:
            tag_.type = attribute;
            break;
        case Attr::Language:
            tag_.language = attribute;
            break;
        case Attr::AttributeName:
            if (svg)
                tag_.attributeName = attribute;
            break;
        case Attr::AnimatedValue:
            if (svg)
                tag_.animated.push_back(attribute);
            break;
        case Attr::Other:
            if (html && !holdsPlaceholder(value))
                if (auto small = phone::SmallLegacyFont(tag_.name, name, value))
                    report(nameOffset, RuleIndex("small-font"), std::move(*small));
            break;
        }
    }

    // The preload scanner reads a tag's attributes one after another, so the last of a name
    // is the one it acts on.
    void repeatedAttribute(std::string_view name, std::uint64_t nameHash, std::string_view value,
                           std::size_t nameOffset) override
    {
        if (tag_.endTag || tag_.inert)
            return;
        const Attribute attribute{value, nameOffset};
        switch (kAttributes.find(name, nameHash, Attr::Other)) {
        case Attr::Rel:
            tag_.lastRel = attribute;
            break;
        case Attr::Type:
            tag_.lastType = attribute;
            break;
        case Attr::Href:
            if (tag_.element != Element::Link)
                return;
            tag_.lastAddress = attribute;
            break;
        case Attr::Src:
            if (tag_.element != Element::Script)
                return;
            tag_.lastAddress = attribute;
            break;
        default:
            return;
        }
        tag_.held = true;
    }

    void tagEnd(std::size_t end, bool closed) override
    {
        if (!closed)
            report(tag_.offset, RuleIndex("unclosed-markup"),
                   "this tag is never closed: pasted into the site's page, it takes in the "
                   "page's own markup");
        if (tag_.inert)
            return;
        // Only the elements the rules single out need the whole start tag.
        if (!tag_.endTag && tag_.element != Element::Other)
            startTagEnds();
        if (tag_.ns == Namespace::Html && tag_.element == Element::A)
            inMailto_ = !tag_.endTag && tag_.mailto;
        if (tagWidth_.touched())
            phoneWidth();
        trackSummary(end);
    }

    void text(std::size_t offset, std::size_t length, bool inert) override
    {
        if (inert)
            return;
        if (summary_)
            summaryText(offset, length);
        if (!inMailto_)
            emailAddresses(offset, length);
        if (mathStyle_ && holdsImport(text_.seen().substr(offset, length))) {
            mathStyle_ = false;
            report(*mathStyleAt_, RuleIndex("style-sheet"),
                   "the browser's preload scanner fetches the @import in this <style>, though "
                   "inside <math> the page makes no style sheet of it: remove it");
        }
    }

    void elementText(std::string_view element, std::size_t offset, std::size_t length, bool closed,
                     bool inert) override
    {
        if (!closed)
            report(tag_.offset, RuleIndex("unclosed-markup"), [&] {
                return "this <" + std::string(element) +
                       "> is never closed: pasted into the site's page, it takes in the "
                       "page's own markup";
            });
        if (inert)
            return;
        // HTML § 13.2.6.4.8: a script whose end tag never comes is marked "already started"
        // at the end of the input and never runs.
        if (tag_.element == Element::Script && closed &&
            scriptRuns(valueOf(tag_.type), valueOf(tag_.language)))
            report(tag_.offset, RuleIndex("no-script"), "<script> is not allowed in a description");
        if (tag_.element == Element::Textarea && !inMailto_)
            emailAddresses(offset, length);
        if (tag_.element == Element::Style && tag_.ns != Namespace::MathMl)
            styleSheetFonts(offset, length);
    }

    void comment(std::size_t offset, std::size_t, bool closed) override
    {
        last_ = offset;
        text_.hold(offset); // where the check would say it stopped
        if (!closed)
            report(offset, RuleIndex("unclosed-markup"),
                   "this comment is never closed: pasted into the site's page, it hides the "
                   "page's own markup");
    }

    void oddQuoting(std::size_t offset) override
    {
        if (tag_.oddQuotingReported)
            return;
        tag_.oddQuotingReported = true;
        report(offset, RuleIndex("odd-quoting"),
               "a quote or \"<\" inside an unquoted value or a name: a browser splits this tag as "
               "it likes and a site's filter may not; put values in double quotes");
    }

    void finish()
    {
        if (documentTag_)
            report(documentTag_->offset, RuleIndex("document-tag"), [&] {
                return documentTag_->tag + " inside the pasted part" +
                       (documentTag_->more == 0
                            ? std::string()
                            : ", and " + std::to_string(documentTag_->more) +
                                  " more <html>, <head> or <body> tags after it") +
                       ": the site's page has its own";
            });
        declaredEncoding();
        if (reading_ == Reading::Template)
            return; // the lengths are the ad's, once the values are in
        const std::size_t size = text_.whole().size();
        if (summary_)
            summaryEnds(size);
        if (!summarySeen_)
            summaryMissing(size);
        if (size > kClipboardReadBack)
            report(kClipboardReadBack, RuleIndex("clipboard-limit"),
                   "the ad has " + std::to_string(size) +
                       " bytes; the clipboard receives only its first " +
                       std::to_string(kClipboardReadBack));
        if (size > kAdCharacterLimit)
            report(kAdCharacterLimit, RuleIndex("max-length"),
                   "the ad has " + std::to_string(size) +
                       " characters; a description may have at most " +
                       std::to_string(kAdCharacterLimit));
    }

    // A page that declares another encoding than the one it is written in is read otherwise
    // than checked: ISO-2022-JP's escapes swallow the quote before an attribute.
    void declaredEncoding()
    {
        const auto declared = prescannedEncoding(text_.head().substr(0, kPrescanBytes));
        if (declared && !isOwnEncoding(declared->label))
            report(declared->offset, RuleIndex("declared-encoding"), [&] {
                return "this <meta> declares the encoding \"" + shown(declared->label) +
                       "\", but the ad is written in windows-1252: a browser reads the page "
                       "through the declared one, markup and all, otherwise than it was "
                       "checked; remove the declaration";
            });
    }

    void failed(std::string_view what)
    {
        report(last_, RuleIndex("check-failed"),
               "the check stopped here (" + std::string(what) + "): what follows is unchecked");
    }

private:
    struct Attribute
    {
        std::string_view value;
        std::size_t offset;
    };
    struct Tag
    {
        std::string_view name; // in the tokenizer, until the next tag
        Element element = Element::Other;
        bool endTag = false;
        std::size_t offset = 0;
        Namespace ns = Namespace::Html;
        bool inert = false;
        bool mailto = false;
        bool hrefSeen = false;
        bool summary = false;
        bool oddQuotingReported = false;
        // Whether the tag has had an attribute, the only way what follows is set: most tags
        // have none, and clearing it all at each of them was a tenth of the work on bare tags.
        bool held = false;
        std::optional<Attribute> linkHref, rel, httpEquiv, type, language, attributeName, src,
            content;
        // The last of a repeated rel, type, and href or src, as the preload scanner reads them.
        std::optional<Attribute> lastRel, lastType, lastAddress;
        std::vector<Attribute> animated;

        // Keeps what it holds allocated for the next tag.
        void reset()
        {
            oddQuotingReported = false;
            if (!held)
                return;
            held = mailto = hrefSeen = summary = false;
            linkHref = rel = httpEquiv = type = language = attributeName = src = content =
                std::nullopt;
            lastRel = lastType = lastAddress = std::nullopt;
            animated.clear();
        }
    };
    struct DocumentTag
    {
        std::size_t offset;
        std::string tag;
        std::size_t more = 0;
    };
    struct Summary
    {
        std::size_t offset;
        std::size_t contentStart;
        std::string element;
        int depth = 1;
        bool markupReported = false;
        std::size_t referenceBytes = 0; // beyond the one character each reference counts as
    };

    static std::optional<std::string_view> valueOf(const std::optional<Attribute>& attribute)
    {
        return attribute ? std::optional(attribute->value) : std::nullopt;
    }

    bool isSummaryMarkup() const
    {
        return tag_.ns == Namespace::Html &&
               (tag_.element == Element::Ul || tag_.element == Element::Ol ||
                tag_.element == Element::Li || tag_.element == Element::Br);
    }

    // Whether it is a warning is the rule's entry's to say.
    template <typename Message>
    void report(std::size_t offset, std::size_t rule, Message&& message)
    {
        findings_.add(offset, rule, std::forward<Message>(message));
    }

    // In a template, a value that holds a placeholder is judged only once the value is in.
    bool holdsPlaceholder(std::string_view value) const
    {
        return reading_ == Reading::Template && value.find('{') != std::string_view::npos;
    }

    bool isAnimation() const
    {
        return tag_.element == Element::Set || tag_.element == Element::Animate;
    }

    // What an element is, as the tree builder makes it: only HTML elements of these names are
    // frames, forms and plug-ins; inside <svg> or <math> they are inert.
    void refused(std::string_view name, Namespace ns, std::size_t offset)
    {
        if (ns == Namespace::Svg) {
            // An SVG <style> applies to the page; an SVG <script> runs (SVG 2 § 15.2).
            if (tag_.element == Element::Style)
                styleElement(offset);
            return;
        }
        if (ns == Namespace::MathMl && tag_.element == Element::Style) {
            mathStyle_ = true;
            mathStyleAt_ = offset;
            findings_.want(offset);
        }
        if (ns != Namespace::Html)
            return;
        if (tag_.element == Element::Style) {
            styleElement(offset);
            return;
        }
        // A <frame> outside a frameset is dropped (HTML § 13.2.6.4.7).
        if (tag_.element == Element::Frame && framesets_ == 0)
            return;
        if (const std::optional<std::size_t> rule = refusingRule(tag_.element))
            report(offset, *rule, [name] {
                return "<" + std::string(name) + "> is not allowed in a description";
            });
    }

    // The rule that refuses a frame, a form or a plug-in in a description (a script is read on
    // its own); none for another element. The frames: HTML § 4.8.5 iframe, the Fenced Frame and
    // Portals drafts, and § 16.3 frameset and frame.
    static std::optional<std::size_t> refusingRule(Element element)
    {
        switch (element) {
        case Element::Frame:
        case Element::Iframe:
        case Element::FencedFrame:
        case Element::Portal:
        case Element::Frameset:
            return RuleIndex("no-iframe");
        case Element::Form:
            return RuleIndex("no-form");
        case Element::Object:
        case Element::Applet:
            return RuleIndex("no-object");
        case Element::Embed:
            return RuleIndex("no-embed");
        default:
            return std::nullopt;
        }
    }

    // A start tag whose name holds a placeholder, as it is in an ad where the placeholder is
    // empty: "<scr{ITEM.SUBTITLE.TEXT}ipt>" is a script in every ad without a sub-title.
    void emptiedElement(std::string_view name, std::size_t offset)
    {
        const std::string emptied = withPlaceholdersEmpty(name);
        const Element element = kElements.find(emptied, Element::Other);
        // As refused() reads a <frame>: one outside a frameset is dropped.
        const std::optional<std::size_t> rule = element == Element::Script  ? RuleIndex("no-script")
                                                : element == Element::Frame ? std::nullopt
                                                                            : refusingRule(element);
        if (!rule)
            return;
        report(offset, *rule, [&] {
            return "<" + shown(text_.seen().substr(offset + 1, name.size())) + "> is <" + emptied +
                   "> when its placeholder is empty, which is not allowed in a description";
        });
    }

    void styleElement(std::size_t offset)
    {
        report(offset, RuleIndex("style-sheet"),
               "<style> is stripped by many sites: put the styles into style=\"\" attributes");
    }

    // The rules that need every attribute of the start tag.
    void startTagEnds()
    {
        if (tag_.ns == Namespace::Svg && tag_.element == Element::Script &&
            scriptRuns(valueOf(tag_.type), valueOf(tag_.language)))
            report(tag_.offset, RuleIndex("no-script"), "<script> is not allowed in a description");
        if (tag_.ns == Namespace::Svg && isAnimation())
            animation();
        if (tag_.ns != Namespace::Html) {
            if (tag_.element == Element::Link)
                scannedLink();
            return;
        }
        // HTML § 4.2.5.3, the refresh state: the page loads another one by itself. The keyword
        // is matched whole, blanks around it make none; the content must parse.
        if (tag_.element == Element::Meta && tag_.httpEquiv && tag_.content &&
            equalsNoCase(DecodeHtmlReferences(tag_.httpEquiv->value), "refresh") &&
            refreshes(DecodeHtmlReferences(tag_.content->value)))
            report(tag_.offset, RuleIndex("meta-refresh"),
                   "<meta http-equiv=\"refresh\"> makes the page go elsewhere by itself, which is "
                   "not allowed in a description");
        if (tag_.element == Element::Link)
            link();
        if (tag_.element == Element::Script)
            scannedScript();
    }

    // What the browser's preload scanner fetches of a script: it reads the type last written,
    // where the page keeps the first.
    void scannedScript()
    {
        const std::optional<Attribute>& address = tag_.lastAddress ? tag_.lastAddress : tag_.src;
        if (!address || !tag_.lastType || scriptRuns(valueOf(tag_.type), valueOf(tag_.language)) ||
            !scriptRuns(valueOf(tag_.lastType), valueOf(tag_.language)))
            return;
        std::string buffer;
        const std::string host = HostOfAddress(addressOf(address->value, buffer));
        if (!onSite(host))
            report(tag_.offset, RuleIndex("preload-link"), [&] {
                return "the browser's preload scanner fetches this script from " +
                       (host.empty() ? std::string("elsewhere") : shown(host)) +
                       ": it reads the last type=, where the page keeps the first";
            });
    }

    // A <link> inside <svg> or <math>: inert in the page, but the preload scanner, which knows no
    // namespace, fetches it as it would in HTML.
    void scannedLink()
    {
        const LinkTypes types = linkTypes(tag_.lastRel ? tag_.lastRel : tag_.rel);
        if (types.styleSheet)
            report(tag_.offset, RuleIndex("style-sheet"), kScannedStyleSheet);
        fetchesAhead(types.fetchAhead, tag_.lastAddress ? tag_.lastAddress : tag_.linkHref);
    }

    static constexpr std::string_view kScannedStyleSheet =
        "the browser's preload scanner fetches this <link> as a style sheet (it reads the last "
        "rel=, and a <link> in <svg> or <math> as in HTML): remove it";

    struct LinkTypes
    {
        bool styleSheet = false;
        std::string_view fetchAhead;
    };

    // HTML § 4.6.7, link types, from the decoded rel split at blanks.
    static LinkTypes linkTypes(const std::optional<Attribute>& relAttribute)
    {
        LinkTypes types;
        if (!relAttribute)
            return types;
        const std::string rel = lowerAscii(DecodeHtmlReferences(relAttribute->value));
        std::string_view rest = rel;
        while (!rest.empty()) {
            const std::size_t start = rest.find_first_not_of(" \t\n\f\r");
            if (start == std::string_view::npos)
                break;
            rest.remove_prefix(start);
            const std::string_view token = rest.substr(0, rest.find_first_of(" \t\n\f\r"));
            rest.remove_prefix(token.size());
            types.styleSheet = types.styleSheet || token == "stylesheet";
            for (const std::string_view ahead : {"preload", "modulepreload", "prefetch",
                                                 "dns-prefetch", "preconnect", "prerender"}) {
                if (token == ahead)
                    types.fetchAhead = ahead;
            }
        }
        return types;
    }

    void fetchesAhead(std::string_view fetchAhead, const std::optional<Attribute>& href)
    {
        if (fetchAhead.empty())
            return;
        std::string buffer;
        const std::string host =
            href ? HostOfAddress(addressOf(href->value, buffer)) : std::string();
        if (!onSite(host))
            report(tag_.offset, RuleIndex("preload-link"), [&] {
                return "a <link rel=" + std::string(fetchAhead) + "> makes the browser " +
                       (fetchAhead == "dns-prefetch" || fetchAhead == "preconnect"
                            ? "connect to "
                            : "fetch from ") +
                       (host.empty() ? std::string("elsewhere") : shown(host)) +
                       " before anything asks for it";
            });
    }

    // The page keeps the first rel; the preload scanner acts on the last.
    void link()
    {
        const LinkTypes types = linkTypes(tag_.rel);
        const LinkTypes scanned = tag_.lastRel ? linkTypes(tag_.lastRel) : types;
        if (types.styleSheet)
            report(tag_.offset, RuleIndex("style-sheet"),
                   "a <link> to a style sheet is stripped by many sites: put the styles into "
                   "style=\"\" attributes");
        else if (scanned.styleSheet)
            report(tag_.offset, RuleIndex("style-sheet"), kScannedStyleSheet);
        if (!types.fetchAhead.empty())
            fetchesAhead(types.fetchAhead, tag_.linkHref);
        else
            fetchesAhead(scanned.fetchAhead, tag_.lastAddress ? tag_.lastAddress : tag_.linkHref);
        if (tag_.linkHref)
            address("href", *tag_.linkHref, types.styleSheet ? "a style sheet" : "a linked file");
    }

    // SVG Animations § 2.5 and § 3: <set> and <animate> change an attribute of their target
    // (the parent, or the element their href names) to each of to, from, by and values; a link's
    // href so changed is followed on a click.
    void animation()
    {
        if (!tag_.attributeName)
            return;
        // The name is matched as written: " href" names no attribute.
        const std::string target = DecodeHtmlReferences(tag_.attributeName->value);
        if (target != "href" && target != "xlink:href")
            return;
        std::string buffer;
        for (const Attribute& value : tag_.animated) {
            const std::string decoded = DecodeHtmlReferences(value.value);
            std::string_view rest = decoded;
            bool active = false;
            while (!active) {
                const std::size_t semicolon = rest.find(';');
                active = runsScript(addressOf(rest.substr(0, semicolon), buffer));
                if (semicolon == std::string_view::npos)
                    break;
                rest.remove_prefix(semicolon + 1);
            }
            if (active) {
                report(value.offset, RuleIndex("no-script"), [&] {
                    return "this animation makes a link run a script: " +
                           shown(text_.seen().substr(
                               value.offset, std::size_t(value.value.data() - text_.seen().data()) -
                                                 value.offset + value.value.size()));
                });
                return;
            }
        }
    }

    // What an address attribute fetches or follows, in the words of a message.
    std::string_view what(std::string_view name) const
    {
        const Element tag = tag_.element;
        if (tag_.ns == Namespace::Svg)
            return tag == Element::A                                  ? "a link"
                   : tag == Element::Image || tag == Element::FeImage ? "a picture"
                                                                      : "an SVG reference";
        if (name == "action" || name == "formaction")
            return "a form's target";
        if (name == "background" || name == "poster")
            return "a picture";
        switch (tag) {
        case Element::A:
        case Element::Area:
            return "a link";
        case Element::Img:
        case Element::Input:
        case Element::Source:
            return "a picture";
        case Element::Script:
            return "a script";
        case Element::Iframe:
        case Element::Frame:
        case Element::FencedFrame:
        case Element::Portal:
        case Element::Embed:
            return "a frame's page";
        case Element::Video:
        case Element::Audio:
        case Element::Track:
            return "a video or sound";
        case Element::Base:
            return "the base address";
        default:
            return "an address";
        }
    }

    bool isLink() const
    {
        return (tag_.ns != Namespace::MathMl && tag_.element == Element::A) ||
               (tag_.ns == Namespace::Html && tag_.element == Element::Area);
    }

    // Whether a browser follows the address so that a javascript: one runs: links (HTML
    // § 4.6.4, SVG's <a>), form submission (§ 4.10.21.3), and the navigation of frames.
    bool followed(std::string_view name) const
    {
        const Element tag = tag_.element;
        if (tag_.ns == Namespace::Svg || name == "href" || name == "xlink:href")
            return isLink();
        if (name == "action" || name == "formaction")
            return true;
        return name == "src" &&
               (tag == Element::Iframe || tag == Element::Frame || tag == Element::Embed);
    }

    bool onSite(std::string_view host) const
    {
        if (host.empty())
            return false;
        if (isUnder(host, siteHost_) || isUnder(siteHost_, host))
            return true;
        return siteIsMarketplace_ && IsMarketplaceHost(host);
    }

    void address(std::string_view name, const Attribute& attribute,
                 std::optional<std::string_view> noun = std::nullopt)
    {
        const std::string_view value = attribute.value;
        const bool link = isLink();
        std::string buffer;
        const std::string_view target = addressOf(value, buffer);
        const std::string_view scheme = schemeOf(target);
        if (link && !tag_.hrefSeen) {
            tag_.hrefSeen = true;
            tag_.mailto = equalsNoCase(scheme, "mailto");
        }
        const auto written = [&] { return std::string(name) + "=\"" + shown(value) + "\""; };
        if (runsScript(target)) {
            if (followed(name))
                report(attribute.offset, RuleIndex("no-script"),
                       [&] { return "this address runs a script: " + written(); });
            else
                report(attribute.offset, RuleIndex("https-only"),
                       [&] { return notHttps(noun.value_or(what(name)), target, written()); });
            return;
        }
        if (holdsPlaceholder(value))
            return;
        const bool https = isHttps(target);
        const bool local = target.starts_with('#') && (link || tag_.ns == Namespace::Svg);
        const bool elsewhere = link && (equalsNoCase(scheme, "mailto") || local);
        if (!https && !elsewhere && !local) {
            report(attribute.offset, RuleIndex("https-only"),
                   [&] { return notHttps(noun.value_or(what(name)), target, written()); });
            return;
        }
        if (link && https && !siteHost_.empty()) {
            const std::string host = HostOfAddress(target);
            if (!onSite(host))
                report(attribute.offset, RuleIndex("off-site-link"), [&] {
                    return "this link leaves the auction site for " + shown(host) +
                           ": many sites allow links only to their own pages";
                });
        }
    }

    // A picture's address in CSS or a srcset, where nothing is followed: https or a finding.
    void pictureAddress(std::string_view address, std::size_t offset, std::string_view written)
    {
        if (holdsPlaceholder(address))
            return;
        std::string buffer;
        const std::string_view target = addressOf(address, buffer);
        if (!isHttps(target))
            report(offset, RuleIndex("https-only"),
                   [&] { return notHttps("a picture", target, std::string(written)); });
    }

    // HTML § 4.8.4.3.10, parsing a srcset attribute: candidates split at commas, each an address
    // up to a blank and its descriptors, which may hold commas inside parentheses.
    void srcset(const Attribute& attribute)
    {
        std::string decoded;
        std::string_view value = attribute.value;
        if (value.find('&') != std::string_view::npos) {
            decoded = DecodeHtmlReferences(value);
            value = decoded;
        }
        const auto blank = [](char c) {
            return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
        };
        std::size_t p = 0;
        while (p < value.size()) {
            while (p < value.size() && (blank(value[p]) || value[p] == ','))
                ++p;
            const std::size_t start = p;
            while (p < value.size() && !blank(value[p]))
                ++p;
            std::string_view address = value.substr(start, p - start);
            const bool commaEnded = address.ends_with(',');
            while (address.ends_with(','))
                address.remove_suffix(1);
            if (!address.empty())
                pictureAddress(address, attribute.offset, "srcset=\"" + shown(address) + "\"");
            if (commaEnded)
                continue;
            for (bool inParentheses = false; p < value.size(); ++p) {
                if (value[p] == '(')
                    inParentheses = true;
                else if (value[p] == ')')
                    inParentheses = false;
                else if (value[p] == ',' && !inParentheses)
                    break;
            }
        }
    }

    // CSS Values § 4.5: each url(), quoted or not, in a style attribute.
    void cssPictures(std::string_view css, std::size_t offset)
    {
        if (css.find('(') == std::string_view::npos)
            return; // most styles call no function: not lowered for nothing
        const std::string lower = lowerAscii(css);
        for (std::size_t at = lower.find("url("); at != std::string::npos;
             at = lower.find("url(", at + 4)) {
            if (at > 0 && (isAsciiAlnum(css[at - 1]) || css[at - 1] == '-'))
                continue; // another function's name, such as "myurl("
            std::size_t p = at + 4;
            while (p < css.size() && static_cast<unsigned char>(css[p]) <= ' ')
                ++p;
            std::string_view address;
            if (p < css.size() && (css[p] == '"' || css[p] == '\'')) {
                const std::size_t close = css.find(css[p], p + 1);
                address = css.substr(p + 1, close == std::string_view::npos ? std::string_view::npos
                                                                            : close - p - 1);
            } else {
                const std::size_t close = css.find(')', p);
                address = trimmed(css.substr(
                    p, close == std::string_view::npos ? std::string_view::npos : close - p));
            }
            pictureAddress(address, offset, "url(" + shown(address) + ")");
        }
    }

    void fixedSize(std::string_view property, std::optional<long> size, std::size_t offset)
    {
        if (size && *size > kMaxFixedPixels)
            report(offset, RuleIndex("fixed-size"), [&] {
                return std::string(property) + " of " + std::to_string(*size) +
                       " pixels: wider or taller than " + std::to_string(kMaxFixedPixels) +
                       ", it does not fit a phone; use max-width:100% or a percentage";
            });
    }

    void style(std::string_view value, std::size_t offset)
    {
        std::string decoded;
        if (value.find('&') != std::string_view::npos) {
            decoded = DecodeHtmlReferences(value);
            value = decoded;
        }
        cssPictures(value, offset);
        std::string_view rest = value;
        while (!rest.empty()) {
            const std::size_t semicolon = rest.find(';');
            const std::string_view declaration = rest.substr(0, semicolon);
            rest = semicolon == std::string_view::npos ? std::string_view()
                                                       : rest.substr(semicolon + 1);
            const std::size_t colon = declaration.find(':');
            if (colon == std::string_view::npos)
                continue;
            const std::string_view property = trimmed(declaration.substr(0, colon));
            const std::string_view length = declaration.substr(colon + 1);
            if (holdsPlaceholder(length))
                continue;
            static constexpr std::string_view sizes[] = {"width", "min-width", "height",
                                                         "min-height"};
            for (const std::string_view sized : sizes) {
                if (equalsNoCase(property, sized))
                    fixedSize(sized, pixels(length, true), offset);
            }
            if (equalsNoCase(property, "font-size")) {
                if (auto small = phone::SmallCssFont(length))
                    report(offset, RuleIndex("small-font"), std::move(*small));
            } else if (tag_.ns == Namespace::Html) {
                tagWidth_.declaration(property, length, offset);
            }
        }
    }

    // The phone rules on what a tag's width attribute and style said.
    void phoneWidth()
    {
        if (auto wide = tagWidth_.tooWide(tag_.ns == Namespace::Html ? tag_.name : ""))
            report(wide->first, RuleIndex("phone-width"), std::move(wide->second));
    }

    void styleSheetFonts(std::size_t offset, std::size_t length)
    {
        const std::string_view sheet = text_.seen().substr(offset, length);
        if (holdsPlaceholder(sheet))
            return; // the engine takes its rules' braces for placeholders
        for (const auto& [at, value] : phone::FontSizesOfSheet(sheet)) {
            if (auto small = phone::SmallCssFont(value))
                report(offset + at, RuleIndex("small-font"), std::move(*small));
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
        // The marketplace reads the first block alone and passes over any later one.
        if (tag_.summary && !tag_.endTag && !summarySeen_) {
            findings_.want(tag_.offset);
            summary_ = Summary{tag_.offset, end, std::string(tag_.name)};
            summarySeen_ = true;
        }
    }

    // A character reference in the summary counts as the character it stands for.
    void summaryText(std::size_t offset, std::size_t length)
    {
        const std::string_view text = text_.seen().substr(offset, length);
        if (reading_ == Reading::Ad && text.find('&') != std::string_view::npos)
            summary_->referenceBytes += text.size() - phone::Characters(text);
    }

    // A phone shows a description of at most 800 characters whole; of a longer one, the summary
    // block, or else what the marketplace cuts from it. Counted as the summary is, of what is
    // pasted.
    void summaryMissing(std::size_t size)
    {
        const std::size_t frame = kClipboardHead + kClipboardTail;
        if (size <= frame + kMobileSummaryLimit)
            return;
        // A reference is at least 4 bytes for its one character: past that, no count is needed.
        const std::size_t characters =
            size - frame > 4 * kMobileSummaryLimit
                ? size - frame
                : phone::Characters(text_.head().substr(kClipboardHead, size - frame));
        if (characters > kMobileSummaryLimit)
            report(0, RuleIndex("summary-missing"), phone::SummaryMissing(characters));
    }

    void summaryEnds(std::size_t end)
    {
        // Tags count toward the limit too; in a template, the values are not in yet.
        const std::size_t length =
            end - std::min(end, summary_->contentStart) - summary_->referenceBytes;
        if (length > kMobileSummaryLimit && reading_ == Reading::Ad)
            report(summary_->offset, RuleIndex("mobile-summary"), [&] {
                return "the mobile summary has " + std::to_string(length) +
                       " characters; a phone shows at most " + std::to_string(kMobileSummaryLimit) +
                       ": put a short text there";
            });
        summary_.reset();
    }

    // An address written as text, outside the mailto: link meant for it.
    void emailAddresses(std::size_t offset, std::size_t length)
    {
        const std::string_view text = text_.seen().substr(offset, length);
        const auto local = [](char c) { return (kAddressBytes[std::uint8_t(c)] & kLocal) != 0; };
        const auto domain = [](char c) { return (kAddressBytes[std::uint8_t(c)] & kDomain) != 0; };
        for (std::size_t at = text.find('@'); at != std::string_view::npos;
             at = text.find('@', at + 1)) {
            std::size_t begin = at;
            while (begin > 0 && local(text[begin - 1]))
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
            report(offset + begin, RuleIndex("email-address"), [&] {
                return "the e-mail address " +
                       shown(text.substr(begin, at + 1 + host.size() - begin)) +
                       " is written into the ad: sites refuse contact details outside a mailto: "
                       "link";
            });
        }
    }

    // The clipboard leaves out the first 6 and the last 7 bytes; the rest is pasted.
    bool pasted(std::size_t offset)
    {
        return offset >= kClipboardHead && text_.longerThan(offset + kClipboardTail);
    }

    FollowedText& text_;
    std::string siteHost_;
    Reading reading_;
    Findings& findings_;
    bool siteIsMarketplace_ = false;
    std::size_t last_ = 0;
    std::size_t framesets_ = 0;
    Tag tag_;
    bool inMailto_ = false;
    std::optional<Summary> summary_;
    bool summarySeen_ = false;
    phone::TagWidth tagWidth_;
    std::optional<DocumentTag> documentTag_;
    // Inside a <style> of <math>, which the preload scanner reads as a style sheet.
    bool mathStyle_ = false;
    std::optional<std::size_t> mathStyleAt_;
};

} // namespace

std::string_view CheckMarkup(FollowedText& text, std::string_view siteHost, Reading reading,
                             Findings& findings)
{
    MarkupRules rules(text, siteHost, reading, findings);
    try {
        // A text that is whole is read without asking for more at each of its ends.
        if (text.isWhole())
            TokenizeHtml(text.seen(), rules);
        else
            TokenizeHtml(text, rules);
    } catch (const std::exception& failure) {
        // Whatever stops the scan is a finding: nothing after it was looked at.
        rules.failed(failure.what());
    }
    rules.finish();
    return text.whole();
}

} // namespace check
