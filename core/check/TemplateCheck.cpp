#include "core/check/TemplateCheck.h"

#include "core/check/Findings.h"
#include "core/check/MarkupReading.h"
#include "core/check/MarkupRules.h"
#include "core/check/TemplateLanguageRules.h"

#include <utility>

// The checks' entry points: each reading of the template or the ad, and their findings joined.
// The rules are by their kind: the template language's in TemplateLanguageRules, the markup's in
// MarkupRules (over MarkupReading, with DeclaredEncoding, EventHandlers, Addresses and SiteHosts),
// the findings' grouping and places in Findings, the ad file's template in NamedTemplateCheck.

using check::CheckMarkup;
using check::CheckTemplateLanguage;
using check::Findings;
using check::FollowedText;
using check::PartedText;
using check::Reading;

std::vector<Finding> CheckTemplate(std::string_view templ)
{
    return CheckTemplate(
        templ, [](const std::function<void()>& first, const std::function<void()>& second) {
            first();
            second();
        });
}

std::vector<Finding> CheckTemplate(std::string_view templ, const RunBoth& runBoth)
{
    return CheckTemplate(templ, runBoth, {});
}

std::vector<Finding> CheckTemplate(std::string_view templ, const RunBoth& runBoth,
                                   const BytesPassed& passed)
{
    // The two readings keep to rules of their own, so their findings join as if found in turn.
    Findings findings;
    Findings markupFindings;
    runBoth([&] { CheckTemplateLanguage(templ, findings, passed ? &passed : nullptr); },
            [&] {
                if (passed) {
                    PartedText parts(templ, passed);
                    FollowedText text(parts);
                    CheckMarkup(text, {}, Reading::Template, markupFindings);
                } else {
                    FollowedText text(templ);
                    CheckMarkup(text, {}, Reading::Template, markupFindings);
                }
            });
    findings.merge(std::move(markupFindings));
    return findings.located(templ, passed ? &passed : nullptr);
}

namespace {

std::vector<Finding> adFindings(FollowedText text, std::string_view siteHost)
{
    Findings findings;
    const std::string_view whole = CheckMarkup(text, siteHost, Reading::Ad, findings);
    return findings.located(whole);
}

} // namespace

std::vector<Finding> CheckAd(std::string_view expansion, std::string_view siteHost)
{
    return adFindings(FollowedText(expansion), siteHost);
}

std::vector<Finding> CheckAd(HtmlTextInProgress& expansion, std::string_view siteHost)
{
    return adFindings(FollowedText(expansion), siteHost);
}
