#pragma once

#include <string_view>

// The marketplace's own sites, and the hosts of addresses (HostOfAddress and IsMarketplaceHost,
// in TemplateCheck.h).
namespace check {

// Whether host is domain or one of its subdomains.
bool isUnder(std::string_view host, std::string_view domain);

} // namespace check
