#pragma once

#include "core/ad/AdFields.h"
#include "core/template/TemplateKeys.h"

#include <string>
#include <string_view>

// A colour as the ad shows it: Color::hex().
std::string ColorToHex(Color color);

// The description as the ad shows it: every CR becomes "<br>"; everything else, LF included,
// stays as it is. The text is converted whole, whatever its length.
std::string DescriptionToHtml(std::string_view memoText);

// The value of every template key for this ad.
ValueList MakeValueList(const AdFields& fields);
