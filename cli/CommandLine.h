#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What every command does with its own arguments. Nothing here ends the program: each command
// hands its exit status back to main.
namespace commandline {

inline constexpr int kSuccess = 0;
inline constexpr int kFailure = 1; // the work failed, or a check found problems
inline constexpr int kUsage = 2;

// The program's arguments as UTF-8 bytes (on Linux, as the system handed them over), the
// program's name first.
using Arguments = std::vector<std::string>;

// An option of a command: a letter, a long name or both; a value name for an option that takes
// a value; required for one that the command cannot do without, which its usage line shows.
struct Option
{
    std::string_view letter;
    std::string_view name;
    std::string_view description;
    std::string_view valueName = {};
    bool required = false;
};

// The options of one command, read as getopt_long reads them, from the arguments as given (none
// of them is written to). "-tVALUE", "-t=VALUE", "--template=VALUE"
// and "-t VALUE" give a value; "--" ends the options; options may follow the arguments; a long
// name is never abbreviated; every unknown option is reported.
class Parser
{
public:
    // The parser of the command of this name (none: the program's own options), which its usage
    // line names.
    explicit Parser(std::string_view command = {}) : command_(command) {}
    void setApplicationDescription(std::string_view description) { description_ = description; }
    void addPositionalArgument(std::string_view name, std::string_view description);
    void addOption(const Option& option) { options_.push_back(option); }
    void addOptions(std::initializer_list<Option> options);

    bool isSet(const Option& option) const;
    // The last value given; empty when none was.
    std::string value(const Option& option) const;
    const std::vector<std::string>& positionalArguments() const { return positionals_; }

    // Reads the arguments; false with errorText() when they are bad.
    bool parse(const Arguments& arguments);
    const std::string& errorText() const { return errorText_; }
    std::string helpText() const;

private:
    struct Positional
    {
        std::string_view name;
        std::string_view description;
    };
    std::size_t indexOf(const Option& option) const;

    std::string_view command_;
    std::string description_;
    std::vector<Option> options_;
    std::vector<Positional> positionalDefinitions_;
    std::vector<std::vector<std::string>> values_; // by option
    std::vector<bool> set_;                        // by option
    std::vector<std::string> positionals_;
    std::string errorText_;
};

// The options every command has: --help (-h) and --help-all, which shows the same.
inline constexpr Option kHelp{"h", "help", "Displays help on commandline options."};
inline constexpr Option kHelpAll{"", "help-all", "Displays the same help as --help."};

// Parses the arguments of one command (the program name first, the command's name left out).
// Returns the exit status when the command is done already: --help prints the command's help
// (0); unknown options or a wrong number of positional arguments are reported (2).
std::optional<int> parse(Parser& parser, const Arguments& arguments, std::size_t positionals);

// Reports a bad use of the command line; returns kUsage.
int usageError(const std::string& text);

// Prints "NAME VERSION" as --version asks; returns kSuccess.
int showVersion();

} // namespace commandline
