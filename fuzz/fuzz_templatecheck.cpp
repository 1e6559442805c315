// The template checker of "bidloom-cli check" fed any template, and the site rules fed any ad:
// no crash, no hang, and every finding points into the text, in the order of the text.
#include "core/check/TemplateCheck.h"
#include "fuzz/FuzzCheck.h"

#include <algorithm>
#include <vector>

namespace {

void checkPositions(std::string_view text, const std::vector<Finding>& findings, bool ordered)
{
    std::vector<std::size_t> lineStarts = {0};
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n')
            lineStarts.push_back(i + 1);
    }
    for (const Finding& finding : findings) {
        fuzzCheck(!finding.rule.empty() && !finding.message.empty(), "a finding says what");
        fuzzCheck(finding.line >= 1 && finding.line <= lineStarts.size(), "the line exists");
        const std::size_t start = lineStarts[finding.line - 1];
        const std::size_t end =
            finding.line < lineStarts.size() ? lineStarts[finding.line] - 1 : text.size();
        fuzzCheck(finding.column >= 1 && start + finding.column - 1 <= end,
                  "the column lies within its line");
    }
    const auto position = [](const Finding& f) { return std::pair(f.line, f.column); };
    if (ordered)
        fuzzCheck(std::is_sorted(findings.begin(), findings.end(),
                                 [&](const Finding& a, const Finding& b) {
                                     return position(a) < position(b);
                                 }),
                  "findings in the order of the text");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::vector<Finding> templateFindings = CheckTemplate(text);
    checkPositions(text, templateFindings, true);
    fuzzCheck(CheckTemplate(text) == templateFindings, "the same template, the same findings");
    const std::vector<Finding> adFindings = CheckAd(text, "auction.example");
    checkPositions(text, adFindings, true);
    for (const Finding& finding : adFindings)
        fuzzCheck(finding.rule != "check-failed", "the scan never gives up");
    return 0;
}
