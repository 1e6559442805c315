#include "AdFields.h"

AdFields::AdFields()
{
    for (std::size_t i = 0; i < kTextFieldCount; ++i)
        texts[i] = kTextFields[i].initial;
    colors.fill(kBlack);
    (*this)[ColorField::BckGndColor] = kWhite;
}
