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
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            out += "\r\n";
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}
