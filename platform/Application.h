#pragma once

#include "platform/Desktop.h"

#include <string>

namespace platform {

// The application object: its title, where its executable lies, and its modal message boxes.
// Texts are Windows-1252, like every 8-bit text of the program; paths are the file system's.
class TApplication
{
public:
    const std::string& Title() const { return title_; }
    void SetTitle(std::string title) { title_ = std::move(title); }

    // Full path of the running executable, as the file system's bytes.
    std::string ExeName() const;

    // A modal message box with no icon; returns the button pressed.
    Answer MessageBox(const std::string& text, const std::string& caption,
                      Buttons buttons = Buttons::Ok);

    // The exception box: the message, an OK button and the error icon, under the title.
    void ShowException(const std::string& message);

private:
    std::string title_;
};

TApplication& Application();

} // namespace platform
