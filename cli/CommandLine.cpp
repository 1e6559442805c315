#include "cli/CommandLine.h"

#include "cli/Console.h"
#include "core/Messages.h"

#include <algorithm>
#include <cstdio>

namespace commandline {
namespace {

constexpr std::string_view kProgramName = "bidloom-cli";

// The help layout: names in a column as wide as the longest (at most 50), descriptions wrapped
// to 79 columns at the last blank. A wrapped line does not start with its blank, which the next
// line's width does not count.
std::string wrapped(std::string_view names, std::size_t width, std::string_view description)
{
    const std::size_t max = 79 - (2 + width + 1);
    std::string text;
    std::size_t nameAt = 0;
    const auto line = [&](std::string_view part) {
        std::string name(names.substr(std::min(nameAt, names.size()), width));
        nameAt += name.size();
        name.resize(width, ' ');
        text += "  " + name + ' ' + std::string(part) + '\n';
    };
    std::size_t lineStart = 0;
    std::size_t x = 0;
    constexpr std::size_t kNone = std::string_view::npos;
    std::size_t lastBlank = kNone;
    for (std::size_t i = 0; i < description.size(); ++i) {
        ++x;
        const char c = description[i];
        if (c == ' ' || c == '\t' || c == '\n')
            lastBlank = i;
        std::size_t breakAt = 0;
        std::size_t next = 0;
        if (x > max && lastBlank != kNone) {
            breakAt = lastBlank;
            next = lastBlank + 1;
        } else if ((x > max - 1 && lastBlank == kNone) || i + 1 == description.size()) {
            breakAt = next = i + 1;
        } else if (c == '\n') {
            breakAt = i;
            next = i + 1;
        } else {
            continue;
        }
        line(description.substr(lineStart, breakAt - lineStart));
        x = 0;
        lastBlank = kNone;
        lineStart = next;
        if (lineStart < description.size() && description[lineStart] == ' ')
            ++lineStart;
        i = lineStart;
    }
    while (nameAt < names.size()) {
        text += "  " + std::string(names.substr(nameAt, width)) + '\n';
        nameAt += width;
    }
    return text;
}

std::string namesOf(const Option& option)
{
    std::string names;
    if (!option.letter.empty())
        names = '-' + std::string(option.letter);
    if (!option.name.empty())
        names += (names.empty() ? "--" : ", --") + std::string(option.name);
    if (!option.valueName.empty())
        names += " <" + std::string(option.valueName) + '>';
    return names;
}

} // namespace

void Parser::addPositionalArgument(std::string_view name, std::string_view description)
{
    positionalDefinitions_.push_back({name, description});
}

void Parser::addOptions(std::initializer_list<Option> options)
{
    options_.insert(options_.end(), options);
}

std::size_t Parser::indexOf(const Option& option) const
{
    const auto found = std::find_if(options_.begin(), options_.end(), [&](const Option& known) {
        return known.letter == option.letter && known.name == option.name;
    });
    return std::size_t(found - options_.begin());
}

bool Parser::isSet(const Option& option) const
{
    const std::size_t i = indexOf(option);
    return i < set_.size() && set_[i];
}

std::string Parser::value(const Option& option) const
{
    const std::size_t i = indexOf(option);
    return i < values_.size() && !values_[i].empty() ? values_[i].back() : std::string();
}

bool Parser::parse(const Arguments& arguments)
{
    values_.assign(options_.size(), {});
    set_.assign(options_.size(), false);
    positionals_.clear();
    errorText_.clear();

    const auto find = [this](auto matches) {
        return std::size_t(std::find_if(options_.begin(), options_.end(), matches) -
                           options_.begin());
    };
    std::vector<std::string> unknown;
    const auto take = [&](std::size_t index, std::string_view value) {
        set_[index] = true;
        values_[index].emplace_back(value);
    };
    std::size_t next = 1;
    // The value of the option at index: the one within its argument, else the next argument.
    const auto takeValue = [&](std::size_t index, std::optional<std::string_view> within,
                               std::string_view text) {
        if (within)
            take(index, *within);
        else if (next < arguments.size())
            take(index, arguments[next++]);
        else
            errorText_ = messages::usage::missingValue(text);
    };
    while (next < arguments.size()) {
        const std::string_view text = arguments[next++];
        if (text == "--")
            break;
        if (text.size() < 2 || text.front() != '-') {
            positionals_.emplace_back(text);
            continue;
        }
        const std::size_t assign = text.find('=');
        if (text.starts_with("--")) {
            // A long name is whole or unknown, never abbreviated.
            const std::string_view given =
                text.substr(2, assign == std::string_view::npos ? assign : assign - 2);
            const std::size_t index = find([given](const Option& known) {
                return !known.name.empty() && known.name == given;
            });
            if (index == options_.size()) {
                unknown.emplace_back(given);
                continue;
            }
            if (options_[index].valueName.empty()) {
                if (assign != std::string_view::npos)
                    errorText_ = messages::usage::unexpectedValue(text.substr(0, assign));
                else
                    set_[index] = true;
            } else {
                takeValue(index,
                          assign != std::string_view::npos
                              ? std::optional<std::string_view>(text.substr(assign + 1))
                              : std::nullopt,
                          text);
            }
            continue;
        }
        // Letters, each an option, until one that takes a value: the rest of the argument is
        // its value ("-tVALUE", "-t=VALUE"), or else the next argument is.
        bool unknownLetter = false;
        for (std::size_t at = 1; at < text.size(); ++at) {
            const char letter = text[at];
            const std::size_t index = find([letter](const Option& known) {
                return known.letter.size() == 1 && known.letter[0] == letter;
            });
            if (index == options_.size()) {
                // One character of UTF-8 is one unknown option, not one for each of its bytes.
                if (unknownLetter && (static_cast<unsigned char>(letter) & 0xC0) == 0x80)
                    unknown.back() += letter;
                else
                    unknown.emplace_back(1, letter);
                unknownLetter = true;
                continue;
            }
            unknownLetter = false;
            if (options_[index].valueName.empty()) {
                set_[index] = true;
                // "-h=1": the letters end at the "=", whose value no flag takes.
                if (at + 1 < text.size() && text[at + 1] == '=') {
                    errorText_ = messages::usage::unexpectedValue(text.substr(0, assign));
                    break;
                }
                continue;
            }
            std::optional<std::string_view> within;
            if (at + 1 < text.size()) {
                within = text.substr(at + 1);
                if (within->starts_with('='))
                    within->remove_prefix(1);
            } else if (assign != std::string_view::npos) {
                // The letter ends its argument: an "=" before it ("-x=t") holds the value.
                within = text.substr(assign + 1);
            }
            takeValue(index, within, text);
            break;
        }
    }
    // After "--", every argument is positional.
    positionals_.insert(positionals_.end(), arguments.begin() + std::ptrdiff_t(next),
                        arguments.end());

    if (errorText_.empty() && unknown.size() == 1)
        errorText_ = messages::usage::unknownOption(unknown.front());
    if (errorText_.empty() && unknown.size() > 1) {
        errorText_ = messages::usage::unknownOptions(unknown.front());
        for (std::size_t i = 1; i < unknown.size(); ++i)
            errorText_ += ", " + unknown[i];
        errorText_ += '.';
    }
    return errorText_.empty();
}

std::string Parser::helpText() const
{
    // A line that runs as it stands once its names are filled in.
    std::string text = "Usage: " + std::string(kProgramName);
    if (!command_.empty())
        text += ' ' + std::string(command_);
    for (const Option& option : options_) {
        if (option.required)
            text += (option.letter.empty() ? " --" + std::string(option.name) + '='
                                           : " -" + std::string(option.letter) + ' ') +
                    std::string(option.valueName);
    }
    if (!options_.empty())
        text += " [options]";
    for (const Positional& positional : positionalDefinitions_)
        text += ' ' + std::string(positional.name);
    text += '\n';
    if (!description_.empty())
        text += std::string(description_) + '\n';
    text += '\n';
    std::size_t width = 0;
    for (const Option& option : options_)
        width = std::max(width, namesOf(option).size());
    width = std::min<std::size_t>(50, width + 1);
    if (!options_.empty())
        text += "Options:\n";
    for (const Option& option : options_)
        text += wrapped(namesOf(option), width, option.description);
    if (!positionalDefinitions_.empty()) {
        if (!options_.empty())
            text += '\n';
        text += "Arguments:\n";
        for (const Positional& positional : positionalDefinitions_)
            text += wrapped(positional.name, width, positional.description);
    }
    return text;
}

std::optional<int> parse(Parser& parser, const Arguments& arguments, std::size_t positionals)
{
    parser.addOptions({kHelp, kHelpAll});
    if (!parser.parse(arguments))
        return usageError(parser.errorText());
    if (parser.isSet(kHelp) || parser.isSet(kHelpAll)) {
        console::out(parser.helpText());
        return kSuccess;
    }
    const std::size_t given = parser.positionalArguments().size();
    if (given < positionals)
        return usageError(std::string(messages::usage::kMissingArgument));
    if (given > positionals)
        return usageError(
            messages::usage::unexpectedArgument(parser.positionalArguments()[positionals]));
    return std::nullopt;
}

int usageError(const std::string& text)
{
    std::fprintf(stderr, "%s: %s\nTry \"%s --help\".\n", kProgramName.data(), text.c_str(),
                 kProgramName.data());
    return kUsage;
}

int showVersion()
{
    console::out(std::string(kProgramName) + ' ' + BIDLOOM_VERSION + '\n');
    return kSuccess;
}

} // namespace commandline
