// The option parser of every command, as getopt_long reads options, on its own.
#include "cli/CommandLine.h"
#include "core/Messages.h"

#include <doctest/doctest.h>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr commandline::Option kTemplate{"t", "template", "The template.", "TEMPLATE"};
constexpr commandline::Option kClipboard{"c", "clipboard", "The clipboard text."};

struct Row
{
    const char* name;
    std::vector<std::string> arguments; // after the program's name
    std::vector<std::string> templates; // the values of -t, in their order
    bool clipboard;
    std::vector<std::string> positionals;
    std::string error; // empty: none
};

std::vector<Row> rows()
{
    using namespace messages::usage;
    return {
        {"an argument", {"a.bdl"}, {}, false, {"a.bdl"}, ""},
        {"-tVALUE", {"-tx.tem", "a"}, {"x.tem"}, false, {"a"}, ""},
        {"-t=VALUE", {"-t=x.tem"}, {"x.tem"}, false, {}, ""},
        {"--template=VALUE", {"--template=x.tem"}, {"x.tem"}, false, {}, ""},
        {"an empty value", {"--template="}, {""}, false, {}, ""},
        {"-t VALUE", {"-t", "x.tem"}, {"x.tem"}, false, {}, ""},
        {"--template VALUE", {"--template", "x.tem"}, {"x.tem"}, false, {}, ""},
        {"a value that looks like an option", {"-t", "--"}, {"--"}, false, {}, ""},
        {"options after the arguments", {"a", "-c", "-t", "x", "b"}, {"x"}, true, {"a", "b"}, ""},
        {"letters together", {"-ctx.tem"}, {"x.tem"}, true, {}, ""},
        {"the last value counts, all are kept", {"-t", "x", "-ty"}, {"x", "y"}, false, {}, ""},
        {"after --, no options", {"--", "-c", "--template"}, {}, false, {"-c", "--template"}, ""},
        {"a lone dash is an argument", {"-"}, {}, false, {"-"}, ""},
        {"a long name cut short is unknown",
         {"--temp", "x"},
         {},
         false,
         {"x"},
         unknownOption("temp")},
        {"every unknown option", {"-xy", "--z=1"}, {}, false, {}, unknownOptions("x") + ", y, z."},
        {"one UTF-8 character, one option",
         {"-\xC3\xA9"},
         {},
         false,
         {},
         unknownOption("\xC3\xA9")},
        {"a flag given a value",
         {"--clipboard=yes"},
         {},
         false,
         {},
         unexpectedValue("--clipboard")},
        {"a letter given a value", {"-c=1"}, {}, true, {}, unexpectedValue("-c")},
        {"a letter without its value", {"a", "-t"}, {}, false, {"a"}, missingValue("-t")},
        {"a letter among others without its value", {"-ct"}, {}, true, {}, missingValue("-ct")},
        {"a long name without its value",
         {"--template"},
         {},
         false,
         {},
         missingValue("--template")},
        {"a usage error outweighs unknown options",
         {"-x", "--clipboard=1"},
         {},
         false,
         {},
         unexpectedValue("--clipboard")},
    };
}

} // namespace

TEST_CASE("options are read as getopt_long reads them, the arguments left as they were given")
{
    for (const Row& row : rows()) {
        CAPTURE(row.name);
        commandline::Arguments arguments{"bidloom-cli"};
        arguments.insert(arguments.end(), row.arguments.begin(), row.arguments.end());
        const commandline::Arguments given = arguments;
        commandline::Parser parser("generate");
        parser.addOptions({kTemplate, kClipboard});

        CHECK(parser.parse(arguments) == row.error.empty());
        CHECK(parser.errorText() == row.error);
        CHECK(arguments == given);
        if (!row.error.empty())
            continue;
        CHECK(parser.isSet(kTemplate) == !row.templates.empty());
        CHECK(parser.value(kTemplate) == (row.templates.empty() ? "" : row.templates.back()));
        CHECK(parser.isSet(kClipboard) == row.clipboard);
        CHECK(parser.positionalArguments() == row.positionals);
    }
}

TEST_CASE("a parser reads each argument list afresh")
{
    commandline::Parser parser("generate");
    parser.addOptions({kTemplate, kClipboard});
    REQUIRE(parser.parse({"bidloom-cli", "-c", "-t", "x", "a"}));
    REQUIRE(parser.parse({"bidloom-cli", "b"}));
    CHECK(!parser.isSet(kClipboard));
    CHECK(!parser.isSet(kTemplate));
    CHECK(parser.positionalArguments() == std::vector<std::string>{"b"});
}

TEST_CASE("the usage line names the command and the options it cannot do without")
{
    commandline::Parser parser("batch");
    parser.addPositionalArgument("CSV", "The rows.");
    parser.addOptions({{"t", "template", "The template.", "TEMPLATE", true},
                       {"", "output", "The folder.", "DIR", true},
                       kClipboard});
    const std::string help = parser.helpText();
    CHECK(help.substr(0, help.find('\n')) ==
          "Usage: bidloom-cli batch -t TEMPLATE --output=DIR [options] CSV");
    CHECK(help.find("  -t, --template <TEMPLATE>  The template.\n") != std::string::npos);
    CHECK(help.find("Arguments:\n  CSV") != std::string::npos);
}
