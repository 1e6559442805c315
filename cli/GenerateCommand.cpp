#include "cli/AdSource.h"
#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "cli/Console.h"
#include "core/Messages.h"
#include "core/ad/ClipboardText.h"
#include "core/io/FileStreams.h"
#include "core/io/OutputFile.h"
#include "core/template/ValueList.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <unistd.h>

namespace {

// Keeps the first bytes of the ad, as the read-back of out.htm sees them, and lets the rest go.
class AdHead final : public ByteSink
{
public:
    std::string_view bytes() const { return head_; }
    bool write(std::string_view bytes) override
    {
        head_.append(bytes.substr(0, kClipboardReadBack - head_.size()));
        return true;
    }

private:
    std::string head_;
};

} // namespace

int RunGenerate(const commandline::Arguments& arguments)
{
    commandline::Parser parser;
    parser.setApplicationDescription(
        "Expands the template for the ad exactly as Generate Ad writes out.htm. The fields start "
        "at the window's initial values and the ad file (either format) fills them; the "
        "template is TEMPLATE, or else the one the ad file names.");
    parser.addPositionalArgument("AD_FILE", "The ad file.");
    constexpr commandline::Option templateOption{"t", "template", "Use this template.", "TEMPLATE"};
    constexpr commandline::Option outputOption{
        "o", "output", "Write to this file instead of standard output.", "OUT"};
    constexpr commandline::Option clipboardOption{
        "", "clipboard",
        "Write the text Generate Ad puts on the clipboard: the first 49998 bytes "
        "of the ad less their first 6 and last 7."};
    parser.addOptions({templateOption, outputOption, clipboardOption});
    if (const auto status = commandline::parse(parser, arguments, 1))
        return *status;

    const auto fields = LoadAd(parser.positionalArguments().front());
    if (!fields)
        return commandline::kFailure;
    const std::string templatePath = parser.isSet(templateOption)
                                         ? console::pathBytes(parser.value(templateOption))
                                         : (*fields)[TextField::edTemplate];
    const ValueList values = MakeValueList(*fields);

    // Opened before the template is known to be readable, as out.htm is; but only put in
    // place when the ad is whole.
    FdSink standardOutput(STDOUT_FILENO);
    OutputFile file;
    std::unique_ptr<OutputFolder> folder;
    ByteSink* out = &standardOutput;
    std::string outName = "standard output";
    if (parser.isSet(outputOption)) {
        outName = console::pathBytes(parser.value(outputOption));
        const auto [folderPath, name] = SplitPath(parser.value(outputOption));
        folder = std::make_unique<OutputFolder>(folderPath.c_str());
        const OutputTarget target =
            folder->isOpen() ? LookAt(folder->fd(), name.c_str()) : OutputTarget();
        if (target.kind == OutputTarget::Kind::Regular) {
            const std::pair<std::optional<FileId>, std::string_view> inputs[] = {
                {FileIdOf(parser.positionalArguments().front().c_str()), "the ad file"},
                {FileIdOf(console::pathOf(templatePath).c_str()), "the template"},
            };
            for (const auto& [input, what] : inputs) {
                if (input == target.id) {
                    console::error(messages::isAnInput(outName, what));
                    return commandline::kFailure;
                }
            }
        }
        const OutputRefusal refusal =
            !folder->isOpen() || name.empty() || name == "." || name == ".."
                ? OutputRefusal::CannotCreate
                : file.create(folder->fd(), name.c_str(), target, true);
        if (refusal != OutputRefusal::None && refusal != OutputRefusal::CannotCreate) {
            console::error(RefusalMessage(refusal, outName));
            return commandline::kFailure;
        }
        out = file.isOpen() ? &file : nullptr;
    }

    bool ok = false;
    if (!parser.isSet(clipboardOption)) {
        ok = ExpandInto(values, templatePath, out, outName);
    } else {
        AdHead head;
        ok = ExpandInto(values, templatePath, &head, outName) &&
             WriteOutput(out, ClipboardText(head.bytes()), outName);
    }
    if (ok && out == &file && !file.commit(true)) {
        console::error(messages::unableToWrite(outName));
        ok = false;
    }
    return ok ? commandline::kSuccess : commandline::kFailure;
}
