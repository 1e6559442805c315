#include "core/ad/AdFields.h"

AdFields::AdFields()
{
    for (std::size_t i = 0; i < kTextFieldCount; ++i)
        texts[i] = kTextFields[i].initial;
    colors.fill(kBlack);
    (*this)[ColorField::BckGndColor] = kWhite;
}

std::string MemoLineBreaks(std::string_view text)
{
    std::string memo;
    memo.reserve(text.size());
    MemoLineBreaks(text, memo);
    return memo;
}

void MemoLineBreaks(std::string_view text, std::string& memo)
{
    LineBreaksAs(text, "\r\n", memo);
}

void LineBreaksAs(std::string_view text, std::string_view lineBreak, std::string& out)
{
    out.clear();
    // Run by run: a text is mostly what lies between its line breaks.
    for (;;) {
        const std::size_t end = text.find_first_of("\r\n");
        out.append(text.substr(0, end));
        if (end == std::string_view::npos)
            return;
        out += lineBreak;
        text.remove_prefix(end + (text.substr(end, 2) == "\r\n" ? 2 : 1));
    }
}
