#include "ufuncs/TemplateCheck.h"

#include "ufuncs/TemplateKeys.h"
#include "ufuncs/Ufuncs.h"

#include <QRegularExpression>
#include <QString>

#include <algorithm>
#include <optional>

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

class LineIndex
{
public:
    explicit LineIndex(std::string_view text)
    {
        for (std::size_t at = text.find('\n'); at != std::string_view::npos;
             at = text.find('\n', at + 1))
            starts_.push_back(at + 1);
    }

    Finding at(std::size_t offset, std::string_view rule, std::string message) const
    {
        const auto next = std::upper_bound(starts_.begin(), starts_.end(), offset);
        const std::size_t lineStart = next == starts_.begin() ? 0 : *(next - 1);
        return {std::size_t(next - starts_.begin()) + 1, offset - lineStart + 1, rule,
                std::move(message)};
    }

private:
    std::vector<std::size_t> starts_;
};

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

std::string placeholder(std::string_view name)
{
    return "\"{" + shown(name) + "}\"";
}

bool isColorKey(std::size_t key)
{
    return std::holds_alternative<ColorField>(kTemplateKeys[key].source);
}

bool isKnown(std::string_view name)
{
    if (name == kEndif || FindTemplateKey(name))
        return true;
    return name.starts_with(kIf) && FindTemplateKey(name.substr(kIf.size()));
}

