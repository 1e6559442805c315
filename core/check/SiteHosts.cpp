#include "core/check/SiteHosts.h"

#include "core/check/CheckText.h"
#include "core/check/TemplateCheck.h"

#include <algorithm>
#include <array>
#include <string>

namespace check {

namespace {

// The marketplace's own sites, one for each country it sells in (eBay's "eBay sites around the
// world" and the Trading API's SiteCodeType, whose sites these are: US, Canada and its French
// site, UK, Australia, Austria, Belgium's French and Dutch sites, France, Germany, Italy, the
// Netherlands, Spain, Switzerland, Hong Kong, India, Ireland, Malaysia, the Philippines,
// Poland, Singapore), and its short-link host. A link from one of them to another stays on
// the marketplace.
constexpr auto kMarketplaceHosts = std::to_array<std::string_view>({
    "ebay.com", "ebay.ca",     "ebay.co.uk", "ebay.com.au", "ebay.at",     "ebay.be",     "ebay.fr",
    "ebay.de",  "ebay.it",     "ebay.nl",    "ebay.es",     "ebay.ch",     "ebay.com.hk", "ebay.in",
    "ebay.ie",  "ebay.com.my", "ebay.ph",    "ebay.pl",     "ebay.com.sg", "ebay.us",
});

} // namespace

bool isUnder(std::string_view host, std::string_view domain)
{
    return host == domain || (host.size() > domain.size() && host.ends_with(domain) &&
                              host[host.size() - domain.size() - 1] == '.');
}

} // namespace check

using check::isUnder;
using check::kMarketplaceHosts;
using check::lowerAscii;
using check::trimmed;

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

bool IsMarketplaceHost(std::string_view host)
{
    return std::any_of(kMarketplaceHosts.begin(), kMarketplaceHosts.end(),
                       [&](std::string_view domain) { return isUnder(host, domain); });
}
