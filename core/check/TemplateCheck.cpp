#include "core/check/TemplateCheck.h"

#include "core/ad/ClipboardText.h"
#include "core/check/HtmlTokenizer.h"
#include "core/check/PhoneRules.h"
#include "core/template/TemplateBytes.h"
#include "core/template/TemplateKeys.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <type_traits>
#include <utility>

namespace {

constexpr std::string_view kIf = "IF ";
constexpr std::string_view kEndif = "ENDIF";
// What the clipboard text leaves out should be these two tags.
constexpr std::string_view kHtmlOpen = "<html>";
constexpr std::string_view kHtmlClose = "</html>";
static_assert(kHtmlOpen.size() == kClipboardHead && kHtmlClose.size() == kClipboardTail);
// Longer names are no slip of the finger; comparing them would only cost time.
constexpr std::size_t kNearMissLength = 40;
constexpr std::size_t kNearMissDistance = 2;
constexpr std::size_t kQuotedLength = 40;

// Bytes as a message can show them: line breaks and other controls written out, long runs cut.
std::string shown(std::string_view bytes)
{
    std::string out;
    for (const char c : bytes.substr(0, kQuotedLength)) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else if (byte < 0x20) {
            constexpr std::string_view hex = "0123456789ABCDEF";
            out += "\\x";
            out += hex[byte >> 4];
            out += hex[byte & 0xF];
        } else
            out += c;
    }
    if (bytes.size() > kQuotedLength)
        out += "...";
    return out;
}

