#include "cli/Console.h"

#include "core/ad/Windows1252.h"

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
    return windows1252::decodeToUtf8(text, true);
}

std::string pathBytes(std::string_view path)
{
    std::string bytes;
    windows1252::encodeUnicodeText(path, bytes, true);
    return bytes;
}

std::string pathOf(std::string_view bytes)
{
    return windows1252::decodeToUtf8(bytes, true);
}

} // namespace console
