#include "core/ad/ClipboardText.h"

std::string_view ClipboardText(std::string_view readBack)
{
    readBack = readBack.substr(0, kClipboardReadBack);
    if (readBack.size() < kClipboardHead + kClipboardTail)
        return {};
    const std::string_view text =
        readBack.substr(kClipboardHead, readBack.size() - kClipboardHead - kClipboardTail);
    return text.substr(0, text.find('\0'));
}
