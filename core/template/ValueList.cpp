#include "core/template/ValueList.h"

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
        else if (const auto text = std::get<TextField>(source); text == TextField::EdDescription)
            values[i] = DescriptionToHtml(fields[text]);
        else
            values[i] = fields[text];
    }
    return values;
}
