// The template checker of "bidloom-cli check" fed any template, and the site rules fed any ad:
// no crash, no hang, and every finding points into the text, in the order of the text. And the
// checker's reading of the template language is the engine's: the template expanded by the
// engine in random chunks, each key's value a marker or empty, is what the checker's reading of
// literal runs, placeholders, IF/ENDIF and over-long names predicts, and CheckTemplate's
// findings count what that reading holds. An ad checked while it is written, in random steps,
// has the findings of the whole.
#include "core/check/TemplateCheck.h"
#include "fuzz/FuzzCheck.h"

#include <algorithm>
#include <fuzzer/FuzzedDataProvider.h>
#include <random>
#include <string>
#include <vector>

namespace {

void checkPositions(std::string_view text, const std::vector<Finding>& findings)
{
    std::vector<std::size_t> lineStarts = {0};
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n')
            lineStarts.push_back(i + 1);
    }
    for (const Finding& finding : findings) {
        fuzzCheck(!finding.rule.empty() && !finding.message.empty(), "a finding says what");
        fuzzCheck(std::any_of(kCheckRules.begin(), kCheckRules.end(),
                              [&](const CheckRule& rule) {
                                  return rule.name == finding.rule &&
                                         rule.warning == finding.warning;
                              }),
                  "a finding is of a rule of the table, as severe as it says");
        fuzzCheck(finding.line >= 1 && finding.line <= lineStarts.size(), "the line exists");
        const std::size_t start = lineStarts[finding.line - 1];
        const std::size_t end =
            finding.line < lineStarts.size() ? lineStarts[finding.line] - 1 : text.size();
        fuzzCheck(finding.column >= 1 && start + finding.column - 1 <= end,
                  "the column lies within its line");
    }
    const auto position = [](const Finding& f) { return std::pair(f.line, f.column); };
    fuzzCheck(std::is_sorted(
                  findings.begin(), findings.end(),
                  [&](const Finding& a, const Finding& b) { return position(a) < position(b); }),
              "findings in the order of the text");
}

std::size_t count(const std::vector<Finding>& findings, std::string_view rule)
{
    return std::size_t(std::count_if(findings.begin(), findings.end(),
                                     [&](const Finding& f) { return f.rule == rule; }));
}

// What the checker's reading says the engine writes for these values, and what it counts.
class Prediction final : public TemplateReading
{
public:
    Prediction(std::string_view templ, const ValueList& values) : templ_(templ), values_(values) {}

    void literal(std::size_t offset, std::string_view bytes) override
    {
        fuzzCheck(templ_.substr(offset, bytes.size()) == bytes, "a literal run lies where it is");
        fuzzCheck(offset == next_, "the literal runs and placeholders cover the template");
        next_ = offset + bytes.size();
        if (on_)
            out += bytes;
    }

    void placeholder(std::size_t offset, std::string_view name, std::optional<FieldName> field,
                     bool nameTooLong) override
    {
        fuzzCheck(offset == next_ && templ_[offset] == '{', "a placeholder begins at its brace");
        const std::size_t close = templ_.find('}', offset);
        fuzzCheck(close != std::string_view::npos, "a closed placeholder has its brace");
        fuzzCheck(name == templ_.substr(offset + 1, std::min(close - offset - 1, kFieldNameLimit)),
                  "the name is what stands between the braces, up to the limit");
        fuzzCheck(nameTooLong == (close - offset - 1 > kFieldNameLimit),
                  "a name is too long exactly when it passes the limit");
        next_ = close + 1;
        tooLong += nameTooLong;
        if (!field) {
            ++unknown;
            return;
        }
        // A shared text: the expansion checked here has none.
        if (field->text != 0 && field->kind != FieldName::EndIf) {
            if (field->kind == FieldName::Condition) {
                nested += open_;
                open_ = true;
                on_ = false;
            }
            return;
        }
        switch (field->kind) {
        case FieldName::EndIf:
            unmatchedEndifs += !open_;
            open_ = false;
            on_ = true;
            break;
        case FieldName::Condition:
            nested += open_;
            open_ = true;
            if (values_[field->key].empty())
                on_ = false;
            break;
        case FieldName::Value:
            if (on_)
                out += values_[field->key];
            break;
        }
    }

    void unclosed(std::size_t offset, bool nameTooLong) override
    {
        fuzzCheck(offset == next_ && templ_[offset] == '{', "an open brace is where it is");
        fuzzCheck(templ_.find('}', offset) == std::string_view::npos, "it is never closed");
        fuzzCheck(nameTooLong == (templ_.size() - offset - 1 > kFieldNameLimit),
                  "an open name is too long exactly when it passes the limit");
        next_ = templ_.size();
        tooLong += nameTooLong;
        unclosedBrace = true;
    }

