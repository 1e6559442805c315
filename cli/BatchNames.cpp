#include "cli/BatchNames.h"

#include "cli/Console.h"
#include "core/Messages.h"
#include "core/ad/Windows1252.h"
#include "core/io/FileNameRules.h"

#include <algorithm>
#include <string_view>

namespace {

bool isAscii(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; });
}

} // namespace

std::optional<std::string> DecodeCell(std::string_view cell)
{
    std::string text;
    if (!windows1252::encodeUnicodeText(cell, text, false))
        return std::nullopt;
    return text;
}

std::string AdName::pathIn(const std::string& folderPrefix) const
{
    return console::pathBytes(folderPrefix + file);
}

std::optional<std::string> NameFromCell(std::string_view cell, const std::string& text,
                                        AdName& name)
{
    // A NUL would end the name early: "a.htm\0" would overwrite a.htm.
    if (cell.find('\0') != std::string_view::npos)
        return std::string(messages::batch::kFileNameHoldsNul);
    // As a Unicode reading takes it: a byte order mark at the start is no part of the name.
    constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
    const std::string_view file =
        isAscii(cell) || !cell.starts_with(kUtf8Bom) ? cell : cell.substr(kUtf8Bom.size());
    switch (FaultOfFileName(file)) {
    case FileNameFault::None:
        break;
    case FileNameFault::OutsideTheFolder:
        return messages::batch::noFileNameWithin(text);
    case FileNameFault::DeviceName:
        return messages::batch::deviceFileName(text);
    }
    name.file = file;
    name.shown = text;
    return std::nullopt;
}

void NameFromRow(std::size_t row, AdName& name)
{
    name.file = std::to_string(row) + ".htm";
    name.shown = name.file;
}

std::string WrittenAlready(const AdName& name, std::size_t line)
{
    return messages::batch::writtenAlready(name.shown, line);
}
