#include "platform/Application.h"

#include "platform/Ansi.h"
#include "platform/FileNames.h"

namespace platform {

std::string TApplication::ExeName() const
{
    return FileSystemName(desktop().executablePath());
}

Answer TApplication::MessageBox(const std::string& text, const std::string& caption,
                                Buttons buttons)
{
    return desktop().showMessageBox(
        {ansi::decodeText(text), ansi::decodeText(caption), buttons, Icon::None});
}

void TApplication::ShowException(const std::string& message)
{
    desktop().showMessageBox(
        {ansi::decodeText(message), ansi::decodeText(title_), Buttons::Ok, Icon::Error});
}

TApplication& Application()
{
    static TApplication application;
    return application;
}

} // namespace platform
