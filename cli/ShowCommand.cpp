#include "cli/AdSource.h"
#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "cli/Console.h"
#include "core/template/ValueList.h"

namespace {

// One line per value: line breaks and the backslash written out.
std::string escaped(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

std::string line(std::string_view key, std::string_view value)
{
    return console::shown(std::string(key) + '=' + escaped(value)) + '\n';
}

} // namespace

int RunShow(const commandline::Arguments& arguments)
{
    commandline::Parser parser("show");
    parser.setApplicationDescription(
        "Prints every field of the ad, one KEY=value line each in the order of the template "
        "keys, then TEMPLATE= with the template path. Texts are as the ad file holds them "
        "(the description with its own line breaks), colours as the six hex digits RRGGBB the "
        "ad receives. CR, LF and backslash are written \\r, \\n and \\\\; the output is UTF-8.");
    parser.addPositionalArgument("AD_FILE", "The ad file.");
    if (const auto status = commandline::parse(parser, arguments, 1))
        return *status;

    const auto fields = LoadAd(parser.positionalArguments().front());
    if (!fields)
        return commandline::kFailure;
    std::string out;
    for (const auto& key : kTemplateKeys) {
        if (const auto* color = std::get_if<ColorField>(&key.source))
            out += line(key.name, ColorToHex((*fields)[*color]));
        else if (const auto* text = std::get_if<TextField>(&key.source))
            out += line(key.name, (*fields)[*text]);
    }
    out += line("TEMPLATE", (*fields)[TextField::edTemplate]);
    console::out(out);
    return commandline::kSuccess;
}
