#pragma once

#include "core/check/TemplateCheck.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

// What a check has found: each finding at its byte offset, held to kFindingsPerRule a rule, and
// given its line and column as the text is read.
namespace check {

// What a reading of a whole template tells a BytesPassed about at a time.
constexpr std::size_t kPassedPart = std::size_t{1} << 20;

// Line and column of the places findings are at or mention, counted as the text is read: each
// place is looked up as the count passes it, so that what is read need not be kept. A place
// before the count must have been asked for (want) before the count passed it.
class TextPlaces
{
public:
    struct Position
    {
        std::size_t line;
        std::size_t column;
    };

    void want(std::size_t offset)
    {
        if (offset >= counted_)
            wanted_.push_back(offset);
    }

    // Counts the lines of text before end (at most its size), finding the places before it;
    // with last, every place still wanted, those past the end at the end. What it passes is
    // told to passed, if any, a part at a time.
    void countTo(std::string_view text, std::size_t end, bool last = false,
                 const BytesPassed* passed = nullptr)
    {
        passed_ = passed;
        end = std::min(end, text.size());
        const auto before = std::partition(wanted_.begin(), wanted_.end(), [&](std::size_t offset) {
            return offset < end || (last && offset >= text.size());
        });
        std::sort(wanted_.begin(), before);
        const std::size_t known = found_.size();
        for (auto place = wanted_.begin(); place != before; ++place) {
            const std::size_t offset = std::min(*place, text.size());
            advance(text, offset);
            if (found_.size() == known || found_.back().first != offset)
                found_.push_back({offset, {line_, offset - lineStart_ + 1}});
        }
        wanted_.erase(wanted_.begin(), before);
        // Places taken over from another count may lie among these.
        if (known > 0 && found_.size() > known && found_[known - 1].first >= found_[known].first)
            sortFound(known);
        if (!last)
            advance(text, end); // at the last, the lines past the last place count for nothing
    }

    Position at(std::size_t offset, std::size_t textSize) const
    {
        offset = std::min(offset, textSize);
        const auto found = std::lower_bound(
            found_.begin(), found_.end(), offset,
            [](const std::pair<std::size_t, Position>& a, std::size_t b) { return a.first < b; });
        return found != found_.end() && found->first == offset ? found->second : Position{line_, 1};
    }

    // Takes over what another count of the same text found, with what it still wants.
    void merge(TextPlaces&& other)
    {
        const std::size_t known = found_.size();
        found_.insert(found_.end(), other.found_.begin(), other.found_.end());
        sortFound(known);
        wanted_.insert(wanted_.end(), other.wanted_.begin(), other.wanted_.end());
    }

private:
    // found_ sorted again, where it holds more from known on.
    void sortFound(std::size_t known)
    {
        const auto byOffset = [](const auto& a, const auto& b) { return a.first < b.first; };
        std::sort(found_.begin() + std::ptrdiff_t(known), found_.end(), byOffset);
        std::inplace_merge(found_.begin(), found_.begin() + std::ptrdiff_t(known), found_.end(),
                           byOffset);
        found_.erase(std::unique(found_.begin(), found_.end(),
                                 [](const auto& a, const auto& b) { return a.first == b.first; }),
                     found_.end());
    }

    void advance(std::string_view text, std::size_t to)
    {
        while (counted_ < to) {
            const std::size_t from = counted_;
            const std::size_t stop = passed_ ? std::min(to, from + kPassedPart) : to;
            while (counted_ < stop) {
                const void* found = std::memchr(text.data() + counted_, '\n', stop - counted_);
                if (!found) {
                    counted_ = stop;
                    break;
                }
                counted_ = std::size_t(static_cast<const char*>(found) - text.data()) + 1;
                ++line_;
                lineStart_ = counted_;
            }
            if (passed_)
                (*passed_)(from, counted_);
        }
    }

