#include "platform/FileNames.h"

#include "core/io/FileSystem.h"
#include "core/io/FolderNames.h"
#include "core/io/TemplateBoxPath.h"
#include "platform/Ansi.h"

namespace platform {

namespace {

constexpr char16_t kEscapeBase = 0xDC00; // plus a byte of 0x80 or more

bool isContinuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

// The length of the UTF-8 sequence at the start of bytes, or 0 when there is none: an
// over-long form, a surrogate or a character past U+10FFFF is none either.
std::size_t sequenceLength(std::string_view bytes)
{
    const auto at = [&bytes](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = at(0);
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (bytes.size() < length || at(1) < low || at(1) > high)
        return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if (!isContinuation(at(i)))
            return 0;
    }
    return length;
}

// One part of a path (no slash in it) as bytes: its escaped bytes as they were, the rest UTF-8.
std::string partBytes(QStringView part)
{
    std::string bytes;
    qsizetype run = 0; // where the characters not yet written begin
    const auto flush = [&](qsizetype end) {
        bytes += part.mid(run, end - run).toUtf8().toStdString();
        run = end;
    };
    for (qsizetype i = 0; i < part.size(); ++i) {
        const char16_t unit = part[i].unicode();
        const bool paired = i > 0 && QChar::isHighSurrogate(part[i - 1].unicode());
        if (unit >= kEscapeBase + 0x80 && unit <= kEscapeBase + 0xFF && !paired) {
            flush(i);
            bytes += char(unit - kEscapeBase);
            run = i + 1;
        }
    }
    flush(part.size());
    return bytes;
}

// The one name in the folder that Qt shows as shown; empty when there is none or more than one.
std::string entryShownAs(const std::string& folder, QStringView shown)
{
    std::string found;
    for (std::string& name : NamesInFolder(folder)) {
        if (!QAnyStringView::equal(QUtf8StringView(name), shown))
            continue;
        if (!found.empty())
            return {};
        found = std::move(name);
    }
    return found;
}

} // namespace

QString ArgumentText(std::string_view bytes)
{
    QString text;
    while (!bytes.empty()) {
        const std::size_t length = sequenceLength(bytes);
        if (length == 0) {
            text += QChar(char16_t(kEscapeBase + static_cast<unsigned char>(bytes.front())));
            bytes.remove_prefix(1);
            continue;
        }
        text += QString::fromUtf8(bytes.data(), qsizetype(length));
        bytes.remove_prefix(length);
    }
    return text;
}

std::string FileSystemName(const QString& name)
{
    std::string path;
    qsizetype start = 0;
    for (;;) {
        const qsizetype slash = name.indexOf(u'/', start);
        const QStringView part = QStringView(name).mid(start, slash < 0 ? -1 : slash - start);
        std::string bytes = partBytes(part);
        if (part.contains(QChar::ReplacementCharacter) && NothingAt(path + bytes)) {
            if (std::string entry = entryShownAs(path, part); !entry.empty())
                bytes = std::move(entry);
        }
        path += bytes;
        if (slash < 0)
            return path;
        path += '/';
        start = slash + 1;
    }
}

std::string TemplatePathOf(const QString& shown, const std::string& programFolder)
{
    return TemplateBoxPath(FileSystemName(shown), ansi::encode(shown), programFolder);
}

QString QtPath(std::string_view path)
{
    return QString::fromUtf8(path.data(), qsizetype(path.size()));
}

std::string ShownPath(std::string_view path)
{
    return ansi::encode(QtPath(path));
}

} // namespace platform
