#include "platform/Ansi.h"

#include "core/ad/Windows1252.h"

namespace platform::ansi {

std::string encode(QStringView text)
{
    std::string out;
    out.reserve(static_cast<std::size_t>(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t cp = text[i].unicode();
        if (QChar::isHighSurrogate(cp) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            cp = QChar::surrogateToUcs4(text[i].unicode(), text[i + 1].unicode());
            ++i;
        } else if (QChar::isSurrogate(cp)) {
            cp = QChar::ReplacementCharacter;
        }
        windows1252::appendEncoded(out, cp);
    }
    return out;
}

QString decode(std::string_view bytes)
{
    QString out(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
    QChar* dst = out.data();
    for (const char c : bytes)
        *dst++ = QChar(char16_t(windows1252::decodeByte(static_cast<unsigned char>(c))));
    return out;
}

QString decodeText(std::string_view bytes)
{
    QString out;
    out.reserve(static_cast<qsizetype>(bytes.size()));
    for (std::size_t i = 0; i < bytes.size();) {
        if (bytes[i] == '&') {
            if (const auto ref = windows1252::readReference(bytes.substr(i))) {
                // Not QString::fromUcs4, which drops a U+FEFF as a byte order mark.
                out += QChar::fromUcs4(ref->first);
                i += ref->second;
                continue;
            }
        }
        out += QChar(char16_t(windows1252::decodeByte(static_cast<unsigned char>(bytes[i]))));
        ++i;
    }
    return out;
}

} // namespace platform::ansi
