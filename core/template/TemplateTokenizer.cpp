#include "core/template/TemplateTokenizer.h"

#include "core/template/SharedTexts.h"
#include "core/template/TemplateKeys.h"

namespace {

// A prefix test the compiler can unroll, for the few fixed words of the template language.
template <std::size_t N>
bool startsWith(std::string_view text, const char (&prefix)[N])
{
    if (text.size() < N - 1)
        return false;
    for (std::size_t i = 0; i < N - 1; ++i) {
        if (text[i] != prefix[i])
            return false;
    }
    return true;
}

std::optional<FieldName> readWholeName(std::string_view name)
{
    if (startsWith(name, "ENDIF") && name.size() == 5)
        return FieldName{FieldName::EndIf, 0};
    const bool condition = startsWith(name, "IF ");
    const std::string_view lookup = condition ? name.substr(3) : name;
    const auto kind = condition ? FieldName::Condition : FieldName::Value;
    if (const auto key = FindTemplateKey(lookup))
        return FieldName{kind, std::uint8_t(*key)};
    if (startsWith(lookup, "TEXT ") && IsSharedTextName(lookup.substr(kSharedTextWord.size())))
        return FieldName{kind, 0,
                         std::uint8_t(name.size() - lookup.size() + kSharedTextWord.size())};
    return std::nullopt;
}

} // namespace

std::optional<FieldName> ReadFieldName(std::string_view name)
{
    // No key holds a NUL, so a name that is recognised as it stands needs no search for one.
    if (const auto field = readWholeName(name))
        return field;
    if (const std::size_t nul = name.find('\0'); nul != std::string_view::npos)
        return readWholeName(name.substr(0, nul));
    return std::nullopt;
}

TemplateTokenizer::TemplateTokenizer() = default;
