#include "core/check/TemplateCheck.h"

#include <algorithm>

std::vector<Finding> NotRepeatedInAd(std::vector<Finding> templateFindings,
                                     const std::vector<Finding>& adFindings)
{
    std::erase_if(templateFindings, [&](const Finding& finding) {
        const auto rule = std::find_if(kCheckRules.begin(), kCheckRules.end(),
                                       [&](const CheckRule& r) { return r.name == finding.rule; });
        return rule->source == RuleSource::Markup &&
               std::any_of(adFindings.begin(), adFindings.end(), [&](const Finding& ad) {
                   return ad.rule == finding.rule && ad.message == finding.message;
               });
    });
    return templateFindings;
}
