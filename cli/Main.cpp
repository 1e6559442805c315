#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "cli/Console.h"
#include "cli/Process.h"
#include "core/Messages.h"

#include <cstdlib>
#include <new>
#include <string_view>
#include <system_error>

namespace {

// Output that never reached standard output (a full disk, a file grown to its limit) fails the
// command. Run at exit, so that every way out of the program is checked, --help and --version
// included.
void checkStandardOutput()
{
    if (CloseStandardOutput()) {
        console::error(messages::unableToWrite("standard output"));
        std::_Exit(commandline::kFailure);
    }
}

struct Command
{
    std::string_view name;
    int (*run)(const commandline::Arguments& arguments);
};

constexpr Command kCommands[] = {
    {"generate", RunGenerate},
    {"show", RunShow},
    {"check", RunCheck},
    {"batch", RunBatch},
};

// Memory that ran out, wherever it did, fails the command as any other failure does: what the
// command made so far is undone on the way out (a new folder's hidden one, a pending file).
int runCommand(const Command& command, const commandline::Arguments& arguments)
{
    try {
        return command.run(arguments);
    } catch (const std::bad_alloc&) {
    } catch (const std::system_error& error) {
        // A thread that could not be started for want of memory.
        if (error.code() != std::errc::resource_unavailable_try_again &&
            error.code() != std::errc::not_enough_memory)
            throw;
    }
    console::error(messages::kOutOfMemory);
    return commandline::kFailure;
}

constexpr commandline::Option kVersion{"v", "version", "Displays version information."};

} // namespace

int main(int argc, char* argv[])
{
    std::atexit(checkStandardOutput);
    commandline::Arguments arguments = StartProcess(argc, argv);
    if (arguments.empty())
        arguments.emplace_back("bidloom-cli");
    if (arguments.size() > 1) {
        for (const Command& command : kCommands) {
            if (arguments.at(1) == command.name) {
                arguments.erase(arguments.begin() + 1);
                return runCommand(command, arguments);
            }
        }
        if (!arguments.at(1).starts_with('-'))
            return commandline::usageError(messages::usage::unknownCommand(arguments.at(1)));
    }

    commandline::Parser parser;
    parser.setApplicationDescription(
        "Writes Bidloom's HTML auction ads without the window.\n"
        "\n"
        "Commands:\n"
        "  generate AD_FILE [-t TEMPLATE] [-o OUT] [--clipboard]\n"
        "      The ad exactly as Generate Ad writes out.htm, or its clipboard text.\n"
        "  show AD_FILE\n"
        "      Every field, one KEY=value line each by template key, then TEMPLATE=path;\n"
        "      CR, LF and backslash written \\r, \\n and \\\\.\n"
        "  check TEMPLATE [--ad AD_FILE]\n"
        "      What in the template silently goes wrong, and with --ad what auction sites\n"
        "      refuse in the ad; FILE:LINE:COLUMN: RULE: message.\n"
        "  batch CSV -t TEMPLATE -o DIR\n"
        "      One ad per row of a CSV file whose header names template keys.\n"
        "\n"
        "\"bidloom-cli COMMAND --help\" tells more of each. Messages go to standard error.\n"
        "Exit status: 0 on success, 1 when the work failed or a check found problems, 2 on\n"
        "bad usage.");
    parser.addPositionalArgument("command", "generate, show, check or batch.");
    parser.addOption(kVersion);
    if (const auto status = commandline::parse(parser, arguments, 0))
        return *status;
    if (parser.isSet(kVersion))
        return commandline::showVersion();
    return commandline::usageError(std::string(messages::usage::kNoCommand));
}
