#include "cli/AdSource.h"
#include "cli/BatchRun.h"
#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "cli/Console.h"
#include "cli/CsvReader.h"
#include "cli/Process.h"
#include "cli/SharedTextsOption.h"
#include "cli/ShopRun.h"
#include "core/Messages.h"
#include "core/io/FileStreams.h"
#include "core/io/FileSystem.h"
#include "core/io/OpenToRead.h"
#include "core/io/OutputFile.h"
#include "core/io/TemplateFile.h"
#include "core/io/UniqueFd.h"
#include "core/template/TemplateExpander.h"

#include <memory>
#include <optional>

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::size_t kCsvChunkSize = std::size_t{256} * 1024;

// The template read and scanned once for the whole batch, whatever file it is (a pipe too, as
// for generate); nothing when it cannot be read.
std::optional<CompiledTemplate> compileTemplate(const UniqueFd& file)
{
    CompiledTemplate compiled;
    FdSource source(file.get());
    const auto chunk = std::make_unique_for_overwrite<char[]>(kTemplateChunkSize);
    for (;;) {
        const std::optional<std::size_t> got = source.read(chunk.get(), kTemplateChunkSize);
        if (!got)
            return std::nullopt;
        if (*got == 0)
            break;
        compiled.feed({chunk.get(), *got});
    }
    compiled.finish();
    return compiled;
}

} // namespace

