#include "platform/Clipboard.h"

#include "platform/Ansi.h"
#include "platform/Desktop.h"

namespace platform {

bool TClipboard::SetTextBuf(std::string_view text)
{
    // The clipboard receives the bytes as they are: a reference such as "&#937;" stays one, as
    // it stands in the page that was generated.
    return desktop().setClipboardText(ansi::decode(text.substr(0, text.find('\0'))));
}

TClipboard& Clipboard()
{
    static TClipboard clipboard;
    return clipboard;
}

} // namespace platform
