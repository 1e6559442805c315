#pragma once

#include "core/ad/AdFields.h"

#include <QByteArray>
#include <QTest>

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

// An ad in which every text and every colour differs from every other and from its initial
// value, so that a field put in the wrong place shows; the texts carry Windows-1252 letters
// beyond ASCII, the description its line breaks. The tag and the first colour tell two such ads
// apart; colour i is first * (i + 1), so first stays below 0x200000 to keep the high byte clear.
inline AdFields distinctAd(std::string_view tag = {}, Color first = 0x010203)
{
    // Appended piece by piece: "<" + std::string(...) makes GCC 12 at -O3 warn of an
    // overlapping memcpy that cannot happen (-Wrestrict, GCC bug 105329).
    std::string prefix(tag);
    if (!prefix.empty())
        prefix += ' ';
    AdFields fields;
    for (std::size_t i = 0; i < kTextFieldCount; ++i)
        fields.texts[i] =
            std::string("<").append(prefix).append(kTextFields[i].name).append(" \xe9\x80>");
    fields[TextField::EdDescription] = prefix + "line one\r\nline two\r\n\r\nline \x80 four";
    for (std::size_t i = 0; i < kColorFieldCount; ++i)
        fields.colors[i] = Color(first.stored() * std::uint32_t(i + 1));
    return fields;
}

// The fields with these texts set.
inline AdFields with(AdFields fields,
                     std::initializer_list<std::pair<TextField, std::string>> texts)
{
    for (const auto& [field, text] : texts)
        fields[field] = text;
    return fields;
}

// Field by field, so that a failure names the field.
inline void compareFields(const AdFields& actual, const AdFields& expected)
{
    for (std::size_t i = 0; i < kTextFieldCount; ++i) {
        if (actual.texts[i] != expected.texts[i]) {
            const QByteArray name(kTextFields[i].name.data(),
                                  qsizetype(kTextFields[i].name.size()));
            QFAIL(("field " + name + " is \"" +
                   QByteArray::fromStdString(actual.texts[i]).left(60) + "\", expected \"" +
                   QByteArray::fromStdString(expected.texts[i]).left(60) + '"')
                      .constData());
        }
    }
    QCOMPARE(actual.colors, expected.colors);
}

// A seller who filled in everything, whose links stay on the auction site, with pictures at
// addresses a site accepts.
inline AdFields sellerAd()
{
    AdFields ad;
    ad[TextField::EdItemTitle] = "Brass lamp";
    ad[TextField::EdItemSubTitle] = "Rewired, with dimmer";
    ad[TextField::EdDescription] = "Forty years on a caf\xe9 bar.\r\nPostage \x80 9.";
    ad[TextField::EDName] = "Elise";
    ad[TextField::EDEmail] = "elise@seller.example";
    ad[TextField::EdHomePage] = "https://auction.example/shop/elise";
    ad[TextField::EdAuctionID] = "brocante-elise";
    ad[TextField::EdImage1] = "https://img.example/lamp.jpg";
    ad[TextField::EdImage2] = "https://img.example/dimmer.jpg";
    ad[TextField::EdAuctionLink] = "https://www.auction.example/item/1001";
    ad[TextField::EdBckgndImage] = "https://img.example/paper.jpg";
    return ad;
}
