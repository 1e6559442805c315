#include "cli/CommandLine.h"

#include "cli/Console.h"
#include "core/Messages.h"

#include <algorithm>
#include <cstdio>
#include <getopt.h>

namespace commandline {
namespace {

constexpr std::string_view kProgramName = "bidloom-cli";
constexpr int kLongCode = 256; // getopt_long's code of the i-th long name: kLongCode + i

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

    // "-": the arguments in their order, each handed over as code 1; ":": a missing value is
    // told apart from an unknown option.
    std::string letters = "-:";
    std::vector<std::string> longNames;
    longNames.reserve(options_.size());
    std::vector<option> longOptions;
    for (std::size_t i = 0; i < options_.size(); ++i) {
        const Option& known = options_[i];
        const bool takesValue = !known.valueName.empty();
        if (!known.letter.empty())
            letters += std::string(known.letter) + (takesValue ? ":" : "");
        if (!known.name.empty()) {
            longNames.emplace_back(known.name);
            longOptions.push_back(
                {longNames.back().c_str(), takesValue ? 1 : 0, nullptr, kLongCode + int(i)});
        }
    }
    longOptions.push_back({});
    const auto byLetter = [this](int letter) {
        return std::size_t(std::find_if(options_.begin(), options_.end(),
                                        [letter](const Option& known) {
                                            return known.letter.size() == 1 &&
                                                   known.letter[0] == char(letter);
                                        }) -
                           options_.begin());
    };

    // getopt_long works on a copy it may write into.
    std::vector<std::string> copies(arguments.begin(), arguments.end());
    std::vector<char*> argv;
    argv.reserve(copies.size() + 1);
    for (std::string& copy : copies)
        argv.push_back(copy.data());
    argv.push_back(nullptr);
    const int argc = int(copies.size());

    std::vector<std::string> unknown;
    int element = -1;         // the argument being read
    std::size_t letterAt = 0; // within it, the letter of a short option
    bool unknownLetter = false;
    opterr = 0;
    optind = 0;
    for (;;) {
        const int at = std::max(optind, 1);
        letterAt = at == element ? letterAt + 1 : 1;
        element = at;
        const int code =
            getopt_long(argc, argv.data(), letters.c_str(), longOptions.data(), nullptr);
        if (code == -1)
            break;
        const std::string_view text = arguments[std::size_t(at)];
        const bool longForm = text.starts_with("--");
        const std::size_t assign = text.find('=');
        // A value given in the argument itself.
        const bool valueWithin = optarg != nullptr && optarg >= argv[std::size_t(at)] &&
                                 optarg <= argv[std::size_t(at)] + text.size();
        const int which = code == ':' || code == '?' ? optopt : code;
        if (code == 1) {
            positionals_.emplace_back(optarg);
            continue;
        }
        if (code == '?' && which == 0) { // an unknown or abbreviated long name
            unknown.emplace_back(
                text.substr(2, assign == std::string_view::npos ? assign : assign - 2));
            continue;
        }
        if (code == '?' && which < kLongCode) {
            // One character of UTF-8 is one unknown option, not one for each of its bytes.
            if (unknownLetter && (which & 0xC0) == 0x80 && letterAt > 1)
                unknown.back() += char(which);
            else
                unknown.emplace_back(1, char(which));
            unknownLetter = true;
            continue;
        }
        unknownLetter = false;
        const std::size_t index =
            which >= kLongCode ? std::size_t(which - kLongCode) : byLetter(which);
        const Option& known = options_[index];
        const bool takesValue = !known.valueName.empty();
        if (longForm) {
            // getopt_long takes a long name cut short; here a name is whole or unknown.
            const std::string_view given =
                text.substr(2, assign == std::string_view::npos ? assign : assign - 2);
            if (given != known.name) {
                unknown.emplace_back(given);
                if (optarg != nullptr && !valueWithin)
                    optind = at + 1;
                continue;
            }
            if (!takesValue && assign != std::string_view::npos) {
                errorText_ = messages::usage::unexpectedValue(text.substr(0, assign));
                continue;
            }
            if (code == ':') {
                errorText_ = messages::usage::missingValue(text);
                continue;
            }
            set_[index] = true;
            if (takesValue)
                values_[index].emplace_back(optarg);
            continue;
        }
        if (!takesValue) {
            set_[index] = true;
            // "-h=1": the letters end at the "=", whose value no flag takes.
            if (letterAt + 1 < text.size() && text[letterAt + 1] == '=') {
                errorText_ = messages::usage::unexpectedValue(text.substr(0, assign));
                argv[std::size_t(at)][letterAt + 1] = '\0';
            }
            continue;
        }
        if (valueWithin) {
            std::string_view value(optarg);
            if (value.starts_with('='))
                value.remove_prefix(1);
            set_[index] = true;
            values_[index].emplace_back(value);
            continue;
        }
        // The letter ends its argument: an "=" before it ("-x=t") holds the value, else the
        // next argument does.
        if (assign != std::string_view::npos) {
            if (code != ':')
                optind = at + 1;
            set_[index] = true;
            values_[index].emplace_back(text.substr(assign + 1));
            continue;
        }
        if (code == ':') {
            errorText_ = messages::usage::missingValue(text);
            continue;
        }
        set_[index] = true;
        values_[index].emplace_back(optarg);
    }
    // After "--", every argument is positional.
    for (int i = std::max(optind, 1); i < argc; ++i)
        positionals_.push_back(arguments[std::size_t(i)]);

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
