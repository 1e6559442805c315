#include "core/template/ValueList.h"

std::string ColorToHex(Color color)
{
    return color.hex();
}

void DescriptionToHtml(std::string_view memoText, std::string& html)
{
    html.clear();
    html.reserve(memoText.size() + memoText.size() / 8);
    // Run by run: a description is mostly text between its line breaks.
    for (;;) {
        const std::size_t end = memoText.find_first_of("\r\n");
        html.append(memoText.substr(0, end));
        if (end == std::string_view::npos)
            return;
        html += "<br>\n";
        memoText.remove_prefix(end + (memoText.substr(end, 2) == "\r\n" ? 2 : 1));
    }
}

std::string DescriptionToHtml(std::string_view memoText)
{
    std::string html;
    DescriptionToHtml(memoText, html);
    return html;
}

void ToMemoLineBreaks(std::string_view text, std::string& memo)
{
    memo.clear();
    while (!text.empty()) {
        std::size_t end = 0;
        while (end < text.size() && text[end] != '\r' && text[end] != '\n')
            ++end;
        memo.append(text.substr(0, end));
        if (end == text.size())
            return;
        memo += "\r\n";
        text.remove_prefix(end + (text.substr(end, 2) == "\r\n" ? 2 : 1));
    }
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
