#pragma once

#include "core/ad/ClipboardText.h"
#include "core/check/Addresses.h"
#include "core/check/CheckText.h"
#include "core/check/DeclaredEncoding.h"
#include "core/check/EventHandlers.h"
#include "core/check/Findings.h"
#include "core/check/HtmlTokenizer.h"
#include "core/check/MarkupReading.h"
#include "core/check/PhoneRules.h"
#include "core/check/SiteHosts.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The site rules over the markup of an expansion or of a template: the token handler here, with
// what every rule needs and what runs at every tag; each family of rules in a file of its own
// (ActiveContentRules, LinkRules, SizeRules, SummaryRules, ContactRules), the rest in
// MarkupRules.cpp.
namespace check {

// Whose markup is read: an ad's, or a template's, whose values that hold a placeholder are
// judged only once the value is in.
enum class Reading { Ad, Template };

// The name as it is where every placeholder in it is empty (the template engine's reading: a
// "{" to the next "}").
std::string withPlaceholdersEmpty(std::string_view name);

// Whether CSS holds an @import, which the preload scanner fetches wherever it stands.
bool holdsImport(std::string_view css);

// HTML § 4.2.5.3, the shared declarative refresh steps: after blanks, a time of digits (or a
// "." where they would be), then the end, a blank, ";" or ","; anything else refreshes nothing.
bool refreshes(std::string_view content);

// A length in CSS or HTML pixels: digits, then "px" or nothing. Percentages and other units
// are not fixed pixels.
std::optional<long> pixels(std::string_view value, bool css);

// HTML § 4.12.1.1 and "prepare the script element": what a script element's type and
// language make of it. Only a JavaScript MIME type, "module", and the types that make the
// browser fetch (importmap, speculationrules) run anything; any other type is a data block.
bool scriptRuns(std::optional<std::string_view> type, std::optional<std::string_view> language);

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
                    // Appended, as in emptiedElement.
                    std::string message = endTag ? "</" : "<";
                    message += name;
                    message +=
                        "> in the mobile summary: only lists, <br> and &nbsp; are kept there";
                    return message;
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
                // Appended, as in emptiedElement.
                std::string message = "<";
                message += name;
                message += "> is not allowed in a description";
                return message;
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
    void emptiedElement(std::string_view name, std::size_t offset);

    void styleElement(std::size_t offset);

    // The rules that need every attribute of the start tag.
    void startTagEnds();

    // What the browser's preload scanner fetches of a script: it reads the type last written,
    // where the page keeps the first.
    void scannedScript();

    // A <link> inside <svg> or <math>: inert in the page, but the preload scanner, which knows no
    // namespace, fetches it as it would in HTML.
    void scannedLink();

    static constexpr std::string_view kScannedStyleSheet =
        "the browser's preload scanner fetches this <link> as a style sheet (it reads the last "
        "rel=, and a <link> in <svg> or <math> as in HTML): remove it";

    struct LinkTypes
    {
        bool styleSheet = false;
        std::string_view fetchAhead;
    };

    // HTML § 4.6.7, link types, from the decoded rel split at blanks.
    static LinkTypes linkTypes(const std::optional<Attribute>& relAttribute);

    void fetchesAhead(std::string_view fetchAhead, const std::optional<Attribute>& href);

    // The page keeps the first rel; the preload scanner acts on the last.
    void link();

    // SVG Animations § 2.5 and § 3: <set> and <animate> change an attribute of their target
    // (the parent, or the element their href names) to each of to, from, by and values; a link's
    // href so changed is followed on a click.
    void animation();

    // What an address attribute fetches or follows, in the words of a message.
    std::string_view what(std::string_view name) const;

    bool isLink() const;

    // Whether a browser follows the address so that a javascript: one runs: links (HTML
    // § 4.6.4, SVG's <a>), form submission (§ 4.10.21.3), and the navigation of frames.
    bool followed(std::string_view name) const;

    bool onSite(std::string_view host) const;

    void address(std::string_view name, const Attribute& attribute,
                 std::optional<std::string_view> noun = std::nullopt);

    // A picture's address in CSS or a srcset, where nothing is followed: https or a finding.
    void pictureAddress(std::string_view address, std::size_t offset, std::string_view written);

    // HTML § 4.8.4.3.10, parsing a srcset attribute: candidates split at commas, each an address
    // up to a blank and its descriptors, which may hold commas inside parentheses.
    void srcset(const Attribute& attribute);

    // CSS Values § 4.5: each url(), quoted or not, in a style attribute.
    void cssPictures(std::string_view css, std::size_t offset);

    void fixedSize(std::string_view property, std::optional<long> size, std::size_t offset);

    void style(std::string_view value, std::size_t offset);

    // The phone rules on what a tag's width attribute and style said.
    void phoneWidth();

    void styleSheetFonts(std::size_t offset, std::size_t length);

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
    void summaryText(std::size_t offset, std::size_t length);

    // A phone shows a description of at most 800 characters whole; of a longer one, the summary
    // block, or else what the marketplace cuts from it. Counted as the summary is, of what is
    // pasted.
    void summaryMissing(std::size_t size);

    void summaryEnds(std::size_t end);

    // An address written as text, outside the mailto: link meant for it.
    void emailAddresses(std::size_t offset, std::size_t length);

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

// The site rules' findings on the text, its tokens read as a browser reads them (HtmlTokenizer);
// returns the whole text. siteHost as CheckAd takes it.
std::string_view CheckMarkup(FollowedText& text, std::string_view siteHost, Reading reading,
                             Findings& findings);

} // namespace check
