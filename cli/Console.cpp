#include "cli/Console.h"

#include "platform/Ansi.h"

#include <cstdio>

namespace console {

void error(std::string_view text)
{
    const std::string line = shown(text) + '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
}

void error(const Message& message)
{
    error(message.text);
}

void out(std::string_view text)
{
    std::fwrite(text.data(), 1, text.size(), stdout);
}

std::string shown(std::string_view text)
{
    return platform::ansi::decodeText(text).toLocal8Bit().toStdString();
}

std::string pathBytes(const QString& path)
{
    return platform::ansi::encode(path);
}

} // namespace console
