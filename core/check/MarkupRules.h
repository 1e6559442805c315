#pragma once

#include "core/check/Findings.h"
#include "core/check/MarkupReading.h"

#include <string_view>

// The site rules over the markup of an expansion or of a template.
namespace check {

// Whose markup is read: an ad's, or a template's, whose values that hold a placeholder are
// judged only once the value is in.
enum class Reading { Ad, Template };

// The site rules' findings on the text, its tokens read as a browser reads them (HtmlTokenizer);
// returns the whole text. siteHost as CheckAd takes it.
std::string_view CheckMarkup(FollowedText& text, std::string_view siteHost, Reading reading,
                             Findings& findings);

} // namespace check
