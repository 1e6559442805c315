#include "core/check/MarkupRules.h"

// The rules of sizes: fixed boxes wider than a phone, widths a phone cannot show, and small fonts.
namespace check {

void MarkupRules::fixedSize(std::string_view property, std::optional<long> size, std::size_t offset)
{
    if (size && *size > kMaxFixedPixels)
        report(offset, RuleIndex("fixed-size"), [&] {
            return std::string(property) + " of " + std::to_string(*size) +
                   " pixels: wider or taller than " + std::to_string(kMaxFixedPixels) +
                   ", it does not fit a phone; use max-width:100% or a percentage";
        });
}

void MarkupRules::style(std::string_view value, std::size_t offset)
{
    std::string decoded;
    if (value.find('&') != std::string_view::npos) {
        decoded = DecodeHtmlReferences(value);
        value = decoded;
    }
    cssPictures(value, offset);
    std::string_view rest = value;
    while (!rest.empty()) {
        const std::size_t semicolon = rest.find(';');
        const std::string_view declaration = rest.substr(0, semicolon);
        rest =
            semicolon == std::string_view::npos ? std::string_view() : rest.substr(semicolon + 1);
        const std::size_t colon = declaration.find(':');
        if (colon == std::string_view::npos)
            continue;
        const std::string_view property = trimmed(declaration.substr(0, colon));
        const std::string_view length = declaration.substr(colon + 1);
        if (holdsPlaceholder(length))
            continue;
        static constexpr std::string_view sizes[] = {"width", "min-width", "height", "min-height"};
        for (const std::string_view sized : sizes) {
            if (equalsNoCase(property, sized))
                fixedSize(sized, pixels(length, true), offset);
        }
        if (equalsNoCase(property, "font-size")) {
            if (auto small = phone::SmallCssFont(length))
                report(offset, RuleIndex("small-font"), std::move(*small));
        } else if (tag_.ns == Namespace::Html) {
            tagWidth_.declaration(property, length, offset);
        }
    }
}

// The phone rules on what a tag's width attribute and style said.
void MarkupRules::phoneWidth()
{
    if (auto wide = tagWidth_.tooWide(tag_.ns == Namespace::Html ? tag_.name : ""))
        report(wide->first, RuleIndex("phone-width"), std::move(wide->second));
}

void MarkupRules::styleSheetFonts(std::size_t offset, std::size_t length)
{
    const std::string_view sheet = text_.seen().substr(offset, length);
    if (holdsPlaceholder(sheet))
        return; // the engine takes its rules' braces for placeholders
    for (const auto& [at, value] : phone::FontSizesOfSheet(sheet)) {
        if (auto small = phone::SmallCssFont(value))
            report(offset + at, RuleIndex("small-font"), std::move(*small));
    }
}

} // namespace check
