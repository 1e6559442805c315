#include "platform/Desktop.h"

#include <QtGlobal>

namespace platform {
namespace {
Desktop* current = nullptr;
}

Desktop& desktop()
{
    if (current == nullptr)
        qFatal("No desktop installed: the program's entry or the test must install one");
    return *current;
}

void installDesktop(Desktop* desktop)
{
    current = desktop;
}

ScopedDesktop::ScopedDesktop(Desktop& desktop) : previous_(current)
{
    current = &desktop;
}

ScopedDesktop::~ScopedDesktop()
{
    current = previous_;
}

} // namespace platform
