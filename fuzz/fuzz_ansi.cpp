// The Windows-1252 conversions: no byte string is changed by a trip through the controls, and a
// character the code page cannot hold never turns into some other byte.
#include "core/ad/Windows1252.h"
#include "fuzz/FuzzCheck.h"
#include "platform/Ansi.h"

#include <QStringDecoder>

#include <cstring>
#include <unordered_map>

using namespace platform;

namespace {

// The byte of each character the code page holds, as decode gives it.
const std::unordered_map<char32_t, char>& bytesOfChars()
{
    static const auto table = [] {
        std::unordered_map<char32_t, char> bytes;
        for (int b = 0; b < 256; ++b) {
            const char byte = char(b);
            const QString text = ansi::decode(std::string_view(&byte, 1));
            fuzzCheck(text.size() == 1, "decode gives one character per byte");
            fuzzCheck(bytes.emplace(text[0].unicode(), byte).second, "no two bytes alike");
        }
        return bytes;
    }();
    return table;
}

// What encode must write for one code point: its byte, or a reference.
std::string expectedBytes(char32_t cp)
{
    const auto& bytes = bytesOfChars();
    if (const auto found = bytes.find(cp); found != bytes.end())
        return std::string(1, found->second);
    return "&#" + std::to_string(static_cast<unsigned long>(cp)) + ";";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    fuzzCheck(ansi::encode(ansi::decode(bytes)) == bytes, "encode(decode(b)) == b");
    const QString text = ansi::decodeText(bytes);
    fuzzCheck(ansi::encode(text) == bytes, "encode(decodeText(b)) == b");
    fuzzCheck(text.size() <= qsizetype(size), "decodeText never grows the text");

    // UTF-8 without a QString agrees with Qt's decoder and encode, and leaves to them only what
    // Qt finds bad or a leading byte order mark, which Qt drops.
    {
        std::string encoded;
        const bool taken = windows1252::encodeUtf8(bytes, encoded);
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString decoded = utf8(QByteArrayView(bytes.data(), qsizetype(size)));
        if (taken) {
            fuzzCheck(!utf8.hasError(), "what encodeUtf8 takes is UTF-8");
            fuzzCheck(ansi::encode(decoded) == encoded, "encodeUtf8 encodes as encode does");
        } else {
            fuzzCheck(utf8.hasError() || bytes.starts_with("\xEF\xBB\xBF"),
                      "encodeUtf8 takes all good UTF-8");
        }
    }

    // The same bytes read as UTF-16, lone surrogates and all: what a control can hand over.
    QString typed(qsizetype(size / 2), Qt::Uninitialized);
    std::memcpy(typed.data(), data, std::size_t(typed.size()) * sizeof(QChar));
    std::string expected;
    for (qsizetype i = 0; i < typed.size(); ++i) {
        char32_t cp = typed[i].unicode();
        if (typed[i].isHighSurrogate() && i + 1 < typed.size() && typed[i + 1].isLowSurrogate()) {
            cp = QChar::surrogateToUcs4(typed[i], typed[i + 1]);
            ++i;
        } else if (typed[i].isSurrogate()) {
            cp = QChar::ReplacementCharacter;
        }
        expected += expectedBytes(cp);
    }
    const std::string encoded = ansi::encode(typed);
    fuzzCheck(encoded == expected, "each character becomes its own byte or its reference");
    fuzzCheck(ansi::encode(ansi::decodeText(encoded)) == encoded, "encoded text round-trips");
    return 0;
}
