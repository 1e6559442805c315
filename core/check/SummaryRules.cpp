#include "core/check/MarkupRules.h"

// The rules of the mobile summary: its length, its markup, and an ad too long to have none.
namespace check {

// A character reference in the summary counts as the character it stands for.
void MarkupRules::summaryText(std::size_t offset, std::size_t length)
{
    const std::string_view text = text_.seen().substr(offset, length);
    if (reading_ == Reading::Ad && text.find('&') != std::string_view::npos)
        summary_->referenceBytes += text.size() - phone::Characters(text);
}

// A phone shows a description of at most 800 characters whole; of a longer one, the summary
// block, or else what the marketplace cuts from it. Counted as the summary is, of what is
// pasted.
void MarkupRules::summaryMissing(std::size_t size)
{
    const std::size_t frame = kClipboardHead + kClipboardTail;
    if (size <= frame + kMobileSummaryLimit)
        return;
    // A reference is at least 4 bytes for its one character: past that, no count is needed.
    const std::size_t characters =
        size - frame > 4 * kMobileSummaryLimit
            ? size - frame
            : phone::Characters(text_.head().substr(kClipboardHead, size - frame));
    if (characters > kMobileSummaryLimit)
        report(0, RuleIndex("summary-missing"), phone::SummaryMissing(characters));
}

void MarkupRules::summaryEnds(std::size_t end)
{
    // Tags count toward the limit too; in a template, the values are not in yet.
    const std::size_t length =
        end - std::min(end, summary_->contentStart) - summary_->referenceBytes;
    if (length > kMobileSummaryLimit && reading_ == Reading::Ad)
        report(summary_->offset, RuleIndex("mobile-summary"), [&] {
            return "the mobile summary has " + std::to_string(length) +
                   " characters; a phone shows at most " + std::to_string(kMobileSummaryLimit) +
                   ": put a short text there";
        });
    summary_.reset();
}

} // namespace check
