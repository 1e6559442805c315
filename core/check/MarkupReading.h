#pragma once

#include "core/ad/ClipboardText.h"
#include "core/check/DeclaredEncoding.h"
#include "core/check/Findings.h"
#include "core/check/HtmlTokenizer.h"
#include "core/check/TemplateCheck.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

// The text the markup rules read: whole, still being written, or a whole template handed over a
// part at a time.
namespace check {

// The text the rules read, whole or still being written. The tokenizer reads it through here, so
// the rules see as much of it as the tokenizer has; they wait for more only to know where it ends.
// What the tokenizer releases of a text being written goes once the findings have counted its
// lines, but for its first kHeadKept bytes, and what the rules hold.
class FollowedText final : public HtmlTextInProgress
{
public:
    explicit FollowedText(std::string_view whole) : seen_(whole), whole_(true) {}
    explicit FollowedText(HtmlTextInProgress& text) : inProgress_(&text) {}

    // The findings that count the lines of what is released.
    void countInto(Findings& findings) { findings_ = &findings; }
    // Bytes from offset on stay, whatever the tokenizer releases.
    void hold(std::size_t offset) { hold_ = offset; }

    void release(std::size_t before) override
    {
        before = std::min(before, hold_);
        if (inProgress_ == nullptr || findings_ == nullptr || before <= released_ ||
            (seen_.size() < kHeadKept && !whole_))
            return;
        if (released_ == 0) {
            head_.assign(seen_.substr(0, kHeadKept));
            // Where the prescan would find an encoding declared, told of only at the end.
            if (const auto declared = prescannedEncoding(head().substr(0, kPrescanBytes)))
                findings_->want(declared->offset);
        }
        findings_->counted(seen_, before);
        inProgress_->release(before);
        released_ = before;
    }
    // The first kHeadKept bytes.
    std::string_view head() const
    {
        return released_ > 0 ? std::string_view(head_) : seen_.substr(0, kHeadKept);
    }
    // What the rules read at the end of the text's first bytes: the encoding's prescan, and the
    // characters of a short ad, counted as a summary is (a reference at least 4 bytes).
    static constexpr std::size_t kHeadKept =
        std::max(kPrescanBytes, kClipboardHead + kClipboardTail + 4 * kMobileSummaryLimit);

    std::string_view waitPast(std::size_t read) override
    {
        if (!whole_ && seen_.size() <= read) {
            const std::string_view now = inProgress_->waitPast(read);
            whole_ = now.size() <= read;
            seen_ = now;
        }
        return seen_;
    }
    std::string_view seen() const { return seen_; }
    bool isWhole() const { return whole_; }
    // Whether the text has more than size bytes.
    bool longerThan(std::size_t size)
    {
        while (!whole_ && seen_.size() <= size)
            waitPast(seen_.size());
        return seen_.size() > size;
    }
    std::string_view whole()
    {
        while (!whole_) {
            release(seen_.size());
            waitPast(seen_.size());
        }
        return seen_;
    }

private:
    HtmlTextInProgress* inProgress_ = nullptr;
    std::string_view seen_;
    bool whole_ = false;
    Findings* findings_ = nullptr;
    std::size_t hold_ = std::string_view::npos;
    std::size_t released_ = 0;
    std::string head_;
};

// A whole template handed to the markup's reading a part at a time, so that what the reading
// releases can be told to passed.
class PartedText final : public HtmlTextInProgress
{
public:
    PartedText(std::string_view whole, const BytesPassed& passed) : whole_(whole), passed_(passed)
    {}

    std::string_view waitPast(std::size_t read) override
    {
        return whole_.substr(0, (read / kPassedPart + 1) * kPassedPart);
    }
    void release(std::size_t before) override
    {
        if (before > released_)
            passed_(std::exchange(released_, before), before);
    }

private:
    std::string_view whole_;
    const BytesPassed& passed_;
    std::size_t released_ = 0;
};

} // namespace check