// Case and blanks are the usual slips: compare without them.
std::string normalized(std::string_view name)
{
    std::string out;
    for (const char c : name) {
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
            out += (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
    }
    return out;
}

std::size_t editDistance(std::string_view a, std::string_view b)
{
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// The placeholder the author most likely meant, if the name is close to one.
std::optional<std::string> nearMiss(std::string_view name)
{
    // "x{{KEY}": the placeholder runs from the first brace, so the name holds the second.
    if (const auto brace = name.rfind('{'); brace != std::string_view::npos) {
        if (isKnown(name.substr(brace + 1)))
            return std::string(name.substr(brace + 1));
    }
    const std::string wanted = normalized(name);
    if (wanted.empty() || wanted.size() > kNearMissLength)
        return std::nullopt;
    std::vector<std::string> candidates{std::string(kEndif)};
    for (const auto& key : kTemplateKeys) {
        candidates.emplace_back(key.name);
        candidates.push_back(std::string(kIf) + std::string(key.name));
    }
    std::optional<std::string> best;
    std::size_t bestDistance = kNearMissDistance + 1;
    for (const auto& candidate : candidates) {
        const std::size_t distance = editDistance(wanted, normalized(candidate));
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
    return bytes.size() >= tag.size() &&
           std::equal(tag.begin(), tag.end(), bytes.begin(), [](char a, char b) {
               return a == ((b >= 'A' && b <= 'Z') ? char(b - 'A' + 'a') : b);
           });
}

void checkFrame(std::string_view templ, const LineIndex& lines, std::vector<Finding>& findings)
{
    const std::string_view head = templ.substr(0, kHtmlOpen.size());
    if (!startsWithTag(head, kHtmlOpen))
        findings.push_back(lines.at(0, "html-frame",
                                    "the clipboard text leaves out the first 6 bytes, \"" +
                                        shown(head) + "\", where \"<html>\" belongs"));
    const std::size_t tailAt = templ.size() - std::min(templ.size(), kHtmlClose.size());
    const std::string_view tail = templ.substr(tailAt);
    if (!startsWithTag(tail, kHtmlClose) || tail.size() < kHtmlClose.size())
        findings.push_back(lines.at(tailAt, "html-frame",
                                    "the clipboard text leaves out the last 7 bytes, \"" +
                                        shown(tail) + "\", where \"</html>\" belongs"));
}

} // namespace

std::vector<Finding> CheckTemplate(std::string_view templ)
{
    const LineIndex lines(templ);
    std::vector<Finding> findings;
    checkFrame(templ, lines, findings);
    struct OpenCondition
    {
        std::size_t offset;
        std::string_view key;
    };
    std::optional<OpenCondition> open;

    for (std::size_t pos = templ.find('{'); pos != std::string_view::npos;
         pos = templ.find('{', pos)) {
        const std::size_t close = templ.find('}', pos + 1);
        if (close == std::string_view::npos) {
            findings.push_back(lines.at(pos, "unclosed-brace",
                                        "this \"{\" is never closed: everything after it is lost"));
            break;
        }
        std::string_view name = templ.substr(pos + 1, close - pos - 1);
        name = name.substr(0, name.find('\0'));
        const std::size_t at = pos;
        pos = close + 1;

        if (name == kEndif) {
            if (!open)
                findings.push_back(
                    lines.at(at, "unmatched-endif", "this {ENDIF} closes no condition"));
            open.reset();
            continue;
        }
        if (name.starts_with(kIf)) {
            if (const auto key = FindTemplateKey(name.substr(kIf.size()))) {
                if (open) {
                    const Finding first = lines.at(open->offset, {}, {});
                    findings.push_back(lines.at(
                        at, "nested-condition",
                        "conditions do not nest: the next {ENDIF} also ends the {IF " +
                            std::string(open->key) + "} of line " + std::to_string(first.line) +
                            ", column " + std::to_string(first.column)));
                } else {
                    open = OpenCondition{at, kTemplateKeys[*key].name};
                }
                if (isColorKey(*key))
                    findings.push_back(lines.at(at, "colour-condition",
                                                "a colour is never empty, so " + placeholder(name) +
                                                    " never hides anything"));
                continue;
            }
        }
        if (FindTemplateKey(name))
            continue;
        if (const auto meant = nearMiss(name))
            findings.push_back(lines.at(at, "unknown-placeholder",
                                        placeholder(name) +
                                            " matches no key and vanishes; did you mean \"{" +
                                            *meant + "}\"?"));
        else if (looksLikeCode(name))
            findings.push_back(
                lines.at(at, "swallowed-block",
                         "this braced block looks like a style sheet or script; it is taken for a "
                         "placeholder and vanishes, braces and all"));
        else
            findings.push_back(lines.at(at, "unknown-placeholder",
                                        placeholder(name) + " matches no key and vanishes"));
    }
    if (open)
        findings.push_back(lines.at(open->offset, "unclosed-condition",
                                    "{IF " + std::string(open->key) +
                                        "} is never closed by {ENDIF}: when it is empty, "
                                        "everything after it is hidden"));
    std::stable_sort(findings.begin(), findings.end(), [](const Finding& a, const Finding& b) {
        return std::pair(a.line, a.column) < std::pair(b.line, b.column);
    });
    return findings;
}

std::vector<Finding> CheckAd(std::string_view expansion)
{
    static const QRegularExpression tagPattern(
        QStringLiteral("<\\s*([A-Za-z][A-Za-z0-9]*)((?:[^>\"']|\"[^\"]*\"|'[^']*')*)>"));
    static const QRegularExpression attributePattern(
        QStringLiteral("([^\\s\"'=/>]+)(?:\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)'|([^\\s\"'>]+)))?"));
    struct ForbiddenTag
    {
        QLatin1StringView tag;
        std::string_view rule;
    };
    static constexpr ForbiddenTag forbidden[] = {
        {QLatin1StringView("script"), "no-script"}, {QLatin1StringView("iframe"), "no-iframe"},
        {QLatin1StringView("form"), "no-form"},     {QLatin1StringView("object"), "no-object"},
        {QLatin1StringView("embed"), "no-embed"},
    };

    const LineIndex lines(expansion);
    std::vector<Finding> findings;
    // Each byte is one character, so offsets in the text are offsets in the bytes.
    const QString text = QString::fromLatin1(expansion.data(), qsizetype(expansion.size()));
    for (const auto& tag : tagPattern.globalMatch(text)) {
        const QString name = tag.captured(1);
        for (const auto& [forbiddenName, rule] : forbidden) {
            if (name.compare(forbiddenName, Qt::CaseInsensitive) == 0)
                findings.push_back(lines.at(std::size_t(tag.capturedStart()), rule,
                                            QStringLiteral("<%1> is not allowed in a description")
                                                .arg(name)
                                                .toLatin1()
                                                .toStdString()));
        }
        const QString attributes = tag.captured(2);
        for (const auto& attribute : attributePattern.globalMatch(attributes)) {
            const QString attributeName = attribute.captured(1).toLower();
            const auto at = std::size_t(tag.capturedStart(2) + attribute.capturedStart());
            if (attributeName.size() > 2 && attributeName.startsWith(QLatin1StringView("on"))) {
                findings.push_back(lines.at(at, "no-event-handler",
                                            "the event handler " + attributeName.toStdString() +
                                                " is not allowed in a description"));
                continue;
            }
            const bool link = attributeName == QLatin1StringView("href");
            if (!link && attributeName != QLatin1StringView("src") &&
                attributeName != QLatin1StringView("background"))
                continue;
            const QString value =
                (attribute.captured(2) + attribute.captured(3) + attribute.captured(4)).trimmed();
            const bool https = value.startsWith(QLatin1StringView("https://"), Qt::CaseInsensitive);
            const bool elsewhere =
                link && (value.startsWith(QLatin1StringView("mailto:"), Qt::CaseInsensitive) ||
                         value.startsWith(u'#'));
            if (!https && !elsewhere)
                findings.push_back(
                    lines.at(at, "https-only",
                             std::string(link ? "a link" : "a picture") +
                                 " must be addressed over https: " + attributeName.toStdString() +
                                 "=\"" + shown(value.toLatin1().toStdString()) + "\""));
        }
    }
    if (expansion.size() > kClipboardReadBack)
        findings.push_back(lines.at(kClipboardReadBack, "clipboard-limit",
                                    "the ad has " + std::to_string(expansion.size()) +
                                        " bytes; the clipboard receives only its first " +
                                        std::to_string(kClipboardReadBack)));
    if (expansion.size() > kAdCharacterLimit)
        findings.push_back(lines.at(kAdCharacterLimit, "max-length",
                                    "the ad has " + std::to_string(expansion.size()) +
                                        " characters; a description may have at most " +
                                        std::to_string(kAdCharacterLimit)));
    return findings;
}
