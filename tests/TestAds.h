#pragma once

#include "ufuncs/AdFields.h"

#include <QByteArray>
#include <QTest>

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
