#pragma once

#include <QWidget>

// A control of the window by the name the design gives it, as a test finds it; a test that asks
// for one the window lacks, or one of another kind, ends at once.
template <typename Widget = QWidget>
Widget* controlOf(const QWidget& window, const char* name)
{
    auto* widget = window.findChild<Widget*>(QString::fromLatin1(name));
    if (widget == nullptr)
        qFatal("no control %s of that kind", name);
    return widget;
}
