#include "core/check/TemplateLanguageRules.h"

#include "core/check/CheckText.h"
#include "core/template/TemplateExpander.h"
#include "core/template/TemplateKeys.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace check {

namespace {

constexpr std::string_view kIf = "IF ";
constexpr std::string_view kEndif = "ENDIF";
// Longer names are no slip of the finger; comparing them would only cost time.
constexpr std::size_t kNearMissLength = 40;
constexpr std::size_t kNearMissDistance = 2;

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

void CheckTemplateLanguage(std::string_view templ, Findings& findings, const BytesPassed* passed)
{
    checkFrame(templ, findings);
    TemplateRules rules(findings);
    readTemplate(templ, rules, passed);
    rules.finish();
}

} // namespace check

void ReadTemplate(std::string_view templ, TemplateReading& reading)
{
    check::readTemplate(templ, reading, nullptr);
}