char lowered(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

constexpr bool isAsciiAlnum(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool equalsNoCase(std::string_view text, std::string_view lower)
{
    return text.size() == lower.size() &&
           std::equal(text.begin(), text.end(), lower.begin(),
                      [](char a, char b) { return lowered(a) == b; });
}

std::string lowerAscii(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = lowered(c);
    return out;
}

std::string_view trimmed(std::string_view text)
{
    const auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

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

// ---- The template language -------------------------------------------------------------------

std::string braced(std::string_view name)
{
    return "\"{" + shown(name) + "}\"";
}

bool isKnown(std::string_view name)
{
    return ReadFieldName(name).has_value();
}

// Case and blanks are the usual slips: compare without them.
std::string normalized(std::string_view name)
{
    std::string out;
    out.reserve(name.size());
    for (const char c : name) {
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
            out += (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
    }
    return out;
}

// The edit distance of a and b, or limit + 1 once it is sure to pass limit: no cell of the
// table is smaller than the smallest of the row above it. A template of garbage has many names.
std::size_t editDistance(std::string_view a, std::string_view b, std::size_t limit)
{
    constexpr std::size_t kShort = 64;
    std::array<std::size_t, kShort + 1> shortRow;
    std::vector<std::size_t> longRow;
    if (b.size() > kShort)
        longRow.resize(b.size() + 1);
    std::size_t* const row = b.size() > kShort ? longRow.data() : shortRow.data();
    for (std::size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        std::size_t smallest = row[0];
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            diagonal = above;
            smallest = std::min(smallest, row[j]);
        }
        if (smallest > limit)
            return limit + 1;
    }
    return std::min(row[b.size()], limit + 1);
}

// The placeholder the author most likely meant, if the name is close to one.
std::optional<std::string> nearMiss(std::string_view name)
{
    // "x{{KEY}": the placeholder runs from the first brace, so the name holds the second.
    if (const auto brace = name.rfind('{'); brace != std::string_view::npos) {
        if (isKnown(name.substr(brace + 1)))
            return std::string(name.substr(brace + 1));
    }
    if (name.size() > 4 * kNearMissLength)
        return std::nullopt;
    const std::string wanted = normalized(name);
    if (wanted.empty() || wanted.size() > kNearMissLength)
        return std::nullopt;
    struct Candidate
    {
        std::string name;
        std::string normalized;
    };
    static const std::vector<Candidate> candidates = [] {
        std::vector<Candidate> all{{std::string(kEndif), normalized(kEndif)}};
        for (const auto& key : kTemplateKeys) {
            const std::string name(key.name);
            all.push_back({name, normalized(name)});
            all.push_back({std::string(kIf) + name, normalized(std::string(kIf) + name)});
        }
        return all;
    }();
    std::optional<std::string> best;
    std::size_t bestDistance = kNearMissDistance + 1;
    for (const auto& [candidate, normal] : candidates) {
        // The distance is at least the difference in length.
        if (std::max(wanted.size(), normal.size()) - std::min(wanted.size(), normal.size()) >
            kNearMissDistance)
            continue;
        const std::size_t distance = editDistance(wanted, normal, kNearMissDistance);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = candidate;
        }
    }
    return best;
}

bool looksLikeCode(std::string_view name)
{
    return name.find_first_of(":;=(){}\"'\r\n") != std::string_view::npos;
}

bool startsWithTag(std::string_view bytes, std::string_view tag)
{
    return bytes.size() >= tag.size() && equalsNoCase(bytes.substr(0, tag.size()), tag);
}

// The sink of the template engine's tokenizer that hands its reading on with offsets: the
// template is fed from where it lies, so every literal run it is given lies in the template
// itself.
class ReadingSink
{
public:
    ReadingSink(std::string_view templ, const TemplateTokenizer& tokenizer,
                TemplateReading& reading)
        : templ_(templ), tokenizer_(tokenizer), reading_(reading)
    {}

    void literal(std::string_view bytes)
    {
        const char* const end = bytes.data() + bytes.size();
        if (!held_.empty() && held_.data() + held_.size() == bytes.data()) {
            bytes = {held_.data(), held_.size() + bytes.size()};
            held_ = {};
        }
        flush();
        // A run that ends where the part fed ends may go on in the next: it is held till then,
        // so that the reading is given the runs of the template fed whole.
        if (end == partEnd_)
            held_ = bytes;
        else
            reading_.literal(std::size_t(bytes.data() - templ_.data()), bytes);
    }
    void placeholder(std::string_view name, std::optional<FieldName> field)
    {
        flush();
        reading_.placeholder(tokenizer_.placeholderOffset(), name, field, tooLong_);
        tooLong_ = false;
    }
    // The next part fed ends at end.
    void partEnds(const char* end) { partEnd_ = end; }
    // The run held, given to the reading.
    void flush()
    {
        if (!held_.empty())
            reading_.literal(std::size_t(held_.data() - templ_.data()), std::exchange(held_, {}));
    }
    void fieldNameTooLong() { tooLong_ = true; }
    bool tooLong() const { return tooLong_; }

private:
    std::string_view templ_;
    const TemplateTokenizer& tokenizer_;
    TemplateReading& reading_;
    bool tooLong_ = false;
    const char* partEnd_ = nullptr;
    std::string_view held_;
};

class TemplateRules final : public TemplateReading
{
public:
    explicit TemplateRules(Findings& findings) : findings_(findings) {}

    void literal(std::size_t, std::string_view bytes) override
    {
        if (swallowed_ && endsBlock(bytes))
            swallowedBlocksEnd();
    }

    void placeholder(std::size_t at, std::string_view name, std::optional<FieldName> field,
                     bool nameTooLong) override
    {
        if (nameTooLong)
            findings_.add(at, RuleIndex("field-name-too-long"),
                          "this placeholder's name runs past " + std::to_string(kFieldNameLimit) +
                              " bytes: the rest is cut off, and every generate says so");
        if (field)
            known(at, name.substr(0, name.find('\0')), *field);
        else
            unknown(at, name.substr(0, name.find('\0')));
    }

    void unclosed(std::size_t at, bool nameTooLong) override
    {
        if (nameTooLong)
            findings_.add(at, RuleIndex("field-name-too-long"),
                          "this placeholder's name runs past " + std::to_string(kFieldNameLimit) +
                              " bytes: the rest is cut off, and every generate says so");
        findings_.add(at, RuleIndex("unclosed-brace"),
                      "this \"{\" is never closed: everything after it is lost");
    }

    void finish()
    {
        swallowedBlocksEnd();
        if (open_)
            findings_.add(open_->offset, RuleIndex("unclosed-condition"),
                          "{IF " + open_->key +
                              "} is never closed by {ENDIF}: when it is empty, everything after "
                              "it is hidden");
    }

private:
    void known(std::size_t at, std::string_view name, FieldName field)
    {
        switch (field.kind) {
        case FieldName::EndIf:
            if (!open_)
                findings_.add(at, RuleIndex("unmatched-endif"), "this {ENDIF} closes no condition");
            open_.reset();
            return;
        case FieldName::Condition: {
            // A shared text's condition goes by its own words, "IF TEXT name", not by key 0.
            const std::string_view key =
                field.text != 0 ? name.substr(kIf.size()) : kTemplateKeys[field.key].name;
            if (open_)
                findings_.add(at, RuleIndex("nested-condition"),
                              "conditions do not nest: the next {ENDIF} also ends the {IF " +
                                  open_->key + "}",
                              open_->offset);
            else
                open_ = Open{at, std::string(key)};
            if (field.text == 0 &&
                std::holds_alternative<ColorField>(kTemplateKeys[field.key].source))
                findings_.add(at, RuleIndex("colour-condition"),
                              "a colour is never empty, so " +
                                  braced(std::string(kIf) + std::string(key)) +
                                  " never hides anything");
            return;
        }
        case FieldName::Value:
            return;
        }
    }

    void unknown(std::size_t at, std::string_view name)
    {
        if (const auto meant = nearMiss(name))
            findings_.add(at, RuleIndex("unknown-placeholder"), [&] {
                return braced(name) + " matches no key and vanishes; did you mean \"{" + *meant +
                       "}\"?";
            });
        else if (looksLikeCode(name)) {
            // A style sheet's rules are one fault, not one each: told once, at the first.
            if (swallowed_)
                ++swallowed_->more;
            else
                swallowed_ = Swallowed{at};
        } else
            findings_.add(at, RuleIndex("unknown-placeholder"),
                          [&] { return braced(name) + " matches no key and vanishes"; });
    }

    static bool endsBlock(std::string_view bytes)
    {
        const std::string lower = lowerAscii(bytes);
        return lower.find("</style") != std::string::npos ||
               lower.find("</script") != std::string::npos;
    }

    void swallowedBlocksEnd()
    {
        if (!swallowed_)
            return;
        const std::size_t more = swallowed_->more;
        findings_.add(swallowed_->offset, RuleIndex("swallowed-block"), [more] {
            if (more == 0)
                return std::string("this braced block looks like a style sheet or script; it is "
                                   "taken for a placeholder and vanishes, braces and all");
            return "this braced block and the " + std::to_string(more) +
                   " after it look like a style sheet or script; each is taken for a "
                   "placeholder and vanishes, braces and all";
        });
        swallowed_.reset();
    }

    struct Open
    {
        std::size_t offset;
        std::string key; // a shared text's name may lie in a chunk read earlier
    };
    struct Swallowed
    {
        std::size_t offset;
        std::size_t more = 0;
    };
    Findings& findings_;
    std::optional<Open> open_;
    // The braced blocks of one <style> or <script>, up to its end tag.
    std::optional<Swallowed> swallowed_;
};

void checkFrame(std::string_view templ, Findings& findings)
{
    const std::string_view head = templ.substr(0, kHtmlOpen.size());
    if (!startsWithTag(head, kHtmlOpen))
        findings.add(0, RuleIndex("html-frame"),
                     "the clipboard text leaves out the first 6 bytes, \"" + shown(head) +
                         "\", where \"<html>\" belongs");
    const std::size_t tailAt = templ.size() - std::min(templ.size(), kHtmlClose.size());
    const std::string_view tail = templ.substr(tailAt);
    if (!startsWithTag(tail, kHtmlClose) || tail.size() < kHtmlClose.size())
        findings.add(tailAt, RuleIndex("html-frame"),
                     "the clipboard text leaves out the last 7 bytes, \"" + shown(tail) +
                         "\", where \"</html>\" belongs");
}

// ---- The markup ------------------------------------------------------------------------------

// An attribute's address as a browser's URL parser reads it (URL Standard, "basic URL parser":
// leading and trailing C0 controls and spaces dropped, ASCII tab and newline removed), after
// the references the parser decodes.
std::string_view addressOf(std::string_view value, std::string& buffer)
{
    // One pass over the bytes: find_first_of would search the five for each of them.
    if (std::none_of(value.begin(), value.end(), [](char c) {
            return c == '&' || c == '\0' || c == '\t' || c == '\n' || c == '\r';
        }))
        return trimmed(value); // the usual address, as it stands
    buffer = DecodeHtmlReferences(value);
    const std::string_view decoded = trimmed(buffer);
    std::string out;
    out.reserve(decoded.size());
    for (const char c : decoded) {
        if (c != '\t' && c != '\n' && c != '\r')
            out += c;
    }
    buffer = std::move(out);
    return buffer;
}

std::string_view schemeOf(std::string_view address)
{
    const std::size_t colon = address.find(':');
    if (colon == std::string_view::npos || colon == 0)
        return {};
    for (std::size_t i = 0; i < colon; ++i) {
        const char c = address[i];
        if (!isAsciiAlnum(c) && c != '+' && c != '-' && c != '.')
            return {};
    }
    return address.substr(0, colon);
}

bool runsScript(std::string_view address)
{
    const std::string_view scheme = schemeOf(address);
    return equalsNoCase(scheme, "javascript") || equalsNoCase(scheme, "vbscript");
}

bool isHttps(std::string_view address)
{
    return equalsNoCase(schemeOf(address), "https") && address.size() > 6 &&
           address.compare(6, 2, "//") == 0;
}

// An address without a scheme that does not begin with "//" leans on the page it is in; in a
// description on the marketplace that is the marketplace's page, where it leads nowhere.
bool isRelative(std::string_view address)
{
    return schemeOf(address).empty() &&
           !(address.size() >= 2 && (address[0] == '/' || address[0] == '\\') &&
             (address[1] == '/' || address[1] == '\\'));
}

std::string notHttps(std::string_view noun, std::string_view address, const std::string& written)
{
    if (isRelative(address))
        return "the relative address of " + std::string(noun) +
               " means nothing on the marketplace: give it whole, over https: " + written;
    return std::string(noun) + " must be addressed over https: " + written;
}

// The name as it is where every placeholder in it is empty (the template engine's reading: a
// "{" to the next "}").
std::string withPlaceholdersEmpty(std::string_view name)
{
    std::string out;
    for (std::size_t at = 0; at < name.size();) {
        const std::size_t open = name.find('{', at);
        out += name.substr(at, open - at);
        if (open == std::string_view::npos)
            break;
        const std::size_t close = name.find('}', open);
        if (close == std::string_view::npos)
            break;
        at = close + 1;
    }
    return out;
}

bool holdsImport(std::string_view css)
{
    return lowerAscii(css).find("@import") != std::string::npos;
}

// HTML § 4.2.5.3, the shared declarative refresh steps: after blanks, a time of digits (or a
// "." where they would be), then the end, a blank, ";" or ","; anything else refreshes nothing.
bool refreshes(std::string_view content)
{
    const auto blank = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
    };
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    std::size_t p = 0;
    while (p < content.size() && blank(content[p]))
        ++p;
    const std::size_t time = p;
    while (p < content.size() && digit(content[p]))
        ++p;
    if (p == time && (p == content.size() || content[p] != '.'))
        return false;
    while (p < content.size() && (digit(content[p]) || content[p] == '.'))
        ++p;
    return p == content.size() || blank(content[p]) || content[p] == ';' || content[p] == ',';
}

// The bytes a browser looks through for a declared encoding before it parses (HTML § 13.2.3.2).
constexpr std::size_t kPrescanBytes = 1024;

bool isPrescanBlank(char c)
{
    return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

// HTML § 13.2.3.2, "get an attribute": name and value lower-cased, references not decoded;
// false when there is none, or the bytes end inside it.
bool prescanAttribute(std::string_view bytes, std::size_t& p, std::string& name, std::string& value)
{
    name.clear();
    value.clear();
    while (p < bytes.size() && (isPrescanBlank(bytes[p]) || bytes[p] == '/'))
        ++p;
    if (p >= bytes.size() || bytes[p] == '>')
        return false;
    for (;; ++p) {
        if (p >= bytes.size())
            return false;
        const char c = bytes[p];
        if (c == '=' && !name.empty())
            break;
        if (isPrescanBlank(c)) {
            while (p < bytes.size() && isPrescanBlank(bytes[p]))
                ++p;
            if (p >= bytes.size() || bytes[p] != '=')
                return p < bytes.size();
            break;
        }
        if (c == '/' || c == '>')
            return true;
        name += lowered(c);
    }
    ++p; // past the "="
    while (p < bytes.size() && isPrescanBlank(bytes[p]))
        ++p;
    if (p >= bytes.size())
        return false;
    if (bytes[p] == '"' || bytes[p] == '\'') {
        const char quote = bytes[p++];
        for (; p < bytes.size(); ++p) {
            if (bytes[p] == quote) {
                ++p;
                return true;
            }
            value += lowered(bytes[p]);
        }
        return false;
    }
    for (; p < bytes.size() && !isPrescanBlank(bytes[p]) && bytes[p] != '>'; ++p)
        value += lowered(bytes[p]);
    return p < bytes.size();
}

// HTML's "algorithm for extracting a character encoding from a meta element": the charset= of
// a content attribute.
std::optional<std::string> encodingOfContent(std::string_view content)
{
    for (std::size_t at = content.find("charset"); at != std::string_view::npos;
         at = content.find("charset", at)) {
        std::size_t p = at + 7;
        at = p;
        while (p < content.size() && isPrescanBlank(content[p]))
            ++p;
        if (p >= content.size() || content[p] != '=')
            continue;
        ++p;
        while (p < content.size() && isPrescanBlank(content[p]))
            ++p;
        if (p >= content.size())
            return std::nullopt;
        if (content[p] == '"' || content[p] == '\'') {
            const std::size_t close = content.find(content[p], p + 1);
            if (close == std::string_view::npos)
                return std::nullopt;
            return std::string(content.substr(p + 1, close - p - 1));
        }
        std::size_t end = p;
        while (end < content.size() && !isPrescanBlank(content[end]) && content[end] != ';')
            ++end;
        return std::string(content.substr(p, end - p));
    }
    return std::nullopt;
}

struct DeclaredEncoding
{
    std::size_t offset; // of the <meta>
    std::string label;
};

// HTML § 13.2.3.2, "prescan a byte stream to determine its encoding": the first <meta> in the
// bytes that declares an encoding by charset= or by http-equiv="content-type" with content=.
// It reads bytes, not the markup: a <meta> inside a <textarea> or <template> counts too.
std::optional<DeclaredEncoding> prescannedEncoding(std::string_view bytes)
{
    std::string name;
    std::string value;
    std::size_t p = 0;
    const auto startsWith = [&](std::string_view lower) {
        return bytes.size() - p >= lower.size() &&
               equalsNoCase(bytes.substr(p, lower.size()), lower);
    };
    const auto isLetter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    while (p < bytes.size()) {
        if (startsWith("<!--")) {
            // The "-->" may share its dashes with the "<!--".
            const std::size_t close = bytes.find("-->", p + 2);
            if (close == std::string_view::npos)
                return std::nullopt;
            p = close + 3;
            continue;
        }
        if (startsWith("<meta") && p + 5 < bytes.size() &&
            (isPrescanBlank(bytes[p + 5]) || bytes[p + 5] == '/')) {
            const std::size_t meta = p;
            p += 5;
            std::vector<std::string> names;
            bool gotPragma = false;
            std::optional<bool> needPragma;
            std::optional<std::string> charset;
            while (prescanAttribute(bytes, p, name, value)) {
                if (std::find(names.begin(), names.end(), name) != names.end())
                    continue;
                names.push_back(name);
                if (name == "http-equiv") {
                    gotPragma = gotPragma || value == "content-type";
                } else if (name == "content") {
                    if (!charset) {
                        charset = encodingOfContent(value);
                        if (charset)
                            needPragma = true;
                    }
                } else if (name == "charset") {
                    charset = value;
                    needPragma = false;
                }
            }
            if (charset && needPragma && (!*needPragma || gotPragma))
                return DeclaredEncoding{meta, std::string(trimmed(*charset))};
            ++p;
            continue;
        }
        if (bytes[p] == '<' && p + 1 < bytes.size() &&
            (isLetter(bytes[p + 1]) ||
             (bytes[p + 1] == '/' && p + 2 < bytes.size() && isLetter(bytes[p + 2])))) {
            while (p < bytes.size() && !isPrescanBlank(bytes[p]) && bytes[p] != '>')
                ++p;
            while (prescanAttribute(bytes, p, name, value)) {
            }
            ++p;
            continue;
        }
        if (startsWith("<!") || startsWith("</") || startsWith("<?")) {
            const std::size_t close = bytes.find('>', p + 2);
            if (close == std::string_view::npos)
                return std::nullopt;
            p = close + 1;
            continue;
        }
        ++p;
    }
    return std::nullopt;
}

// Encoding § 4.2, the labels of windows-1252, in which the program writes an ad; the prescan
// reads x-user-defined as windows-1252 too.
bool isOwnEncoding(std::string_view label)
{
    static constexpr auto own = std::to_array<std::string_view>({
        "ansi_x3.4-1968",
        "ascii",
        "cp1252",
        "cp819",
        "csisolatin1",
        "ibm819",
        "iso-8859-1",
        "iso-ir-100",
        "iso8859-1",
        "iso88591",
        "iso_8859-1",
        "iso_8859-1:1987",
        "l1",
        "latin1",
        "us-ascii",
        "windows-1252",
        "x-cp1252",
        "x-user-defined",
    });
    return std::find(own.begin(), own.end(), label) != own.end();
}

// A length in CSS or HTML pixels: digits, then "px" or nothing. Percentages and other units
// are not fixed pixels.
std::optional<long> pixels(std::string_view value, bool css)
{
    value = trimmed(value);
    std::size_t digits = 0;
    long number = 0;
    while (digits < value.size() && value[digits] >= '0' && value[digits] <= '9') {
        number = std::min(number * 10 + (value[digits] - '0'), 1000000000L);
        ++digits;
    }
    if (digits == 0)
        return std::nullopt;
    std::string_view unit = value.substr(digits);
    if (unit.starts_with('.')) // the fraction does not change which side of the limit it is
        unit = unit.substr(std::min(unit.find_first_not_of("0123456789", 1), unit.size()));
    unit = trimmed(unit);
    if (const std::size_t important = unit.find('!'); important != std::string_view::npos)
        unit = trimmed(unit.substr(0, important));
    if (equalsNoCase(unit, "px") || (!css && unit.empty()) || (css && unit.empty() && number == 0))
        return number;
    return std::nullopt;
}

// The event handler content attributes Chromium knows (HTML § 8.1.8.2, "Event handlers on
// elements, Document objects, and Window objects", and the engine's own: the on* properties of
// its elements, documents and window, with the touch, SVG animation and marquee events). A name
// that merely starts with "on" (one, online) is no handler.
constexpr auto kEventHandlers = [] {
    auto names = std::to_array<std::string_view>({
        "onabort",
        "onafterprint",
        "onanimationcancel",
        "onanimationend",
        "onanimationiteration",
        "onanimationstart",
        "onappinstalled",
        "onauxclick",
        "onbegin",
        "onbeforecopy",
        "onbeforecut",
        "onbeforeinput",
        "onbeforeinstallprompt",
        "onbeforematch",
        "onbeforepaste",
        "onbeforeprint",
        "onbeforetoggle",
        "onbeforeunload",
        "onbeforexrselect",
        "onbounce",
        "onblur",
        "oncancel",
        "oncanplay",
        "oncanplaythrough",
        "onchange",
        "onclick",
        "onclose",
        "oncommand",
        "oncontentvisibilityautostatechange",
        "oncontextlost",
        "oncontextmenu",
        "oncontextrestored",
        "oncopy",
        "oncuechange",
        "oncut",
        "ondblclick",
        "ondevicemotion",
        "ondeviceorientation",
        "ondeviceorientationabsolute",
        "ondrag",
        "ondragend",
        "ondragenter",
        "ondragexit",
        "ondragleave",
        "ondragover",
        "ondragstart",
        "ondrop",
        "ondurationchange",
        "onemptied",
        "onencrypted",
        "onend",
        "onended",
        "onenterpictureinpicture",
        "onerror",
        "onfocus",
        "onfocusin",
        "onfinish",
        "onfocusout",
        "onformdata",
        "onfreeze",
        "onfullscreenchange",
        "onfullscreenerror",
        "ongamepadconnected",
        "ongamepaddisconnected",
        "ongotpointercapture",
        "onhashchange",
        "oninput",
        "oninvalid",
        "onkeydown",
        "onkeypress",
        "onkeyup",
        "onlanguagechange",
        "onleavepictureinpicture",
        "onload",
        "onloadeddata",
        "onloadedmetadata",
        "onloadend",
        "onloadstart",
        "onlostpointercapture",
        "onmessage",
        "onmessageerror",
        "onmousedown",
        "onmouseenter",
        "onmouseleave",
        "onmousemove",
        "onmouseout",
        "onmouseover",
        "onmouseup",
        "onmousewheel",
        "onoffline",
        "ononline",
        "onorientationchange",
        "onpagehide",
        "onpagereveal",
        "onpageshow",
        "onpageswap",
        "onpaste",
        "onpause",
        "onplay",
        "onplaying",
        "onpointercancel",
        "onpointerdown",
        "onpointerenter",
        "onpointerleave",
        "onpointerlockchange",
        "onpointerlockerror",
        "onpointermove",
        "onpointerout",
        "onpointerover",
        "onpointerrawupdate",
        "onpointerup",
        "onpopstate",
        "onprerenderingchange",
        "onprogress",
        "onratechange",
        "onreadystatechange",
        "onrejectionhandled",
        "onrepeat",
        "onreset",
        "onresize",
        "onresume",
        "onscroll",
        "onscrollend",
        "onscrollsnapchange",
        "onscrollsnapchanging",
        "onsearch",
        "onsecuritypolicyviolation",
        "onseeked",
        "onseeking",
        "onselect",
        "onselectionchange",
        "onselectstart",
        "onstart",
        "onslotchange",
        "onstalled",
        "onstorage",
        "onsubmit",
        "onsuspend",
        "ontimeupdate",
        "ontoggle",
        "ontouchcancel",
        "ontouchend",
        "ontouchmove",
        "ontouchstart",
        "ontransitioncancel",
        "ontransitionend",
        "ontransitionrun",
        "ontransitionstart",
        "onunhandledrejection",
        "onunload",
        "onvisibilitychange",
        "onvolumechange",
        "onwaiting",
        "onwaitingforkey",
        "onwebkitanimationend",
        "onwebkitanimationiteration",
        "onwebkitanimationstart",
        "onwebkitfullscreenchange",
        "onwebkitfullscreenerror",
        "onwebkittransitionend",
        "onwheel",
    });
    std::sort(names.begin(), names.end());
    return names;
}();

bool isEventHandler(std::string_view name)
{
    return name.size() > 2 && name[0] == 'o' && name[1] == 'n' &&
           std::binary_search(kEventHandlers.begin(), kEventHandlers.end(), name);
}

// What each byte can be in an e-mail address written as text: its local part, its domain.
constexpr std::uint8_t kLocal = 1;
constexpr std::uint8_t kDomain = 2;
constexpr auto kAddressBytes = [] {
    std::array<std::uint8_t, 256> kinds{};
    for (int c = 0; c < 256; ++c) {
        if (isAsciiAlnum(char(c)))
            kinds[std::size_t(c)] = kLocal | kDomain;
    }
    for (const char c : {'.', '-'})
        kinds[std::uint8_t(c)] = kLocal | kDomain;
    for (const char c : {'_', '%', '+'})
        kinds[std::uint8_t(c)] = kLocal;
    return kinds;
}();

// The marketplace's own sites, one for each country it sells in (eBay's "eBay sites around the
// world" and the Trading API's SiteCodeType, whose sites these are: US, Canada and its French
// site, UK, Australia, Austria, Belgium's French and Dutch sites, France, Germany, Italy, the
// Netherlands, Spain, Switzerland, Hong Kong, India, Ireland, Malaysia, the Philippines,
// Poland, Singapore), and its short-link host. A link from one of them to another stays on
// the marketplace.
constexpr auto kMarketplaceHosts = std::to_array<std::string_view>({
    "ebay.com", "ebay.ca",     "ebay.co.uk", "ebay.com.au", "ebay.at",     "ebay.be",     "ebay.fr",
    "ebay.de",  "ebay.it",     "ebay.nl",    "ebay.es",     "ebay.ch",     "ebay.com.hk", "ebay.in",
    "ebay.ie",  "ebay.com.my", "ebay.ph",    "ebay.pl",     "ebay.com.sg", "ebay.us",
});

bool isUnder(std::string_view host, std::string_view domain)
{
    return host == domain || (host.size() > domain.size() && host.ends_with(domain) &&
                              host[host.size() - domain.size() - 1] == '.');
}

// HTML § 4.12.1.1 and "prepare the script element": what a script element's type and
// language make of it. Only a JavaScript MIME type, "module", and the types that make the
// browser fetch (importmap, speculationrules) run anything; any other type is a data block.
bool scriptRuns(std::optional<std::string_view> type, std::optional<std::string_view> language)
{
    std::string kind;
    if (type && !type->empty())
        kind = lowerAscii(trimmed(DecodeHtmlReferences(*type)));
    else if (!type && language && !language->empty())
        kind = "text/" + lowerAscii(DecodeHtmlReferences(*language));
    else
        return true;
    // MIME Sniffing § 4.6, the JavaScript MIME type essences; a parameter after one is taken
    // as running too, which can only warn more.
    static constexpr auto javascript = std::to_array<std::string_view>({
        "application/ecmascript",
        "application/javascript",
        "application/x-ecmascript",
        "application/x-javascript",
        "text/ecmascript",
        "text/javascript",
        "text/javascript1.0",
        "text/javascript1.1",
        "text/javascript1.2",
        "text/javascript1.3",
        "text/javascript1.4",
        "text/javascript1.5",
        "text/jscript",
        "text/livescript",
        "text/x-ecmascript",
        "text/x-javascript",
        "module",
        "importmap",
        "speculationrules",
    });
    const std::string_view essence =
        trimmed(std::string_view(kind).substr(0, std::string_view(kind).find(';')));
    return std::find(javascript.begin(), javascript.end(), essence) != javascript.end();
}

// The elements and attributes the rules single out.
enum class Element : std::uint8_t {
    Other,
    A,
    Animate,
    Applet,
    Area,
    Audio,
    Base,
    Body,
    Br,
    Button,
    Embed,
    FeImage,
    FencedFrame,
    Form,
    Frame,
    Frameset,
    Head,
    Html,
    Iframe,
    Image,
    Img,
    Input,
    Li,
    Link,
    Meta,
    Object,
    Ol,
    Portal,
    Script,
    Set,
    Source,
    Style,
    Textarea,
    Track,
    Ul,
    Video,
};

constexpr HtmlNameTable<Element> kElements({
    {"a", Element::A},
    {"animate", Element::Animate},
    {"applet", Element::Applet},
    {"area", Element::Area},
    {"audio", Element::Audio},
    {"base", Element::Base},
    {"body", Element::Body},
    {"br", Element::Br},
    {"button", Element::Button},
    {"embed", Element::Embed},
    {"feimage", Element::FeImage},
    {"fencedframe", Element::FencedFrame},
    {"form", Element::Form},
    {"frame", Element::Frame},
    {"frameset", Element::Frameset},
    {"head", Element::Head},
    {"html", Element::Html},
    {"iframe", Element::Iframe},
    {"image", Element::Image},
    {"img", Element::Img},
    {"input", Element::Input},
    {"li", Element::Li},
    {"link", Element::Link},
    {"meta", Element::Meta},
    {"object", Element::Object},
    {"ol", Element::Ol},
    {"portal", Element::Portal},
    {"script", Element::Script},
    {"set", Element::Set},
    {"source", Element::Source},
    {"style", Element::Style},
    {"textarea", Element::Textarea},
    {"track", Element::Track},
    {"ul", Element::Ul},
    {"video", Element::Video},
});

enum class Attr : std::uint8_t {
    Other,
    Href,
    XlinkHref,
    Src,
    Background,
    Poster,
    Action,
    FormAction,
    Width,
    Height,
    Style,
    Property,
    Rel,
    HttpEquiv,
    Type,
    Language,
    AttributeName,
    AnimatedValue,
    Srcset,
    Content,
};

constexpr HtmlNameTable<Attr> kAttributes({
    {"href", Attr::Href},
    {"xlink:href", Attr::XlinkHref},
    {"src", Attr::Src},
    {"background", Attr::Background},
    {"poster", Attr::Poster},
    {"action", Attr::Action},
    {"formaction", Attr::FormAction},
    {"width", Attr::Width},
    {"height", Attr::Height},
    {"style", Attr::Style},
    {"property", Attr::Property},
    {"rel", Attr::Rel},
    {"http-equiv", Attr::HttpEquiv},
    {"type", Attr::Type},
    {"language", Attr::Language},
    {"attributename", Attr::AttributeName},
    // SVG Animations § 2.5: "by" adds to a value, and an address is no value that adds up.
    {"to", Attr::AnimatedValue},
    {"from", Attr::AnimatedValue},
    {"values", Attr::AnimatedValue},
    {"srcset", Attr::Srcset},
    {"content", Attr::Content},
});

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

// The site rules over the tokens of one reading, an expansion's or a template's. Sources of the
// numbers: eBay's Trading API guide, "Mobile-friendly listings" (the summary's 800 characters
// and its tags), eBay's "Active content policy" (scripts, forms, plug-ins, and pages that go
// elsewhere by themselves), "Links policy" and "Offers to buy or sell outside of eBay policy"
// (links to other sites, e-mail addresses), and the mobile view's width: phones show a
// description some 360 pixels wide, and eBay's mobile-friendly tips take 700 pixels as the
// widest fixed box.
class MarkupRules final : public HtmlTokenHandler
{
public:
    enum class Reading { Ad, Template };

    MarkupRules(FollowedText& text, std::string_view siteHost, Reading reading, Findings& findings)
        : text_(text), siteHost_(siteHost), reading_(reading), findings_(findings)
    {
        siteIsMarketplace_ = IsMarketplaceHost(siteHost_);
        text_.countInto(findings_);
        text_.hold(0);
        if (reading_ == Reading::Ad) {
            // Told of at the end, by which time what lies there may be gone.
            findings_.want(0);
            findings_.want(kClipboardReadBack);
            findings_.want(kAdCharacterLimit);
        }
    }

    void tagStart(std::string_view name, std::uint64_t nameHash, bool endTag, std::size_t offset,
                  Namespace ns, bool inert) override
    {
        tag_.reset();
        tag_.name = name;
        tag_.element = kElements.find(name, nameHash, Element::Other);
        tag_.endTag = endTag;
        tag_.offset = offset;
        tag_.ns = ns;
        tag_.inert = inert;
        last_ = offset;
        text_.hold(offset); // where the check would say it stopped
        if (inert)
            return; // <template> content: nothing in it runs, loads or shows
        const Element element = ns == Namespace::Html ? tag_.element : Element::Other;
        if (element == Element::Frameset)
            framesets_ =
                endTag ? framesets_ - std::min<std::size_t>(framesets_, 1) : framesets_ + 1;
        if (endTag && tag_.element == Element::Style)
            mathStyle_ = false;
        if (!endTag)
            refused(name, ns, offset);
        if (!endTag && holdsPlaceholder(name))
            emptiedElement(name, offset);
        if ((element == Element::Html || element == Element::Head || element == Element::Body) &&
            pasted(offset)) {
            // A second <html> or <body> is merged into the site's own page, attributes and all.
            // One page's tags are one fault: told once, at the first.
            if (documentTag_) {
                ++documentTag_->more;
            } else {
                findings_.want(offset);
                documentTag_ = DocumentTag{offset, "<" + std::string(endTag ? "/" : "") +
                                                       std::string(name) + ">"};
            }
        }
        const bool endsSummary =
            summary_ && endTag && name == summary_->element && summary_->depth == 1;
        if (summary_ && !endsSummary && !isSummaryMarkup()) {
            if (!summary_->markupReported)
                report(offset, RuleIndex("mobile-summary"), [&] {
                    return "<" + std::string(endTag ? "/" : "") + std::string(name) +
                           "> in the mobile summary: only lists, <br> and &nbsp; are kept there";
                });
            summary_->markupReported = true;
        }
    }

    void attribute(std::string_view name, std::uint64_t nameHash, std::string_view value,
                   std::size_t nameOffset, std::size_t) override
    {
        if (tag_.endTag || tag_.inert)
            return;
        tag_.held = true;
        if (isEventHandler(name)) {
            report(nameOffset, RuleIndex("no-event-handler"), [name] {
                return "the event handler " + std::string(name) +
                       " is not allowed in a description";
            });
            return;
        }
        if (holdsPlaceholder(name)) {
            const std::string emptied = withPlaceholdersEmpty(name);
            if (isEventHandler(emptied))
                report(nameOffset, RuleIndex("no-event-handler"), [&] {
                    return shown(text_.seen().substr(nameOffset, name.size())) +
                           " is the event handler " + emptied +
                           " when its placeholder is empty, which is not allowed in a description";
                });
            return;
        }
        const Attribute attribute{value, nameOffset};
        const bool svg = tag_.ns == Namespace::Svg;
        const bool html = tag_.ns == Namespace::Html;
        switch (kAttributes.find(name, nameHash, Attr::Other)) {
        case Attr::XlinkHref:
            if (!svg)
                break;
            [[fallthrough]];
        case Attr::Href:
            // A <link> in any namespace, for the preload scanner, which knows none.
            if (tag_.element == Element::Link)
                tag_.linkHref = attribute;
            if (!html && !svg)
                break; // MathML's href is followed by no browser a listing is seen in
            if (!(html && tag_.element == Element::Link) && !(svg && isAnimation()))
                address(name, attribute);
            break;
        case Attr::Src:
            if (tag_.element == Element::Script)
                tag_.src = attribute;
            [[fallthrough]];
        case Attr::Background:
        case Attr::Poster:
            if (html)
                address(name, attribute);
            break;
        // HTML § 4.10.18.6: only a form has an action, only a button or input a formaction.
        case Attr::Action:
            if (html && tag_.element == Element::Form)
                address(name, attribute);
            break;
        case Attr::FormAction:
            if (html && (tag_.element == Element::Button || tag_.element == Element::Input))
                address(name, attribute);
            break;
        case Attr::Srcset:
            if (html && (tag_.element == Element::Img || tag_.element == Element::Source))
                srcset(attribute);
            break;
        case Attr::Content:
            tag_.content = attribute;
            break;
        case Attr::Width:
            if (html && !holdsPlaceholder(value))
                tagWidth_.attribute(value, nameOffset);
            [[fallthrough]];
        case Attr::Height:
            if (!holdsPlaceholder(value))
                fixedSize(name, pixels(value, false), nameOffset);
            break;
        case Attr::Style:
            style(value, nameOffset);
            break;
        case Attr::Property:
            tag_.summary = tag_.summary || equalsNoCase(trimmed(value), "description");
            break;
        case Attr::Rel:
            tag_.rel = attribute;
            break;
        case Attr::HttpEquiv:
            tag_.httpEquiv = attribute;
            break;
        case Attr::Type:
            tag_.type = attribute;
            break;
        case Attr::Language:
            tag_.language = attribute;
            break;
        case Attr::AttributeName:
            if (svg)
                tag_.attributeName = attribute;
            break;
        case Attr::AnimatedValue:
            if (svg)
                tag_.animated.push_back(attribute);
            break;
        case Attr::Other:
            if (html && !holdsPlaceholder(value))
                if (auto small = phone::SmallLegacyFont(tag_.name, name, value))
                    report(nameOffset, RuleIndex("small-font"), std::move(*small));
            break;
        }
    }

    // The preload scanner reads a tag's attributes one after another, so the last of a name
    // is the one it acts on.
    void repeatedAttribute(std::string_view name, std::uint64_t nameHash, std::string_view value,
                           std::size_t nameOffset) override
    {
        if (tag_.endTag || tag_.inert)
            return;
        const Attribute attribute{value, nameOffset};
        switch (kAttributes.find(name, nameHash, Attr::Other)) {
        case Attr::Rel:
            tag_.lastRel = attribute;
            break;
        case Attr::Type:
            tag_.lastType = attribute;
            break;
        case Attr::Href:
            if (tag_.element != Element::Link)
                return;
            tag_.lastAddress = attribute;
            break;
        case Attr::Src:
            if (tag_.element != Element::Script)
                return;
            tag_.lastAddress = attribute;
            break;
        default:
            return;
        }
        tag_.held = true;
    }

    void tagEnd(std::size_t end, bool closed) override
    {
        if (!closed)
            report(tag_.offset, RuleIndex("unclosed-markup"),
                   "this tag is never closed: pasted into the site's page, it takes in the "
                   "page's own markup");
        if (tag_.inert)
            return;
        // Only the elements the rules single out need the whole start tag.
        if (!tag_.endTag && tag_.element != Element::Other)
            startTagEnds();
        if (tag_.ns == Namespace::Html && tag_.element == Element::A)
            inMailto_ = !tag_.endTag && tag_.mailto;
        if (tagWidth_.touched())
            phoneWidth();
        trackSummary(end);
    }

    void text(std::size_t offset, std::size_t length, bool inert) override
    {
        if (inert)
            return;
        if (summary_)
            summaryText(offset, length);
        if (!inMailto_)
            emailAddresses(offset, length);
        if (mathStyle_ && holdsImport(text_.seen().substr(offset, length))) {
            mathStyle_ = false;
            report(*mathStyleAt_, RuleIndex("style-sheet"),
                   "the browser's preload scanner fetches the @import in this <style>, though "
                   "inside <math> the page makes no style sheet of it: remove it");
        }
    }

    void elementText(std::string_view element, std::size_t offset, std::size_t length, bool closed,
                     bool inert) override
    {
        if (!closed)
            report(tag_.offset, RuleIndex("unclosed-markup"), [&] {
                return "this <" + std::string(element) +
                       "> is never closed: pasted into the site's page, it takes in the "
                       "page's own markup";
            });
        if (inert)
            return;
        // HTML § 13.2.6.4.8: a script whose end tag never comes is marked "already started"
        // at the end of the input and never runs.
        if (tag_.element == Element::Script && closed &&
            scriptRuns(valueOf(tag_.type), valueOf(tag_.language)))
            report(tag_.offset, RuleIndex("no-script"), "<script> is not allowed in a description");
        if (tag_.element == Element::Textarea && !inMailto_)
            emailAddresses(offset, length);
        if (tag_.element == Element::Style && tag_.ns != Namespace::MathMl)
            styleSheetFonts(offset, length);
    }

    void comment(std::size_t offset, std::size_t, bool closed) override
    {
        last_ = offset;
        text_.hold(offset); // where the check would say it stopped
        if (!closed)
            report(offset, RuleIndex("unclosed-markup"),
                   "this comment is never closed: pasted into the site's page, it hides the "
                   "page's own markup");
    }

    void oddQuoting(std::size_t offset) override
    {
        if (tag_.oddQuotingReported)
            return;
        tag_.oddQuotingReported = true;
        report(offset, RuleIndex("odd-quoting"),
               "a quote or \"<\" inside an unquoted value or a name: a browser splits this tag as "
               "it likes and a site's filter may not; put values in double quotes");
    }

    void finish()
    {
        if (documentTag_)
            report(documentTag_->offset, RuleIndex("document-tag"), [&] {
                return documentTag_->tag + " inside the pasted part" +
                       (documentTag_->more == 0
                            ? std::string()
                            : ", and " + std::to_string(documentTag_->more) +
                                  " more <html>, <head> or <body> tags after it") +
                       ": the site's page has its own";
            });
        declaredEncoding();
        if (reading_ == Reading::Template)
            return; // the lengths are the ad's, once the values are in
        const std::size_t size = text_.whole().size();
        if (summary_)
            summaryEnds(size);
        if (!summarySeen_)
            summaryMissing(size);
        if (size > kClipboardReadBack)
            report(kClipboardReadBack, RuleIndex("clipboard-limit"),
                   "the ad has " + std::to_string(size) +
                       " bytes; the clipboard receives only its first " +
                       std::to_string(kClipboardReadBack));
        if (size > kAdCharacterLimit)
            report(kAdCharacterLimit, RuleIndex("max-length"),
                   "the ad has " + std::to_string(size) +
                       " characters; a description may have at most " +
                       std::to_string(kAdCharacterLimit));
    }

    // A page that declares another encoding than the one it is written in is read otherwise
    // than checked: ISO-2022-JP's escapes swallow the quote before an attribute.
    void declaredEncoding()
    {
        const auto declared = prescannedEncoding(text_.head().substr(0, kPrescanBytes));
        if (declared && !isOwnEncoding(declared->label))
            report(declared->offset, RuleIndex("declared-encoding"), [&] {
                return "this <meta> declares the encoding \"" + shown(declared->label) +
                       "\", but the ad is written in windows-1252: a browser reads the page "
                       "through the declared one, markup and all, otherwise than it was "
                       "checked; remove the declaration";
            });
    }

    void failed(std::string_view what)
    {
        report(last_, RuleIndex("check-failed"),
               "the check stopped here (" + std::string(what) + "): what follows is unchecked");
    }

private:
    struct Attribute
    {
        std::string_view value;
        std::size_t offset;
    };
    struct Tag
    {
        std::string_view name; // in the tokenizer, until the next tag
        Element element = Element::Other;
        bool endTag = false;
        std::size_t offset = 0;
        Namespace ns = Namespace::Html;
        bool inert = false;
        bool mailto = false;
        bool hrefSeen = false;
        bool summary = false;
        bool oddQuotingReported = false;
        // Whether the tag has had an attribute, the only way what follows is set: most tags
        // have none, and clearing it all at each of them was a tenth of the work on bare tags.
        bool held = false;
        std::optional<Attribute> linkHref, rel, httpEquiv, type, language, attributeName, src,
            content;
        // The last of a repeated rel, type, and href or src, as the preload scanner reads them.
        std::optional<Attribute> lastRel, lastType, lastAddress;
        std::vector<Attribute> animated;

        // Keeps what it holds allocated for the next tag.
        void reset()
        {
            oddQuotingReported = false;
            if (!held)
                return;
            held = mailto = hrefSeen = summary = false;
            linkHref = rel = httpEquiv = type = language = attributeName = src = content =
                std::nullopt;
            lastRel = lastType = lastAddress = std::nullopt;
            animated.clear();
        }
    };
    struct DocumentTag
    {
        std::size_t offset;
        std::string tag;
        std::size_t more = 0;
    };
    struct Summary
    {
        std::size_t offset;
        std::size_t contentStart;
        std::string element;
        int depth = 1;
        bool markupReported = false;
        std::size_t referenceBytes = 0; // beyond the one character each reference counts as
    };

    static std::optional<std::string_view> valueOf(const std::optional<Attribute>& attribute)
    {
        return attribute ? std::optional(attribute->value) : std::nullopt;
    }

    bool isSummaryMarkup() const
    {
        return tag_.ns == Namespace::Html &&
               (tag_.element == Element::Ul || tag_.element == Element::Ol ||
                tag_.element == Element::Li || tag_.element == Element::Br);
    }

    // Whether it is a warning is the rule's entry's to say.
    template <typename Message>
    void report(std::size_t offset, std::size_t rule, Message&& message)
    {
        findings_.add(offset, rule, std::forward<Message>(message));
    }

    // In a template, a value that holds a placeholder is judged only once the value is in.
    bool holdsPlaceholder(std::string_view value) const
    {
        return reading_ == Reading::Template && value.find('{') != std::string_view::npos;
    }

    bool isAnimation() const
    {
        return tag_.element == Element::Set || tag_.element == Element::Animate;
    }

    // What an element is, as the tree builder makes it: only HTML elements of these names are
    // frames, forms and plug-ins; inside <svg> or <math> they are inert.
    void refused(std::string_view name, Namespace ns, std::size_t offset)
    {
        if (ns == Namespace::Svg) {
            // An SVG <style> applies to the page; an SVG <script> runs (SVG 2 § 15.2).
            if (tag_.element == Element::Style)
                styleElement(offset);
            return;
        }
        if (ns == Namespace::MathMl && tag_.element == Element::Style) {
            mathStyle_ = true;
            mathStyleAt_ = offset;
            findings_.want(offset);
        }
        if (ns != Namespace::Html)
            return;
        if (tag_.element == Element::Style) {
            styleElement(offset);
            return;
        }
        // A <frame> outside a frameset is dropped (HTML § 13.2.6.4.7).
        if (tag_.element == Element::Frame && framesets_ == 0)
            return;
        if (const std::optional<std::size_t> rule = refusingRule(tag_.element))
            report(offset, *rule, [name] {
                return "<" + std::string(name) + "> is not allowed in a description";
            });
    }

    // The rule that refuses a frame, a form or a plug-in in a description (a script is read on
    // its own); none for another element. The frames: HTML § 4.8.5 iframe, the Fenced Frame and
    // Portals drafts, and § 16.3 frameset and frame.
    static std::optional<std::size_t> refusingRule(Element element)
    {
        switch (element) {
        case Element::Frame:
        case Element::Iframe:
        case Element::FencedFrame:
        case Element::Portal:
        case Element::Frameset:
            return RuleIndex("no-iframe");
        case Element::Form:
            return RuleIndex("no-form");
        case Element::Object:
        case Element::Applet:
            return RuleIndex("no-object");
        case Element::Embed:
            return RuleIndex("no-embed");
        default:
            return std::nullopt;
        }
    }

    // A start tag whose name holds a placeholder, as it is in an ad where the placeholder is
    // empty: "<scr{ITEM.SUBTITLE.TEXT}ipt>" is a script in every ad without a sub-title.
    void emptiedElement(std::string_view name, std::size_t offset)
    {
        const std::string emptied = withPlaceholdersEmpty(name);
        const Element element = kElements.find(emptied, Element::Other);
        // As refused() reads a <frame>: one outside a frameset is dropped.
        const std::optional<std::size_t> rule = element == Element::Script  ? RuleIndex("no-script")
                                                : element == Element::Frame ? std::nullopt
                                                                            : refusingRule(element);
        if (!rule)
            return;
        report(offset, *rule, [&] {
            return "<" + shown(text_.seen().substr(offset + 1, name.size())) + "> is <" + emptied +
                   "> when its placeholder is empty, which is not allowed in a description";
        });
    }

    void styleElement(std::size_t offset)
    {
        report(offset, RuleIndex("style-sheet"),
               "<style> is stripped by many sites: put the styles into style=\"\" attributes");
    }

    // The rules that need every attribute of the start tag.
    void startTagEnds()
    {
        if (tag_.ns == Namespace::Svg && tag_.element == Element::Script &&
            scriptRuns(valueOf(tag_.type), valueOf(tag_.language)))
            report(tag_.offset, RuleIndex("no-script"), "<script> is not allowed in a description");
        if (tag_.ns == Namespace::Svg && isAnimation())
            animation();
        if (tag_.ns != Namespace::Html) {
            if (tag_.element == Element::Link)
                scannedLink();
            return;
        }
        // HTML § 4.2.5.3, the refresh state: the page loads another one by itself. The keyword
        // is matched whole, blanks around it make none; the content must parse.
        if (tag_.element == Element::Meta && tag_.httpEquiv && tag_.content &&
            equalsNoCase(DecodeHtmlReferences(tag_.httpEquiv->value), "refresh") &&
            refreshes(DecodeHtmlReferences(tag_.content->value)))
            report(tag_.offset, RuleIndex("meta-refresh"),
                   "<meta http-equiv=\"refresh\"> makes the page go elsewhere by itself, which is "
                   "not allowed in a description");
        if (tag_.element == Element::Link)
            link();
        if (tag_.element == Element::Script)
            scannedScript();
    }

    // What the browser's preload scanner fetches of a script: it reads the type last written,
    // where the page keeps the first.
    void scannedScript()
    {
        const std::optional<Attribute>& address = tag_.lastAddress ? tag_.lastAddress : tag_.src;
        if (!address || !tag_.lastType || scriptRuns(valueOf(tag_.type), valueOf(tag_.language)) ||
            !scriptRuns(valueOf(tag_.lastType), valueOf(tag_.language)))
            return;
        std::string buffer;
        const std::string host = HostOfAddress(addressOf(address->value, buffer));
        if (!onSite(host))
            report(tag_.offset, RuleIndex("preload-link"), [&] {
                return "the browser's preload scanner fetches this script from " +
                       (host.empty() ? std::string("elsewhere") : shown(host)) +
                       ": it reads the last type=, where the page keeps the first";
            });
    }

    // A <link> inside <svg> or <math>: inert in the page, but the preload scanner, which knows no
    // namespace, fetches it as it would in HTML.
    void scannedLink()
    {
        const LinkTypes types = linkTypes(tag_.lastRel ? tag_.lastRel : tag_.rel);
        if (types.styleSheet)
            report(tag_.offset, RuleIndex("style-sheet"), kScannedStyleSheet);
        fetchesAhead(types.fetchAhead, tag_.lastAddress ? tag_.lastAddress : tag_.linkHref);
    }

    static constexpr std::string_view kScannedStyleSheet =
        "the browser's preload scanner fetches this <link> as a style sheet (it reads the last "
        "rel=, and a <link> in <svg> or <math> as in HTML): remove it";

    struct LinkTypes
    {
        bool styleSheet = false;
        std::string_view fetchAhead;
    };

    // HTML § 4.6.7, link types, from the decoded rel split at blanks.
    static LinkTypes linkTypes(const std::optional<Attribute>& relAttribute)
    {
        LinkTypes types;
        if (!relAttribute)
            return types;
        const std::string rel = lowerAscii(DecodeHtmlReferences(relAttribute->value));
        std::string_view rest = rel;
        while (!rest.empty()) {
            const std::size_t start = rest.find_first_not_of(" \t\n\f\r");
            if (start == std::string_view::npos)
                break;
            rest.remove_prefix(start);
            const std::string_view token = rest.substr(0, rest.find_first_of(" \t\n\f\r"));
            rest.remove_prefix(token.size());
            types.styleSheet = types.styleSheet || token == "stylesheet";
            for (const std::string_view ahead : {"preload", "modulepreload", "prefetch",
                                                 "dns-prefetch", "preconnect", "prerender"}) {
                if (token == ahead)
                    types.fetchAhead = ahead;
            }
        }
        return types;
    }

    void fetchesAhead(std::string_view fetchAhead, const std::optional<Attribute>& href)
    {
        if (fetchAhead.empty())
            return;
        std::string buffer;
        const std::string host =
            href ? HostOfAddress(addressOf(href->value, buffer)) : std::string();
        if (!onSite(host))
            report(tag_.offset, RuleIndex("preload-link"), [&] {
                return "a <link rel=" + std::string(fetchAhead) + "> makes the browser " +
                       (fetchAhead == "dns-prefetch" || fetchAhead == "preconnect"
                            ? "connect to "
                            : "fetch from ") +
                       (host.empty() ? std::string("elsewhere") : shown(host)) +
                       " before anything asks for it";
            });
    }

    // The page keeps the first rel; the preload scanner acts on the last.
    void link()
    {
        const LinkTypes types = linkTypes(tag_.rel);
        const LinkTypes scanned = tag_.lastRel ? linkTypes(tag_.lastRel) : types;
        if (types.styleSheet)
            report(tag_.offset, RuleIndex("style-sheet"),
                   "a <link> to a style sheet is stripped by many sites: put the styles into "
                   "style=\"\" attributes");
        else if (scanned.styleSheet)
            report(tag_.offset, RuleIndex("style-sheet"), kScannedStyleSheet);
        if (!types.fetchAhead.empty())
            fetchesAhead(types.fetchAhead, tag_.linkHref);
        else
            fetchesAhead(scanned.fetchAhead, tag_.lastAddress ? tag_.lastAddress : tag_.linkHref);
        if (tag_.linkHref)
            address("href", *tag_.linkHref, types.styleSheet ? "a style sheet" : "a linked file");
    }

    // SVG Animations § 2.5 and § 3: <set> and <animate> change an attribute of their target
    // (the parent, or the element their href names) to each of to, from, by and values; a link's
    // href so changed is followed on a click.
    void animation()
    {
        if (!tag_.attributeName)
            return;
        // The name is matched as written: " href" names no attribute.
        const std::string target = DecodeHtmlReferences(tag_.attributeName->value);
        if (target != "href" && target != "xlink:href")
            return;
        std::string buffer;
        for (const Attribute& value : tag_.animated) {
            const std::string decoded = DecodeHtmlReferences(value.value);
            std::string_view rest = decoded;
            bool active = false;
            while (!active) {
                const std::size_t semicolon = rest.find(';');
                active = runsScript(addressOf(rest.substr(0, semicolon), buffer));
                if (semicolon == std::string_view::npos)
                    break;
                rest.remove_prefix(semicolon + 1);
            }
            if (active) {
                report(value.offset, RuleIndex("no-script"), [&] {
                    return "this animation makes a link run a script: " +
                           shown(text_.seen().substr(
                               value.offset, std::size_t(value.value.data() - text_.seen().data()) -
                                                 value.offset + value.value.size()));
                });
                return;
            }
        }
    }

    // What an address attribute fetches or follows, in the words of a message.
    std::string_view what(std::string_view name) const
    {
        const Element tag = tag_.element;
        if (tag_.ns == Namespace::Svg)
            return tag == Element::A                                  ? "a link"
                   : tag == Element::Image || tag == Element::FeImage ? "a picture"
                                                                      : "an SVG reference";
        if (name == "action" || name == "formaction")
            return "a form's target";
        if (name == "background" || name == "poster")
            return "a picture";
        switch (tag) {
        case Element::A:
        case Element::Area:
            return "a link";
        case Element::Img:
        case Element::Input:
        case Element::Source:
            return "a picture";
        case Element::Script:
            return "a script";
        case Element::Iframe:
        case Element::Frame:
        case Element::FencedFrame:
        case Element::Portal:
        case Element::Embed:
            return "a frame's page";
        case Element::Video:
        case Element::Audio:
        case Element::Track:
            return "a video or sound";
        case Element::Base:
            return "the base address";
        default:
            return "an address";
        }
    }

    bool isLink() const
    {
        return (tag_.ns != Namespace::MathMl && tag_.element == Element::A) ||
               (tag_.ns == Namespace::Html && tag_.element == Element::Area);
    }

    // Whether a browser follows the address so that a javascript: one runs: links (HTML
    // § 4.6.4, SVG's <a>), form submission (§ 4.10.21.3), and the navigation of frames.
    bool followed(std::string_view name) const
    {
        const Element tag = tag_.element;
        if (tag_.ns == Namespace::Svg || name == "href" || name == "xlink:href")
            return isLink();
        if (name == "action" || name == "formaction")
            return true;
        return name == "src" &&
               (tag == Element::Iframe || tag == Element::Frame || tag == Element::Embed);
    }

    bool onSite(std::string_view host) const
    {
        if (host.empty())
            return false;
        if (isUnder(host, siteHost_) || isUnder(siteHost_, host))
            return true;
        return siteIsMarketplace_ && IsMarketplaceHost(host);
    }

    void address(std::string_view name, const Attribute& attribute,
                 std::optional<std::string_view> noun = std::nullopt)
    {
        const std::string_view value = attribute.value;
        const bool link = isLink();
        std::string buffer;
        const std::string_view target = addressOf(value, buffer);
        const std::string_view scheme = schemeOf(target);
        if (link && !tag_.hrefSeen) {
            tag_.hrefSeen = true;
            tag_.mailto = equalsNoCase(scheme, "mailto");
        }
        const auto written = [&] { return std::string(name) + "=\"" + shown(value) + "\""; };
        if (runsScript(target)) {
            if (followed(name))
                report(attribute.offset, RuleIndex("no-script"),
                       [&] { return "this address runs a script: " + written(); });
            else
                report(attribute.offset, RuleIndex("https-only"),
                       [&] { return notHttps(noun.value_or(what(name)), target, written()); });
            return;
        }
        if (holdsPlaceholder(value))
            return;
        const bool https = isHttps(target);
        const bool local = target.starts_with('#') && (link || tag_.ns == Namespace::Svg);
        const bool elsewhere = link && (equalsNoCase(scheme, "mailto") || local);
        if (!https && !elsewhere && !local) {
            report(attribute.offset, RuleIndex("https-only"),
                   [&] { return notHttps(noun.value_or(what(name)), target, written()); });
            return;
        }
        if (link && https && !siteHost_.empty()) {
            const std::string host = HostOfAddress(target);
            if (!onSite(host))
                report(attribute.offset, RuleIndex("off-site-link"), [&] {
                    return "this link leaves the auction site for " + shown(host) +
                           ": many sites allow links only to their own pages";
                });
        }
    }

    // A picture's address in CSS or a srcset, where nothing is followed: https or a finding.
    void pictureAddress(std::string_view address, std::size_t offset, std::string_view written)
    {
        if (holdsPlaceholder(address))
            return;
        std::string buffer;
        const std::string_view target = addressOf(address, buffer);
        if (!isHttps(target))
            report(offset, RuleIndex("https-only"),
                   [&] { return notHttps("a picture", target, std::string(written)); });
    }

    // HTML § 4.8.4.3.10, parsing a srcset attribute: candidates split at commas, each an address
    // up to a blank and its descriptors, which may hold commas inside parentheses.
    void srcset(const Attribute& attribute)
    {
        std::string decoded;
        std::string_view value = attribute.value;
        if (value.find('&') != std::string_view::npos) {
            decoded = DecodeHtmlReferences(value);
            value = decoded;
        }
        const auto blank = [](char c) {
            return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
        };
        std::size_t p = 0;
        while (p < value.size()) {
            while (p < value.size() && (blank(value[p]) || value[p] == ','))
                ++p;
            const std::size_t start = p;
            while (p < value.size() && !blank(value[p]))
                ++p;
            std::string_view address = value.substr(start, p - start);
            const bool commaEnded = address.ends_with(',');
            while (address.ends_with(','))
                address.remove_suffix(1);
            if (!address.empty())
                pictureAddress(address, attribute.offset, "srcset=\"" + shown(address) + "\"");
            if (commaEnded)
                continue;
            for (bool inParentheses = false; p < value.size(); ++p) {
                if (value[p] == '(')
                    inParentheses = true;
                else if (value[p] == ')')
                    inParentheses = false;
                else if (value[p] == ',' && !inParentheses)
                    break;
            }
        }
    }

    // CSS Values § 4.5: each url(), quoted or not, in a style attribute.
    void cssPictures(std::string_view css, std::size_t offset)
    {
        if (css.find('(') == std::string_view::npos)
            return; // most styles call no function: not lowered for nothing
        const std::string lower = lowerAscii(css);
        for (std::size_t at = lower.find("url("); at != std::string::npos;
             at = lower.find("url(", at + 4)) {
            if (at > 0 && (isAsciiAlnum(css[at - 1]) || css[at - 1] == '-'))
                continue; // another function's name, such as "myurl("
            std::size_t p = at + 4;
            while (p < css.size() && static_cast<unsigned char>(css[p]) <= ' ')
                ++p;
            std::string_view address;
            if (p < css.size() && (css[p] == '"' || css[p] == '\'')) {
                const std::size_t close = css.find(css[p], p + 1);
                address = css.substr(p + 1, close == std::string_view::npos ? std::string_view::npos
                                                                            : close - p - 1);
            } else {
                const std::size_t close = css.find(')', p);
                address = trimmed(css.substr(
                    p, close == std::string_view::npos ? std::string_view::npos : close - p));
            }
            pictureAddress(address, offset, "url(" + shown(address) + ")");
        }
    }

    void fixedSize(std::string_view property, std::optional<long> size, std::size_t offset)
    {
        if (size && *size > kMaxFixedPixels)
            report(offset, RuleIndex("fixed-size"), [&] {
                return std::string(property) + " of " + std::to_string(*size) +
                       " pixels: wider or taller than " + std::to_string(kMaxFixedPixels) +
                       ", it does not fit a phone; use max-width:100% or a percentage";
            });
    }

    void style(std::string_view value, std::size_t offset)
    {
        std::string decoded;
        if (value.find('&') != std::string_view::npos) {
            decoded = DecodeHtmlReferences(value);
            value = decoded;
        }
        cssPictures(value, offset);
        std::string_view rest = value;
        while (!rest.empty()) {
            const std::size_t semicolon = rest.find(';');
            const std::string_view declaration = rest.substr(0, semicolon);
            rest = semicolon == std::string_view::npos ? std::string_view()
                                                       : rest.substr(semicolon + 1);
            const std::size_t colon = declaration.find(':');
            if (colon == std::string_view::npos)
                continue;
            const std::string_view property = trimmed(declaration.substr(0, colon));
            const std::string_view length = declaration.substr(colon + 1);
            if (holdsPlaceholder(length))
                continue;
            static constexpr std::string_view sizes[] = {"width", "min-width", "height",
                                                         "min-height"};
            for (const std::string_view sized : sizes) {
                if (equalsNoCase(property, sized))
                    fixedSize(sized, pixels(length, true), offset);
            }
            if (equalsNoCase(property, "font-size")) {
                if (auto small = phone::SmallCssFont(length))
                    report(offset, RuleIndex("small-font"), std::move(*small));
            } else if (tag_.ns == Namespace::Html) {
                tagWidth_.declaration(property, length, offset);
            }
        }
    }

    // The phone rules on what a tag's width attribute and style said.
    void phoneWidth()
    {
        if (auto wide = tagWidth_.tooWide(tag_.ns == Namespace::Html ? tag_.name : ""))
            report(wide->first, RuleIndex("phone-width"), std::move(wide->second));
    }

    void styleSheetFonts(std::size_t offset, std::size_t length)
    {
        const std::string_view sheet = text_.seen().substr(offset, length);
        if (holdsPlaceholder(sheet))
            return; // the engine takes its rules' braces for placeholders
        for (const auto& [at, value] : phone::FontSizesOfSheet(sheet)) {
            if (auto small = phone::SmallCssFont(value))
                report(offset + at, RuleIndex("small-font"), std::move(*small));
        }
    }

    void trackSummary(std::size_t end)
    {
        if (summary_) {
            if (tag_.name == summary_->element) {
                summary_->depth += tag_.endTag ? -1 : 1;
                if (summary_->depth == 0)
                    summaryEnds(tag_.offset);
            }
            return;
        }
        // The marketplace reads the first block alone and passes over any later one.
        if (tag_.summary && !tag_.endTag && !summarySeen_) {
            findings_.want(tag_.offset);
            summary_ = Summary{tag_.offset, end, std::string(tag_.name)};
            summarySeen_ = true;
        }
    }

    // A character reference in the summary counts as the character it stands for.
    void summaryText(std::size_t offset, std::size_t length)
    {
        const std::string_view text = text_.seen().substr(offset, length);
        if (reading_ == Reading::Ad && text.find('&') != std::string_view::npos)
            summary_->referenceBytes += text.size() - phone::Characters(text);
    }

    // A phone shows a description of at most 800 characters whole; of a longer one, the summary
    // block, or else what the marketplace cuts from it. Counted as the summary is, of what is
    // pasted.
    void summaryMissing(std::size_t size)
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

    void summaryEnds(std::size_t end)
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

    // An address written as text, outside the mailto: link meant for it.
    void emailAddresses(std::size_t offset, std::size_t length)
    {
        const std::string_view text = text_.seen().substr(offset, length);
        const auto local = [](char c) { return (kAddressBytes[std::uint8_t(c)] & kLocal) != 0; };
        const auto domain = [](char c) { return (kAddressBytes[std::uint8_t(c)] & kDomain) != 0; };
        for (std::size_t at = text.find('@'); at != std::string_view::npos;
             at = text.find('@', at + 1)) {
            std::size_t begin = at;
            while (begin > 0 && local(text[begin - 1]))
                --begin;
            std::size_t end = at + 1;
            while (end < text.size() && domain(text[end]))
                ++end;
            std::string_view host = text.substr(at + 1, end - at - 1);
            while (!host.empty() && (host.back() == '.' || host.back() == '-'))
                host.remove_suffix(1);
            const std::size_t dot = host.rfind('.');
            if (begin == at || dot == std::string_view::npos || dot == 0 ||
                host.size() - dot - 1 < 2)
                continue;
            const std::string_view tld = host.substr(dot + 1);
            if (!std::all_of(tld.begin(), tld.end(), [](char c) {
                    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
                }))
                continue;
            report(offset + begin, RuleIndex("email-address"), [&] {
                return "the e-mail address " +
                       shown(text.substr(begin, at + 1 + host.size() - begin)) +
                       " is written into the ad: sites refuse contact details outside a mailto: "
                       "link";
            });
        }
    }

    // The clipboard leaves out the first 6 and the last 7 bytes; the rest is pasted.
    bool pasted(std::size_t offset)
    {
        return offset >= kClipboardHead && text_.longerThan(offset + kClipboardTail);
    }

    FollowedText& text_;
    std::string siteHost_;
    Reading reading_;
    Findings& findings_;
    bool siteIsMarketplace_ = false;
    std::size_t last_ = 0;
    std::size_t framesets_ = 0;
    Tag tag_;
    bool inMailto_ = false;
    std::optional<Summary> summary_;
    bool summarySeen_ = false;
    phone::TagWidth tagWidth_;
    std::optional<DocumentTag> documentTag_;
    // Inside a <style> of <math>, which the preload scanner reads as a style sheet.
    bool mathStyle_ = false;
    std::optional<std::size_t> mathStyleAt_;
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

// Returns the whole text.
std::string_view checkMarkup(FollowedText& text, std::string_view siteHost,
                             MarkupRules::Reading reading, Findings& findings)
{
    MarkupRules rules(text, siteHost, reading, findings);
    try {
        // A text that is whole is read without asking for more at each of its ends.
        if (text.isWhole())
            TokenizeHtml(text.seen(), rules);
        else
            TokenizeHtml(text, rules);
    } catch (const std::exception& failure) {
        // Whatever stops the scan is a finding: nothing after it was looked at.
        rules.failed(failure.what());
    }
    rules.finish();
    return text.whole();
}

} // namespace

namespace {

// ReadTemplate, told to passed, if set, a part at a time: the tokenizer then reads no further
// ahead of the reading than a part.
void readTemplate(std::string_view templ, TemplateReading& reading, const BytesPassed* passed)
{
    TemplateTokenizer tokenizer;
    ReadingSink sink(templ, tokenizer, reading);
    const std::size_t part = passed ? kPassedPart : std::max<std::size_t>(templ.size(), 1);
    for (std::size_t at = 0; at < templ.size(); at += part) {
        const std::string_view bytes = templ.substr(at, part);
        sink.partEnds(bytes.data() + bytes.size());
        tokenizer.feed(bytes, sink);
        if (passed)
            (*passed)(at, at + bytes.size());
    }
    sink.flush();
    if (tokenizer.inPlaceholder())
        reading.unclosed(tokenizer.placeholderOffset(), sink.tooLong());
}

} // namespace

void ReadTemplate(std::string_view templ, TemplateReading& reading)
{
    readTemplate(templ, reading, nullptr);
}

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
    runBoth(
        [&] {
            checkFrame(templ, findings);
            TemplateRules rules(findings);
            readTemplate(templ, rules, passed ? &passed : nullptr);
            rules.finish();
        },
        [&] {
            if (passed) {
                PartedText parts(templ, passed);
                FollowedText text(parts);
                checkMarkup(text, {}, MarkupRules::Reading::Template, markupFindings);
            } else {
                FollowedText text(templ);
                checkMarkup(text, {}, MarkupRules::Reading::Template, markupFindings);
            }
        });
    findings.merge(std::move(markupFindings));
    return findings.located(templ, passed ? &passed : nullptr);
}

namespace {

std::vector<Finding> adFindings(FollowedText text, std::string_view siteHost)
{
    Findings findings;
    const std::string_view whole = checkMarkup(text, siteHost, MarkupRules::Reading::Ad, findings);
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

std::string HostOfAddress(std::string_view address)
{
    const std::string lower = lowerAscii(trimmed(address));
    std::string_view rest = lower;
    if (rest.starts_with("https://"))
        rest.remove_prefix(8);
    else if (rest.starts_with("http://"))
        rest.remove_prefix(7);
    else
        return {};
    rest = rest.substr(0, rest.find_first_of("/?#\\"));
    if (const std::size_t userinfo = rest.rfind('@'); userinfo != std::string_view::npos)
        rest.remove_prefix(userinfo + 1);
    rest = rest.substr(0, rest.find(':'));
    if (rest.starts_with("www."))
        rest.remove_prefix(4);
    return std::string(rest);
}

bool IsMarketplaceHost(std::string_view host)
{
    return std::any_of(kMarketplaceHosts.begin(), kMarketplaceHosts.end(),
                       [&](std::string_view domain) { return isUnder(host, domain); });
}
