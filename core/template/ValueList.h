#pragma once

#include "core/ad/AdFields.h"
#include "core/template/TemplateKeys.h"

#include <string>
#include <string_view>

// A colour as the ad shows it: Color::hex().
std::string ColorToHex(Color color);

// The description as the ad shows it: every line break becomes "<br>" and LF. A line break is
// one as the memo holds it: CR LF, and a lone CR or a lone LF too (an ad file or a spreadsheet
// may hold them; the window's memo makes each a line break of its own), so that the window, the
// command line and the page give the same ad. The text is converted whole, whatever its length.
std::string DescriptionToHtml(std::string_view memoText);
// The same into html, whose memory serves again from one ad to the next.
void DescriptionToHtml(std::string_view memoText, std::string& html);

// The value of every template key for this ad.
ValueList MakeValueList(const AdFields& fields);

// Fills the slots of the keys made of other keys' values from those values (MakeValueList does
// it; a list whose values were set one by one calls it once they are).
void MakeDerivedValues(ValueList& values);
