// Prints the window's design table (mainform/Design.h) as JSON for the page's build: the pages'
// names, then every label, field, colour button and push button with its page, place, names and
// texts. Built with the core by emscripten and run under Node.js (web/CMakeLists.txt), so that
// the page's rows are the window's own, read by the compiler that builds the window.
#include "core/ad/AdFields.h"
#include "mainform/Design.h"

#include <cstdio>
#include <string>
#include <string_view>

namespace {

using namespace design;

// A JSON string of the design's Latin-1 text.
std::string quoted(std::string_view text)
{
    std::string json = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            json += '\\';
            json += c;
        } else if (byte < 0x20 || byte >= 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            json += escaped;
        } else {
            json += c;
        }
    }
    return json + '"';
}

std::string member(std::string_view name, std::string_view text)
{
    return ", \"" + std::string(name) + "\": " + quoted(text);
}

} // namespace

int main()
{
    std::string json = "{\"pageNames\": [";
    for (const Sheet& sheet : kSheets)
        json += (sheet.page == Page::Item ? "" : ", ") + quoted(sheet.caption);
    json += "], \"licencePage\": " + std::to_string(int(Page::License)) +
            ", \"commandRow\": " + std::to_string(int(Page::CommandRow));
    json += ", \"controls\": [";
    bool first = true;
    for (const ControlDesign& row : kDesign) {
        const char* kind = row.kind == Kind::Label         ? "label"
                           : row.kind == Kind::Field       ? "field"
                           : row.kind == Kind::ColorButton ? "color"
                           : row.kind == Kind::Button      ? "button"
                                                           : nullptr;
        if (kind == nullptr)
            continue; // the licence page is the page's own
        const auto* text = std::get_if<TextField>(&row.field);
        const auto* color = std::get_if<ColorField>(&row.field);
        json += first ? "\n" : ",\n";
        first = false;
        json +=
            "{\"kind\": \"" + std::string(kind) + "\", \"page\": " + std::to_string(int(row.page)) +
            ", \"place\": {\"x\": " + std::to_string(row.place.x) +
            ", \"y\": " + std::to_string(row.place.y) + ", \"w\": " + std::to_string(row.place.w) +
            ", \"h\": " + std::to_string(row.place.h) + '}';
        json += member("name", text != nullptr ? kTextFields[std::size_t(*text)].name : row.name);
        json += member("hint", row.hint);
        if (color != nullptr)
            json += member("field", kColorFieldNames[std::size_t(*color)]);
        if (!row.handler.empty() && row.kind == Kind::Button)
            json += member("handler", row.handler);
        if (row.kind == Kind::Label || row.kind == Kind::Button)
            json += member("caption", row.caption);
        else
            json += member("accessibleName", row.accessibleName);
        json += '}';
    }
    json += "\n]}\n";
    std::fputs(json.c_str(), stdout);
    return 0;
}