int RunBatch(const commandline::Arguments& arguments)
{
    commandline::Parser parser("batch");
    parser.setApplicationDescription(
        "Writes one ad per row of a CSV file (RFC 4180, UTF-8). The header row names template "
        "keys, and FILE for the name of the ad's file in DIR (else, or when empty, the row number: "
        "1.htm, 2.htm, ...). A key without a column keeps the window's initial value. Texts are "
        "taken as they stand, the description's line breaks become CR LF; colours are six hex "
        "digits RRGGBB, an empty colour cell keeps the initial colour. A bad row is reported "
        "with its line number and the others go on; the exit status is then 1.\n\n"
        "Given a folder of ad files (.bdl and .lwk) instead, writes NAME.htm for each NAME.bdl "
        "or NAME.lwk, with its own template (or TEMPLATE) and the shared texts; an ad whose "
        "file in DIR is the same already is not written again, and each that changed is named "
        "on standard output.");
    parser.addPositionalArgument("CSV", "The rows of ads, or a folder of ad files.");
    constexpr commandline::Option templateOption{"t", "template", "The template for every ad.",
                                                 "TEMPLATE", true};
    constexpr commandline::Option dirOption{"o", "output", "The folder for the ads.", "DIR", true};
    constexpr commandline::Option checkOption{
        "", "check",
        "Of a folder: run the marketplace's checks on every ad, one line each finding: "
        "AD_FILE:LINE:COLUMN: RULE: message (LINE and COLUMN in the ad it gives)."};
    constexpr commandline::Option reportOption{
        "", "report",
        "With --check: the findings into this file too, JSON if it ends in .json, "
        "else CSV.",
        "FILE"};
    constexpr commandline::Option diffOption{
        "", "diff", "Of a folder: a unified diff of each ad that changed, on standard output."};
    constexpr commandline::Option reviseOption{
        "", "revise-csv",
        "Of a folder: the marketplace's bulk revise file of the ads that changed (Action Revise, "
        "ItemID from the auction ID, Description as the clipboard takes the ad).",
        "FILE"};
    parser.addOptions({templateOption, dirOption, kTextsOption, checkOption, reportOption,
                       diffOption, reviseOption});
    if (const auto status = commandline::parse(parser, arguments, 1))
        return *status;
    const std::string csvPath = parser.positionalArguments().front();
    if (parser.isSet(dirOption) && KindOf(csvPath) == PathKind::Folder) {
        const auto texts = SharedTextsOf(parser);
        if (!texts)
            return commandline::kFailure;
        ShopOptions shop;
        shop.adsPath = csvPath;
        shop.outPath = parser.value(dirOption);
        if (parser.isSet(templateOption))
            shop.templ = TemplateNamed(parser.value(templateOption));
        shop.texts = texts.get();
        shop.textsPath =
            parser.isSet(kTextsOption) ? parser.value(kTextsOption) : DefaultSharedTextsFolder();
        shop.check = parser.isSet(checkOption);
        shop.diff = parser.isSet(diffOption);
        if (parser.isSet(reportOption))
            shop.reportPath = parser.value(reportOption);
        if (parser.isSet(reviseOption))
            shop.revisePath = parser.value(reviseOption);
        return RunShop(shop);
    }
    if (!parser.isSet(templateOption) || !parser.isSet(dirOption))
        return commandline::usageError(std::string(messages::usage::kBatchNeedsTemplateAndFolder));

    const UniqueFd csv = OpenToReadNoFolder(csvPath);
    if (!csv.isOpen()) {
        console::error(messages::unableToFind(console::pathBytes(csvPath)));
        return commandline::kFailure;
    }
    // A folder that does not exist yet is made whole, in a hidden folder beside it that is put
    // in place at the end; into a folder that exists, each ad is put in place as it is written.
    const std::string dirPath = parser.value(dirOption);
    std::optional<StagedFolder> staged;
    std::optional<OutputFolder> existing;
    std::string trimmed = dirPath; // "ads/" is made in the folder above it, as "ads" is
    while (trimmed.size() > 1 && SplitPath(trimmed).second.empty())
        trimmed.pop_back();
    if (NothingAt(dirPath) && MakeFolders(SplitPath(trimmed).first)) {
        staged.emplace(dirPath);
        for (const std::string& leftover : staged->removedLeftovers())
            console::error(messages::batch::leftoverRemoved(console::pathBytes(leftover)));
    } else if (MakeFolders(dirPath)) {
        existing.emplace(dirPath);
    }
    if (staged ? !staged->isOpen() : !existing || !existing->isOpen()) {
        console::error(messages::unableToCreate(console::pathBytes(dirPath)));
        return commandline::kFailure;
    }
    OutputFolder& folder = staged ? staged->folder() : *existing;
    // A run that ends early leaves the new folder as it leaves an existing one: in place.
    const auto failEarly = [&staged] {
        if (staged)
            staged->putInPlace(0);
        return commandline::kFailure;
    };

    // Every row would fail the same way.
    const NamedTemplate templ = TemplateNamed(parser.value(templateOption));
    const UniqueFd templateFile = OpenToReadNoFolder(templ.path);
    if (!templateFile.isOpen()) {
        console::error(messages::unableToFind(templ.name));
        return failEarly();
    }
    if (const auto at = NonTemplateByteOf(templateFile.get())) {
        console::error(messages::holdsNoText(templ.name, *at));
        return failEarly();
    }
    auto compiled = compileTemplate(templateFile);
    if (!compiled) {
        console::error(messages::unableToRead(templ.name));
        return failEarly();
    }

    const auto texts = SharedTextsOf(parser);
    if (!texts)
        return failEarly();

    OutputInputs inputs;
    inputs.add(templ.path, "the template");
    inputs.add(csvPath, "the CSV file");
    BatchRun batch(csvPath, dirPath, folder, std::move(inputs), std::move(*compiled), texts.get());
    CsvReader reader([&batch, &reader](const CsvRecord& record) {
        if (!batch.failed())
            batch.take(record);
        reader.keepCells(batch.cellsRead());
    });
    reader.keepCells(batch.cellsRead());
    // Read as it comes, so that a CSV from a pipe of any length takes no more memory than a row,
    // and each row that has arrived is written.
    FdSource csvFile(csv.get());
    const auto chunk = std::make_unique_for_overwrite<char[]>(kCsvChunkSize);
    std::string head; // the first bytes, until a byte order mark can be told
    for (bool started = false;;) {
        const std::optional<std::size_t> got = csvFile.read(chunk.get(), kCsvChunkSize);
        if (!got) {
            batch.drain();
            console::error(messages::unableToRead(console::pathBytes(csvPath)));
            return failEarly();
        }
        std::string_view text(chunk.get(), *got);
        if (!started) {
            head.append(text);
            if (head.size() < kUtf8Bom.size() && *got > 0)
                continue;
            text = head;
            if (text.starts_with(kUtf8Bom))
                text.remove_prefix(kUtf8Bom.size());
            started = true;
        }
        reader.feed(text);
        if (*got == 0)
            break;
    }
    reader.finish();
    return batch.finish(staged ? &*staged : nullptr) ? commandline::kSuccess
                                                     : commandline::kFailure;
}
