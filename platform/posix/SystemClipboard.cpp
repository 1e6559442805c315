#include "platform/QtDesktop.h"

namespace platform {

// Qt gives the X11 and Wayland clipboards the text as it is.
void QtDesktop::setUpClipboard() {}

} // namespace platform
