#include "cli/AdSource.h"
#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "cli/Console.h"
#include "cli/CsvReader.h"
#include "core/Messages.h"
#include "core/ad/Windows1252.h"
#include "core/io/FileStreams.h"
#include "core/io/FileSystem.h"
#include "core/io/OutputFile.h"
#include "core/template/TemplateExpander.h"
#include "core/template/ValueList.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <sys/stat.h>

namespace {

constexpr std::string_view kFileColumn = "FILE";
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::chrono::seconds kProgressInterval{1};
constexpr std::size_t kCsvChunkSize = std::size_t{256} * 1024;
// A template that is a regular file of at most this size is read and scanned once for the whole
// batch; any other is read again for every ad, as generate reads it, so that memory stays bounded.
constexpr std::uint64_t kCompiledTemplateLimit = std::uint64_t{1} << 20;

// What a column of the header fills.
enum class ColumnKind { Text, Description, Color, FileName };

struct HeaderColumn
{
    std::string nameBytes; // Windows-1252
    ColumnKind kind;
    std::size_t key; // the template key's index, for all but FileName
};

std::optional<HeaderColumn> columnNamed(std::string bytes)
{
    if (bytes == kFileColumn)
        return HeaderColumn{std::move(bytes), ColumnKind::FileName, 0};
    const auto key = FindTemplateKey(bytes);
    if (!key)
        return std::nullopt;
    const auto& source = kTemplateKeys[*key].source;
    const ColumnKind kind = std::holds_alternative<ColorField>(source) ? ColumnKind::Color
                            : std::get<TextField>(source) == TextField::EdDescription
                                ? ColumnKind::Description
                                : ColumnKind::Text;
    return HeaderColumn{std::move(bytes), kind, *key};
}

// A cell's text as Windows-1252 bytes, as a Unicode reading takes it (a byte order mark at its
// start dropped); nothing when it is no UTF-8. A character cut off at the end of the cell is bad
// UTF-8 too, and not silently dropped ("caf\xE9" from a Windows-1252 file is no "caf").
std::optional<std::string> decodeCell(std::string_view cell)
{
    std::string text;
    if (!windows1252::encodeUnicodeText(cell, text, false))
        return std::nullopt;
    return text;
}

// RRGGBB, as the ad shows a colour, with or without a leading "#". A character the code page
// lacks is a reference by now, and no hex digit.
std::optional<Color> parseColor(std::string_view text)
{
    if (text.starts_with('#'))
        text.remove_prefix(1);
    return Color::fromHex(text);
}

bool isAscii(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; });
}

// The description as the ad shows it, straight from a cell: spreadsheets write a line break
// inside a cell as LF or CR LF, and every line break becomes "<br>" and LF, as the memo's CR LF
// does.
void descriptionFromCell(std::string_view cell, std::string& out)
{
    out.clear();
    while (!cell.empty()) {
        std::size_t run = 0;
        while (run < cell.size() && cell[run] != '\r' && cell[run] != '\n')
            ++run;
        out.append(cell.data(), run);
        if (run == cell.size())
            break;
        out += "<br>\n";
        run += cell[run] == '\r' && run + 1 < cell.size() && cell[run + 1] == '\n' ? 2 : 1;
        cell.remove_prefix(run);
    }
}

class Batch
{
public:
    // inputs: the files no row may write over, and what each is.
    Batch(std::string csvPath, std::string templatePath, std::string dirPath, OutputFolder& folder,
          OutputInputs inputs, std::optional<CompiledTemplate> compiled)
        : csvPath_(std::move(csvPath)), templatePath_(std::move(templatePath)),
          dirPath_(std::move(dirPath)),
          dirPrefix_(dirPath_.ends_with('/') ? dirPath_ : dirPath_ + '/'), folder_(folder),
          inputs_(std::move(inputs)), compiled_(std::move(compiled)),
          initial_(MakeValueList(AdFields())), values_(initial_),
          out_([this](std::string_view bytes) { return pending_->write(bytes); }),
          backgroundSync_(folder), start_(Clock::now())
    {}

    void take(const CsvRecord& record)
    {
        if (!header_)
            return readHeader(record);
        ++rows_;
        if (const std::string fault = readRow(record); !fault.empty())
            return reject(record.line, fault);
        writeAd();
        nameAd(record.line);
    }

