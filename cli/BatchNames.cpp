#include "cli/BatchNames.h"

#include "cli/Console.h"

#include <QFile>
#include <QStringDecoder>

#include <algorithm>
#include <string_view>

namespace {

bool isAscii(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; });
}

} // namespace

std::optional<QString> DecodeCell(const std::string& cell)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(QByteArrayView(cell.data(), qsizetype(cell.size())));
    if (utf8.hasError())
        return std::nullopt;
    return text;
}

std::string AdName::pathIn(const QString& folderPrefix) const
{
    return console::pathBytes(folderPrefix + (wide.isEmpty() ? QString::fromLatin1(file) : wide));
}

std::optional<std::string> NameFromCell(const std::string& cell, const std::string& text,
                                        AdName& name)
{
    // A NUL would end the name early: "a.htm\0" would overwrite a.htm.
    if (cell.find('\0') != std::string::npos)
        return "FILE: a file name holds no NUL character";
    const std::string outside = "FILE: \"" + text + "\" is no file name within the folder";
    if (isAscii(cell)) {
        if (cell == "." || cell == ".." || cell.find('/') != std::string::npos)
            return outside;
        name.file = cell;
        name.wide.clear();
    } else {
        // The row's cells have been read as UTF-8 already.
        name.wide = *DecodeCell(cell);
        if (name.wide == u'.' || name.wide == QStringLiteral("..") || name.wide.contains(u'/'))
            return outside;
        name.file = QFile::encodeName(name.wide).toStdString();
    }
    name.shown = text;
    return std::nullopt;
}

void NameFromRow(std::size_t row, AdName& name)
{
    name.file = std::to_string(row) + ".htm";
    name.shown = name.file;
    name.wide.clear();
}

std::string WrittenAlready(const AdName& name, std::size_t line)
{
    return "\"" + name.shown + "\" is written already, for line " + std::to_string(line);
}
