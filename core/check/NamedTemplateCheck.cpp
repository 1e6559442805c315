#include "core/check/TemplateCheck.h"
#include "core/check/TemplateLanguageRules.h"
#include "core/template/TemplateBytes.h"

#include <string>

using check::kHtmlClose;
using check::kHtmlOpen;

std::optional<Finding> CheckNamedTemplate(std::string_view named, const NamedTemplateFile& file)
{
    std::string why;
    if (!file.exists)
        return std::nullopt; // Generate Ad only reports it missing
    if (file.offThisComputer)
        why = "lies on another machine or is a device, which Windows would contact with your "
              "sign-in to open it";
    else if (!file.regularFile)
        why = "is not a regular file";
    else if (file.kernelFile)
        why = "lies on a file system of the kernel's, such as /proc or /sys";
    else if (file.hiddenPart && file.hiddenPartIsFile)
        why = "is a hidden file";
    else if (file.hiddenPart)
        why = "lies in the hidden folder \"" + *file.hiddenPart + '"';
    else if (const auto at = NonTemplateByte(file.head))
        why = "holds a NUL byte at offset " + std::to_string(*at) + ", as no text does";
    else if (!file.head.starts_with(kHtmlOpen) || file.tail != kHtmlClose)
        why = "does not begin with <html> and end with </html>, as a template does";
    else
        return std::nullopt;
    return Finding{1, 1, "ad-template",
                   "its template \"" + std::string(named) + "\" " + why +
                       ": look at the template path on \"Preferences\" before generating from "
                       "this ad file",
                   kCheckRules[RuleIndex("ad-template")].warning};
}