    // False when the run as a whole failed, or a row was bad.
    bool finish()
    {
        if (failed_)
            return false;
        if (!header_) {
            console::error(console::pathBytes(csvPath_) + ": no header row");
            return false;
        }
        // Each ad was checked as it was written; what the disk refuses later shows here.
        if (written_ != 0 && !folder_.sync()) {
            console::error(messages::unableToWrite(console::pathBytes(dirPath_)));
            return false;
        }
        // A run long enough to have shown its progress tells its speed too.
        if (const std::chrono::duration<double> seconds = Clock::now() - start_;
            seconds >= kProgressInterval)
            console::error(std::to_string(std::llround(double(written_) / seconds.count())) +
                           " ads a second");
        console::error(std::to_string(written_) + " ads written, " + std::to_string(rejected_) +
                       " rows rejected");
        return rejected_ == 0;
    }

    bool failed() const { return failed_; }

private:
    // A cell as Windows-1252 bytes, the short way when it can be taken; false when it is no
    // UTF-8 text.
    static bool cellText(const std::string& cell, std::string& text)
    {
        return windows1252::encodeUtf8(cell, text) ||
               windows1252::encodeUnicodeText(cell, text, false);
    }

    void readHeader(const CsvRecord& record)
    {
        if (!record.error.empty())
            return fail(record.line, record.error);
        std::vector<std::string> cells;
        for (std::size_t i = 0; i < record.cells.size(); ++i) {
            auto cell = decodeCell(record.cells[i]);
            if (!cell)
                return fail(record.line, "cell " + std::to_string(i + 1) + " is not UTF-8 text");
            cells.push_back(std::move(*cell));
        }
        header_.emplace();
        for (std::string& cell : cells) {
            auto column = columnNamed(cell);
            if (!column)
                return fail(record.line, "no template key is named \"" + cell + "\"");
            if (std::any_of(header_->begin(), header_->end(), [&cell](const HeaderColumn& earlier) {
                    return earlier.nameBytes == cell;
                }))
                return fail(record.line, "the column \"" + column->nameBytes + "\" is named twice");
            namesFromCells_ = namesFromCells_ || column->kind == ColumnKind::FileName;
            header_->push_back(std::move(*column));
        }
    }

    // The row's values and file name; what is wrong with the row, if anything.
    std::string readRow(const CsvRecord& record)
    {
        if (!record.error.empty())
            return std::string(record.error);
        // Every cell is read before the row is judged, as the header needs all of them.
        if (cellTexts_.size() < record.cells.size())
            cellTexts_.resize(record.cells.size());
        for (std::size_t i = 0; i < record.cells.size(); ++i) {
            if (!cellText(record.cells[i], cellTexts_[i]))
                return "cell " + std::to_string(i + 1) + " is not UTF-8 text";
        }
        if (record.cells.size() != header_->size())
            return std::to_string(record.cells.size()) + " cells, but the header has " +
                   std::to_string(header_->size());

        bool named = false;
        name_.clear();
        for (std::size_t i = 0; i < header_->size(); ++i) {
            const HeaderColumn& column = (*header_)[i];
            std::string& text = cellTexts_[i];
            std::string& value = values_[column.key];
            switch (column.kind) {
            case ColumnKind::Text:
                value.swap(text);
                break;
            case ColumnKind::Description:
                descriptionFromCell(text, value);
                break;
            case ColumnKind::Color: {
                if (text.empty()) {
                    value = initial_[column.key];
                    break;
                }
                const auto color = parseColor(text);
                if (!color)
                    return column.nameBytes + ": \"" + text +
                           "\" is no colour; write six hex digits RRGGBB";
                value = ColorToHex(*color);
                break;
            }
            case ColumnKind::FileName: {
                if (text.empty())
                    break;
                const std::string& cell = record.cells[i];
                // A NUL would end the name early: "a.htm\0" would overwrite a.htm.
                if (cell.find('\0') != std::string::npos)
                    return "FILE: a file name holds no NUL character";
                // As a Unicode reading takes it: a byte order mark at the start is no part of it.
                const std::string_view name = isAscii(cell) || !cell.starts_with(kUtf8Bom)
                                                  ? std::string_view(cell)
                                                  : std::string_view(cell).substr(kUtf8Bom.size());
                if (name == "." || name == ".." || name.find('/') != std::string_view::npos)
                    return "FILE: \"" + text + "\" is no file name within the folder";
                name_ = name;
                shown_ = text;
                named = true;
                break;
            }
            }
        }
        if (!named) {
            name_ = std::to_string(rows_) + ".htm";
            shown_ = name_;
        }
        return {};
    }