    std::size_t counted_ = 0;
    std::size_t line_ = 1;
    std::size_t lineStart_ = 0;
    const BytesPassed* passed_ = nullptr;
    std::vector<std::size_t> wanted_;
    std::vector<std::pair<std::size_t, Position>> found_; // by offset
};

// What a check has found, as byte offsets: each rule's findings held to kFindingsPerRule, the
// rest counted in one line, and all of them given their line and column as the text is read.
class Findings
{
public:
    bool take(std::size_t offset, std::size_t rule)
    {
        Count& count = counts_[rule];
        if (count.shown < kFindingsPerRule) {
            ++count.shown;
            return true;
        }
        if (count.unshown++ == 0) {
            count.firstUnshown = offset;
            places_.want(offset);
        }
        return false;
    }

    // The message is a text, or what makes it: made only for a finding that is shown. A
    // finding that mentions another place has " of line L, column C" added for it.
    template <typename Message>
    void add(std::size_t offset, std::size_t rule, Message&& message,
             std::optional<std::size_t> mentions = std::nullopt)
    {
        if (!take(offset, rule))
            return;
        places_.want(offset);
        if (mentions)
            places_.want(*mentions);
        if constexpr (std::is_invocable_v<Message>)
            pending_.push_back({offset, rule, message(), mentions});
        else
            pending_.push_back(
                {offset, rule, std::string(std::forward<Message>(message)), mentions});
    }

    // A place that a finding may be given later, once the text before it is gone.
    void want(std::size_t offset) { places_.want(offset); }
    // The text before end is read, and may go once this has counted its lines.
    void counted(std::string_view text, std::size_t end) { places_.countTo(text, end); }

    // Takes over the findings of another check of the same text by other rules, as if they had
    // been found here after these.
    void merge(Findings&& other)
    {
        for (std::size_t rule = 0; rule < kCheckRules.size(); ++rule) {
            Count& count = counts_[rule];
            const Count& more = other.counts_[rule];
            if (count.unshown == 0)
                count.firstUnshown = more.firstUnshown;
            count.shown += more.shown;
            count.unshown += more.unshown;
        }
        pending_.insert(pending_.end(), std::make_move_iterator(other.pending_.begin()),
                        std::make_move_iterator(other.pending_.end()));
        other.pending_.clear();
        places_.merge(std::move(other.places_));
    }

    // The findings with their line and column, once the whole text is read; of the text, only
    // what the count has not passed is read again. One finding of a rule at one place once.
    std::vector<Finding> located(std::string_view text, const BytesPassed* passed = nullptr)
    {
        const std::size_t textSize = text.size();
        places_.countTo(text, textSize, true, passed);
        for (std::size_t rule = 0; rule < kCheckRules.size(); ++rule) {
            if (counts_[rule].unshown > 0)
                pending_.push_back({counts_[rule].firstUnshown, rule,
                                    std::to_string(counts_[rule].unshown) +
                                        " more findings of this rule from here on are not shown",
                                    std::nullopt});
        }
        std::stable_sort(pending_.begin(), pending_.end(),
                         [](const Pending& a, const Pending& b) { return a.offset < b.offset; });
        std::vector<Finding> findings;
        findings.reserve(pending_.size());
        for (Pending& p : pending_) {
            const CheckRule& rule = kCheckRules[p.rule];
            const auto [findingLine, column] = places_.at(p.offset, textSize);
            if (p.mentions) {
                const auto [mentionedLine, mentionedColumn] = places_.at(*p.mentions, textSize);
                p.message += " of line " + std::to_string(mentionedLine) + ", column " +
                             std::to_string(mentionedColumn);
            }
            Finding finding{findingLine, column, rule.name, std::move(p.message), rule.warning};
            if (findings.empty() || !(findings.back() == finding))
                findings.push_back(std::move(finding));
        }
        pending_.clear();
        return findings;
    }

private:
    struct Pending
    {
        std::size_t offset;
        std::size_t rule;
        std::string message;
        std::optional<std::size_t> mentions;
    };
    struct Count
    {
        std::size_t shown = 0;
        std::size_t unshown = 0;
        std::size_t firstUnshown = 0;
    };

    std::array<Count, kCheckRules.size()> counts_{};
    std::vector<Pending> pending_;
    TextPlaces places_;
};

} // namespace check
