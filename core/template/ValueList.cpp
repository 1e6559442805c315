#include "core/template/ValueList.h"

#include "core/template/Summary.h"

#include <algorithm>

std::string ColorToHex(Color color)
{
    return color.hex();
}

void DescriptionToHtml(std::string_view memoText, std::string& html)
{
    html.reserve(memoText.size() + memoText.size() / 8);
    LineBreaksAs(memoText, "<br>\n", html);
}

std::string DescriptionToHtml(std::string_view memoText)
{
    std::string html;
    DescriptionToHtml(memoText, html);
    return html;
}

ValueList MakeValueList(const AdFields& fields)
{
    ValueList values;
    for (std::size_t i = 0; i < kTemplateKeys.size(); ++i) {
        const auto& source = kTemplateKeys[i].source;
        if (const auto* color = std::get_if<ColorField>(&source))
            values[i] = ColorToHex(fields[*color]);
        else if (const auto* text = std::get_if<TextField>(&source);
                 text != nullptr && kTextFields[std::size_t(*text)].kind == TextKind::Memo)
            values[i] = DescriptionToHtml(fields[*text]);
        else if (text != nullptr)
            values[i] = fields[*text];
    }
    MakeDerivedValues(values);
    return values;
}

namespace {

constexpr std::size_t slotOf(std::variant<TextField, ColorField, MadeValue> source)
{
    return std::size_t(
        std::find_if(kTemplateKeys.begin(), kTemplateKeys.end(),
                     [source](const TemplateKey& key) { return key.source == source; }) -
        kTemplateKeys.begin());
}

constexpr std::size_t kDescriptionSlot = slotOf(TextField::EdDescription);
constexpr std::size_t kSummarySlot = slotOf(TextField::EdSummary);
constexpr std::size_t kSummaryBlockSlot = slotOf(MadeValue::SummaryBlock);
static_assert(kSummaryBlockSlot < kTemplateKeyCount);

} // namespace

void MakeDerivedValues(ValueList& values)
{
    values[kSummaryBlockSlot] = SummaryBlock(values[kSummarySlot], values[kDescriptionSlot]);
}
