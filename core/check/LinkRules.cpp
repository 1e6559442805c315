#include "core/check/MarkupRules.h"

// The rules of addresses: links that leave the marketplace, and pictures, scripts and style sheets
// not over https, in attributes, srcset and CSS.
namespace check {

// What an address attribute fetches or follows, in the words of a message.
std::string_view MarkupRules::what(std::string_view name) const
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

bool MarkupRules::isLink() const
{
    return (tag_.ns != Namespace::MathMl && tag_.element == Element::A) ||
           (tag_.ns == Namespace::Html && tag_.element == Element::Area);
}

// Whether a browser follows the address so that a javascript: one runs: links (HTML
// § 4.6.4, SVG's <a>), form submission (§ 4.10.21.3), and the navigation of frames.
bool MarkupRules::followed(std::string_view name) const
{
    const Element tag = tag_.element;
    if (tag_.ns == Namespace::Svg || name == "href" || name == "xlink:href")
        return isLink();
    if (name == "action" || name == "formaction")
        return true;
    return name == "src" &&
           (tag == Element::Iframe || tag == Element::Frame || tag == Element::Embed);
}

bool MarkupRules::onSite(std::string_view host) const
{
    if (host.empty())
        return false;
    if (isUnder(host, siteHost_) || isUnder(siteHost_, host))
        return true;
    return siteIsMarketplace_ && IsMarketplaceHost(host);
}

void MarkupRules::address(std::string_view name, const Attribute& attribute,
                          std::optional<std::string_view> noun)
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
void MarkupRules::pictureAddress(std::string_view address, std::size_t offset,
                                 std::string_view written)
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
void MarkupRules::srcset(const Attribute& attribute)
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
void MarkupRules::cssPictures(std::string_view css, std::size_t offset)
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
            address = trimmed(css.substr(p, close == std::string_view::npos ? std::string_view::npos
                                                                            : close - p));
        }
        pictureAddress(address, offset, "url(" + shown(address) + ")");
    }
}

} // namespace check
