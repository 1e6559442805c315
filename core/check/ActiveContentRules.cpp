#include "core/check/MarkupRules.h"

// The rules of active content: scripts, frames, forms, plug-ins, style sheets, what the preload
// scanner fetches, pages that go elsewhere by themselves, and animations that make a link run a
// script.
namespace check {

// A start tag whose name holds a placeholder, as it is in an ad where the placeholder is
// empty: "<scr{ITEM.SUBTITLE.TEXT}ipt>" is a script in every ad without a sub-title.
void MarkupRules::emptiedElement(std::string_view name, std::size_t offset)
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
        // Appended, not prefixed: GCC 12 warns of a prefix's copy that cannot overlap
        // (-Wrestrict at -O3).
        std::string message = "<";
        message += shown(text_.seen().substr(offset + 1, name.size()));
        message += "> is <" + emptied +
                   "> when its placeholder is empty, which is not allowed in a description";
        return message;
    });
}

void MarkupRules::styleElement(std::size_t offset)
{
    report(offset, RuleIndex("style-sheet"),
           "<style> is stripped by many sites: put the styles into style=\"\" attributes");
}

// The rules that need every attribute of the start tag.
void MarkupRules::startTagEnds()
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
void MarkupRules::scannedScript()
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
void MarkupRules::scannedLink()
{
    const LinkTypes types = linkTypes(tag_.lastRel ? tag_.lastRel : tag_.rel);
    if (types.styleSheet)
        report(tag_.offset, RuleIndex("style-sheet"), kScannedStyleSheet);
    fetchesAhead(types.fetchAhead, tag_.lastAddress ? tag_.lastAddress : tag_.linkHref);
}

// HTML § 4.6.7, link types, from the decoded rel split at blanks.
MarkupRules::LinkTypes MarkupRules::linkTypes(const std::optional<Attribute>& relAttribute)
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
        for (const std::string_view ahead :
             {"preload", "modulepreload", "prefetch", "dns-prefetch", "preconnect", "prerender"}) {
            if (token == ahead)
                types.fetchAhead = ahead;
        }
    }
    return types;
}

void MarkupRules::fetchesAhead(std::string_view fetchAhead, const std::optional<Attribute>& href)
{
    if (fetchAhead.empty())
        return;
    std::string buffer;
    const std::string host = href ? HostOfAddress(addressOf(href->value, buffer)) : std::string();
    if (!onSite(host))
        report(tag_.offset, RuleIndex("preload-link"), [&] {
            return "a <link rel=" + std::string(fetchAhead) + "> makes the browser " +
                   (fetchAhead == "dns-prefetch" || fetchAhead == "preconnect" ? "connect to "
                                                                               : "fetch from ") +
                   (host.empty() ? std::string("elsewhere") : shown(host)) +
                   " before anything asks for it";
        });
}

// The page keeps the first rel; the preload scanner acts on the last.
void MarkupRules::link()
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
void MarkupRules::animation()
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

} // namespace check
