#pragma once

#include <string_view>

namespace platform {

// The system clipboard's plain text.
class TClipboard
{
public:
    // Replaces the clipboard's contents with the text; a NUL within it ends it. False when the
    // clipboard does not hold the text afterwards.
    bool SetTextBuf(std::string_view text);
};

TClipboard& Clipboard();

} // namespace platform
