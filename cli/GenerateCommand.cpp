#include "cli/AdOutput.h"
#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "cli/Console.h"
#include "cli/SharedTextsOption.h"
#include "core/Messages.h"
#include "core/ad/ClipboardText.h"
#include "core/io/FileStreams.h"
#include "core/io/OutputFile.h"
#include "core/template/ValueList.h"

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
    commandline::Parser parser("generate");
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
    parser.addOptions({templateOption, outputOption, clipboardOption, kTextsOption});
    if (const auto status = commandline::parse(parser, arguments, 1))
        return *status;

    const auto fields = LoadAd(parser.positionalArguments().front());
    if (!fields)
        return commandline::kFailure;
    const NamedTemplate templ = parser.isSet(templateOption)
                                    ? TemplateNamed(parser.value(templateOption))
                                    : TemplateOfAd(*fields);
    const ValueList values = MakeValueList(*fields);
    const auto texts = SharedTextsOf(parser);
    if (!texts)
        return commandline::kFailure;

    // Opened before the template is known to be readable, as out.htm is; but only put in
    // place when the ad is whole.
    FdSink standardOutput(STDOUT_FILENO);
    std::optional<NamedOutput> file;
    ByteSink* out = &standardOutput;
    std::string outName = "standard output";
    OutputInputs inputs; // which the output's policy holds on to until the output is placed
    if (parser.isSet(outputOption)) {
        outName = console::pathBytes(parser.value(outputOption));
        inputs.add(parser.positionalArguments().front(), "the ad file");
        inputs.add(templ.path, "the template");
        file.emplace(parser.value(outputOption),
                     OutputPolicy{DeviceRule::WriteDirectly, Durability::OnDisk, &inputs});
        // A file that cannot be created is told after the template, as for out.htm.
        if (const auto& refusal = file->refusal();
            refusal && refusal->result != OutputResult::CannotCreate) {
            console::error(OutcomeMessage(*refusal, outName));
            return commandline::kFailure;
        }
        out = file->refusal() ? nullptr : &*file;
    }

    bool ok = false;
    if (!parser.isSet(clipboardOption)) {
        ok = ExpandInto(values, templ, out, outName, Overlap::ReadAndWrite, texts.get());
    } else {
        AdHead head;
        ok = ExpandInto(values, templ, &head, outName, Overlap::None, texts.get()) &&
             WriteOutput(out, ClipboardText(head.bytes()), outName);
    }
    if (ok && out != &standardOutput) {
        const Outcome placed = std::move(*file).finish();
        ok = placed.result == OutputResult::Written;
        if (!ok)
            console::error(OutcomeMessage(placed, outName));
    }
    return ok ? commandline::kSuccess : commandline::kFailure;
}
