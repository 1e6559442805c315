#include "platform/QtDesktop.h"

namespace platform {

// Qt hands the clipboard's text to the system as its clipboard window closes, and the system
// keeps it after the program has ended: nothing is left to do.
void QtDesktop::keepClipboard() {}

} // namespace platform