    // The ad into a file that has no name yet, so that nearly every ad takes its name in one
    // call; what writing it has to say is told once the name is found free to take.
    void writeAd()
    {
        notices_.clear();
        adWritten_ = false;
        pending_.emplace(folder_);
        if (!pending_->began())
            return;
        const auto tell = [this](std::string_view text) { notices_.emplace_back(text); };
        if (!compiled_) {
            adWritten_ = ExpandInto(values_, templatePath_, &*pending_, pathOf(), tell);
            return;
        }
        out_.reset();
        compiled_->expand(values_, out_, [&tell] { tell(messages::kFieldNameTooLong.text); });
        adWritten_ = out_.flush();
        if (!adWritten_)
            tell(messages::unableToWrite(pathOf()).text);
    }

    // Puts the ad written under its name, or says why not.
    void nameAd(std::size_t line)
    {
        const OutputPolicy policy{DeviceRule::Refuse, Durability::Later, &inputs_,
                                  namesFromCells_ ? &writtenFiles_ : nullptr};
        const Outcome placed = std::move(*pending_).place(name_, policy);
        pending_.reset();
        switch (placed.result) {
        case OutputResult::Written:
            tellNotices();
            if (namesFromCells_)
                writtenFiles_.add(folder_, name_, placed, line);
            return count(line);
        case OutputResult::WrittenAlready:
            return reject(line, "\"" + shown_ + "\" is written already, for line " +
                                    std::to_string(placed.writtenAs));
        case OutputResult::CannotCreate:
            console::error(messages::unableToCreate(pathOf()));
            return reject(line, "no ad written");
        case OutputResult::Unwritten:
            tellNotices();
            return reject(line, "no ad written");
        case OutputResult::PlaceFailed:
            tellNotices();
            console::error(messages::unableToWrite(pathOf()));
            return reject(line, "no ad written");
        case OutputResult::Link:
        case OutputResult::NotRegular:
        case OutputResult::IsInput:
            return reject(line, OutcomeMessage(placed, pathOf()));
        }
    }

    void tellNotices() const
    {
        for (const auto& notice : notices_)
            console::error(notice);
    }

    void count(std::size_t line)
    {
        ++written_;
        if (const auto now = Clock::now(); now - start_ >= nextProgress_) {
            nextProgress_ = now - start_ + kProgressInterval;
            console::error("line " + std::to_string(line) + ": " + std::to_string(written_) +
                           " ads written");
        }
    }

    // The path of the current ad, as messages show it.
    std::string pathOf() const { return console::pathBytes(dirPrefix_ + name_); }

    // A bad row: the others go on.
    void reject(std::size_t line, std::string_view why)
    {
        ++rejected_;
        report(line, why);
    }

    // A bad header: no row can be read.
    void fail(std::size_t line, std::string_view why)
    {
        failed_ = true;
        report(line, why);
    }

    void report(std::size_t line, std::string_view why) const
    {
        console::error(console::pathBytes(csvPath_) + ':' + std::to_string(line) + ": " +
                       std::string(why));
    }

    using Clock = std::chrono::steady_clock;

    const std::string csvPath_;
    const std::string templatePath_;
    const std::string dirPath_;
    const std::string dirPrefix_; // the folder's path, ending with "/"
    OutputFolder& folder_;
    const OutputInputs inputs_;
    const std::optional<CompiledTemplate> compiled_;
    const ValueList initial_;
    std::optional<std::vector<HeaderColumn>> header_;
    bool namesFromCells_ = false; // the header has a FILE column
    std::vector<std::string> cellTexts_;

