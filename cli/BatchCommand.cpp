#include "cli/AdSource.h"
#include "cli/BatchRun.h"
#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "cli/Console.h"
#include "cli/CsvReader.h"
#include "core/Messages.h"
#include "core/io/FileStreams.h"
#include "core/io/OutputFile.h"
#include "core/template/TemplateExpander.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <memory>
#include <optional>
#include <sys/stat.h>

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::size_t kCsvChunkSize = std::size_t{256} * 1024;

// A file to read, whatever it is but a folder (a pipe too, as a script may name one).
UniqueFd openInput(const std::string& path)
{
    UniqueFd file = OpenForReading(path);
    struct stat info = {};
    if (file.isOpen() && (::fstat(file.get(), &info) != 0 || S_ISDIR(info.st_mode)))
        file.reset();
    return file;
}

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

int RunBatch(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Writes one ad per row of a CSV file (RFC 4180, UTF-8). The header row names template "
        "keys, and FILE for the name of the ad's file in DIR (else, or when empty, the row number: "
        "1.htm, 2.htm, ...). A key without a column keeps the window's initial value. Texts are "
        "taken as they stand, the description's line breaks become CR LF; colours are six hex "
        "digits RRGGBB, an empty colour cell keeps the initial colour. A bad row is reported "
        "with its line number and the others go on; the exit status is then 1."));
    parser.addPositionalArgument(QStringLiteral("CSV"), QStringLiteral("The rows of ads."));
    const QCommandLineOption templateOption({QStringLiteral("t"), QStringLiteral("template")},
                                            QStringLiteral("The template for every ad."),
                                            QStringLiteral("TEMPLATE"));
    const QCommandLineOption dirOption({QStringLiteral("o"), QStringLiteral("output")},
                                       QStringLiteral("The folder for the ads."),
                                       QStringLiteral("DIR"));
    parser.addOptions({templateOption, dirOption});
    if (const auto status = commandline::parse(parser, arguments, 1))
        return *status;
    if (!parser.isSet(templateOption) || !parser.isSet(dirOption))
        return commandline::usageError(QStringLiteral("batch needs -t TEMPLATE and -o DIR"));

    const QString csvPath = parser.positionalArguments().front();
    const UniqueFd csv = openInput(QFile::encodeName(csvPath).toStdString());
    if (!csv.isOpen()) {
        console::error(messages::unableToFind(console::pathBytes(csvPath)));
        return commandline::kFailure;
    }
    // A folder that does not exist yet is made whole, in a hidden folder beside it that is put
    // in place at the end; into a folder that exists, each ad is put in place as it is written.
    const QString dirPath = parser.value(dirOption);
    const std::string dirBytes = QFile::encodeName(dirPath).toStdString();
    struct stat dirInfo = {};
    std::optional<StagedFolder> staged;
    std::optional<OutputFolder> existing;
    if (::lstat(dirBytes.c_str(), &dirInfo) != 0 && errno == ENOENT &&
        QDir().mkpath(QFileInfo(dirPath).path())) {
        staged.emplace(dirBytes);
        for (const std::string& leftover : staged->removedLeftovers())
            console::error("removed \"" + console::pathBytes(QFile::decodeName(leftover.c_str())) +
                           "\", which a run that ended before its time left behind");
    } else if (QDir().mkpath(dirPath)) {
        existing.emplace(dirBytes);
    }
    if (staged ? !staged->isOpen() : !existing || !existing->isOpen()) {
        console::error(messages::unableToCreate(console::pathBytes(dirPath)));
        return commandline::kFailure;
    }
    OutputFolder& folder = staged ? staged->folder() : *existing;
    // A run that ends early leaves the new folder as it leaves an existing one: in place.
    const auto failEarly = [&staged] {
        if (staged)
            staged->putInPlace();
        return commandline::kFailure;
    };

    // Every row would fail the same way.
    const NamedTemplate templ = TemplateNamed(parser.value(templateOption));
    const UniqueFd templateFile = openInput(templ.path);
    if (!templateFile.isOpen()) {
        console::error(messages::unableToFind(templ.name));
        return failEarly();
    }
    auto compiled = compileTemplate(templateFile);
    if (!compiled) {
        console::error(messages::unableToRead(templ.name));
        return failEarly();
    }

    OutputInputs inputs;
    inputs.add(templ.path, "the template");
    inputs.add(QFile::encodeName(csvPath).toStdString(), "the CSV file");
    BatchRun batch(csvPath, dirPath, folder, std::move(inputs), std::move(*compiled));
    CsvReader reader([&batch](const CsvRecord& record) {
        if (!batch.failed())
            batch.take(record);
    });
    // Read as it comes, so that a CSV from a pipe of any length takes no more memory than a row,
    // and each row that has arrived is written.
    FdSource csvFile(csv.get());
    const auto chunk = std::make_unique_for_overwrite<char[]>(kCsvChunkSize);
    std::string head; // the first bytes, until a byte order mark can be told
    for (bool started = false;;) {
        const std::optional<std::size_t> got = csvFile.read(chunk.get(), kCsvChunkSize);
        if (!got) {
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