    void finish() const { fuzzCheck(next_ == templ_.size(), "the reading reaches the end"); }

    std::string out;
    std::size_t tooLong = 0;
    std::size_t unknown = 0;
    std::size_t unmatchedEndifs = 0;
    std::size_t nested = 0;
    bool unclosedBrace = false;
    bool open() const { return open_; }

private:
    std::string_view templ_;
    const ValueList& values_;
    std::size_t next_ = 0;
    bool on_ = true;
    bool open_ = false;
};

// A text being written: each time its reader waits, a random number of bytes more are there.
class WrittenInRandomSteps final : public HtmlTextInProgress
{
public:
    WrittenInRandomSteps(std::string_view whole, std::uint32_t seed) : whole_(whole), steps_(seed)
    {}
    std::string_view waitPast(std::size_t read) override
    {
        return whole_.substr(0, std::min(whole_.size(), read + 1 + steps_() % 37));
    }

private:
    std::string_view whole_;
    std::minstd_rand steps_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The values and chunks come from the input's last 12 bytes (all of them read as the text
    // too, so that a seed is a template as it stands).
    FuzzedDataProvider input(data, size);
    const auto valueBits = input.ConsumeIntegral<std::uint64_t>();
    const auto chunkSeed = input.ConsumeIntegral<std::uint32_t>();
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    const std::vector<Finding> templateFindings = CheckTemplate(text);
    checkPositions(text, templateFindings);
    fuzzCheck(CheckTemplate(text) == templateFindings, "the same template, the same findings");
    const std::vector<Finding> adFindings = CheckAd(text, "auction.example");
    checkPositions(text, adFindings);
    for (const Finding& finding : adFindings)
        fuzzCheck(finding.rule != "check-failed", "the scan never gives up");
    WrittenInRandomSteps written(text, chunkSeed);
    fuzzCheck(CheckAd(written, "auction.example") == adFindings,
              "the ad checked while it is written, the same findings");
    const std::vector<Finding> left = NotRepeatedInAd(templateFindings, adFindings);
    fuzzCheck(std::includes(templateFindings.begin(), templateFindings.end(), left.begin(),
                            left.end(),
                            [](const Finding& a, const Finding& b) {
                                return std::pair(a.line, a.column) < std::pair(b.line, b.column);
                            }),
              "what the ad repeats is only left out");

    ValueList values;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if ((valueBits >> (i % 64)) & 1)
            values[i] = "<" + std::to_string(i) + ">";
    }
    Prediction predicted(text, values);
    ReadTemplate(text, predicted);
    predicted.finish();

    StringSink engine;
    {
        OutputBuffer buffer(engine, 7);
        std::size_t tooLong = 0;
        TemplateScanner scanner(values, buffer, [&] { ++tooLong; });
        std::minstd_rand chunks(chunkSeed);
        for (std::string_view rest = text; !rest.empty();) {
            const std::size_t n = std::min<std::size_t>(rest.size(), 1 + chunks() % 89);
            scanner.feed(rest.substr(0, n));
            rest.remove_prefix(n);
        }
        fuzzCheck(buffer.flush(), "the buffer writes into memory");
        fuzzCheck(tooLong == predicted.tooLong, "the same over-long names as the engine's");
    }
    fuzzCheck(engine.bytes() == predicted.out, "the checker reads the template as the engine");

    // The findings of the template language count what the reading holds (below the cap).
    const auto agrees = [&](std::string_view rule, std::size_t expected) {
        if (expected < kFindingsPerRule)
            fuzzCheck(count(templateFindings, rule) == expected, "a finding for each fault");
    };
    agrees("field-name-too-long", predicted.tooLong);
    agrees("unmatched-endif", predicted.unmatchedEndifs);
    agrees("nested-condition", predicted.nested);
    agrees("unclosed-brace", predicted.unclosedBrace ? 1 : 0);
    agrees("unclosed-condition", predicted.open() ? 1 : 0);
    // The braced blocks of one style sheet are told in one finding, which counts those after
    // the first.
    std::size_t vanished = count(templateFindings, "unknown-placeholder");
    for (const Finding& finding : templateFindings) {
        if (finding.rule != "swallowed-block")
            continue;
        constexpr std::string_view more = "this braced block and the ";
        vanished +=
            1 + (finding.message.starts_with(more) ? std::stoul(finding.message.substr(more.size()))
                                                   : 0);
    }
    if (predicted.unknown < kFindingsPerRule)
        fuzzCheck(vanished == predicted.unknown, "a finding for each placeholder that vanishes");
    return 0;
}