    // The current row's ad, rewritten in place from row to row.
    ValueList values_;
    std::string name_;  // as the file system takes it
    std::string shown_; // as messages show it
    std::optional<PendingFile> pending_;
    OutputBuffer out_;
    bool adWritten_ = false;           // every byte of the ad is in file_
    std::vector<std::string> notices_; // what writing it had to say

    const BackgroundSync backgroundSync_;
    // The files written so far, with the line of the row that wrote each. Without a FILE column
    // every ad is named by its row's number, which no other row has: there is nothing to tell
    // apart, and memory stays flat however many rows come.
    WrittenFiles writtenFiles_;
    const Clock::time_point start_;
    Clock::duration nextProgress_ = kProgressInterval;
    std::size_t rows_ = 0;
    std::size_t written_ = 0;
    std::size_t rejected_ = 0;
    bool failed_ = false;
};

// The template read and scanned once, when it is a regular file small enough to hold.
std::optional<CompiledTemplate> compileTemplate(const std::string& path)
{
    const UniqueFd file = OpenRegularFile(path);
    const std::optional<std::uint64_t> size = file.isOpen() ? SizeOf(file.get()) : std::nullopt;
    if (!size || *size > kCompiledTemplateLimit)
        return std::nullopt;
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
    commandline::Parser parser;
    parser.setApplicationDescription(
        "Writes one ad per row of a CSV file (RFC 4180, UTF-8). The header row names template "
        "keys, and FILE for the name of the ad's file in DIR (else, or when empty, the row number: "
        "1.htm, 2.htm, ...). A key without a column keeps the window's initial value. Texts are "
        "taken as they stand, the description's line breaks become CR LF; colours are six hex "
        "digits RRGGBB, an empty colour cell keeps the initial colour. A bad row is reported "
        "with its line number and the others go on; the exit status is then 1.");
    parser.addPositionalArgument("CSV", "The rows of ads.");
    constexpr commandline::Option templateOption{"t", "template", "The template for every ad.",
                                                 "TEMPLATE"};
    constexpr commandline::Option dirOption{"o", "output", "The folder for the ads.", "DIR"};
    parser.addOptions({templateOption, dirOption});
    if (const auto status = commandline::parse(parser, arguments, 1))
        return *status;
    if (!parser.isSet(templateOption) || !parser.isSet(dirOption))
        return commandline::usageError("batch needs -t TEMPLATE and -o DIR");

    const std::string csvPath = parser.positionalArguments().front();
    const UniqueFd csv = OpenFileForReading(csvPath);
    if (!csv.isOpen()) {
        console::error(messages::unableToFind(console::pathBytes(csvPath)));
        return commandline::kFailure;
    }
    const std::string dirPath = parser.value(dirOption);
    const bool made = MakeFolders(dirPath);
    OutputFolder folder(dirPath);
    if (!made || !folder.isOpen()) {
        console::error(messages::unableToCreate(console::pathBytes(dirPath)));
        return commandline::kFailure;
    }

    // Every row would fail the same way.
    const std::string templatePath = parser.value(templateOption);
    if (!OpenFileForReading(templatePath).isOpen()) {
        console::error(messages::unableToFind(console::pathBytes(templatePath)));
        return commandline::kFailure;
    }

    OutputInputs inputs;
    inputs.add(templatePath, "the template");
    inputs.add(csvPath, "the CSV file");
    Batch batch(csvPath, console::pathBytes(templatePath), dirPath, folder, std::move(inputs),
                compileTemplate(templatePath));
    CsvReader reader([&batch](const CsvRecord& record) {
        if (!batch.failed())
            batch.take(record);
    });
    // Read as it comes, so that a CSV from a pipe of any length takes no more memory than a row.
    const auto chunk = std::make_unique_for_overwrite<char[]>(kCsvChunkSize);
    FdSource csvSource(csv.get());
    std::string head; // the first bytes, until a byte order mark can be told
    for (bool started = false;;) {
        const std::optional<std::size_t> got = csvSource.read(chunk.get(), kCsvChunkSize);
        if (!got) {
            console::error(messages::unableToRead(console::pathBytes(csvPath)));
            return commandline::kFailure;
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
    return batch.finish() ? commandline::kSuccess : commandline::kFailure;
}
