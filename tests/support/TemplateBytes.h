#pragma once

#include <QByteArray>
#include <QList>

// The bytes that the rule of what counts as a template is tried on, by the core, the window and
// bidloom-cli alike (core/template/TemplateBytes.h).
struct TemplateBytesCase
{
    const char* name;
    QByteArray bytes;
    qsizetype nulAt; // the offset the rule names, -1 for a template
};

inline QList<TemplateBytesCase> templateBytesCases()
{
    const QByteArray mib((1 << 20) - 7, 'x');
    return {
        {"a template", "<html>{ITEM.TITLE.TEXT}</html>", -1},
        {"tab, LF, FF, CR and the upper half", "<html>\t\n\f\r\x80\xFF{ITEM.TITLE.TEXT}</html>",
         -1},
        // As templates from public listings carry them.
        {"a stray DEL in a comment", "<html><!-- \x7F -->{ITEM.TITLE.TEXT}</html>", -1},
        {"stray SOH, BS, VT, SUB and ESC", "<html>\x01\x08\x0B\x1A\x1B{ITEM.TITLE.TEXT}</html>",
         -1},
        {"a NUL", QByteArray("<html>\0{ITEM.TITLE.TEXT}</html>", 30), 6},
        {"a picture (PNG)", QByteArray("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16), 8},
        {"a program (ELF)",
         QByteArray("\x7F"
                    "ELF\x02\x01\x01\0\0\0",
                    11),
         7},
        {"a NUL at the last byte looked at", "<html>" + mib + '\0' + "</html>", (1 << 20) - 1},
        {"a NUL past the bytes looked at", "<html>" + mib + "x" + '\0' + "</html>", -1},
    };
}
