#include "core/check/MarkupRules.h"

// The rule of contact outside the marketplace: e-mail addresses in the text.
namespace check {

// An address written as text, outside the mailto: link meant for it.
void MarkupRules::emailAddresses(std::size_t offset, std::size_t length)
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
        if (begin == at || dot == std::string_view::npos || dot == 0 || host.size() - dot - 1 < 2)
            continue;
        const std::string_view tld = host.substr(dot + 1);
        if (!std::all_of(tld.begin(), tld.end(),
                         [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }))
            continue;
        report(offset + begin, RuleIndex("email-address"), [&] {
            return "the e-mail address " + shown(text.substr(begin, at + 1 + host.size() - begin)) +
                   " is written into the ad: sites refuse contact details outside a mailto: "
                   "link";
        });
    }
}

} // namespace check
