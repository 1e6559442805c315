#include "cli/AdSource.h"
#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "cli/Console.h"
#include "cli/CsvReader.h"
#include "core/Messages.h"
#include "core/ad/Windows1252.h"
#include "core/io/FileStreams.h"
#include "core/io/OutputFile.h"
#include "core/template/TemplateExpander.h"
#include "core/template/ValueList.h"
#include "platform/Ansi.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStringDecoder>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unordered_map>

namespace {

constexpr std::string_view kFileColumn = "FILE";
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr qint64 kProgressInterval = 1000; // ms
constexpr std::size_t kCsvChunkSize = std::size_t{256} * 1024;
// A template that is a regular file of at most this size is read and scanned once for the whole
// batch; any other is read again for every ad, as generate reads it, so that memory stays bounded.
constexpr qint64 kCompiledTemplateLimit = qint64{1} << 20;

// What a column of the header fills.
enum class ColumnKind { Text, Description, Color, FileName };

struct HeaderColumn
{
    QString name;
    std::string nameBytes; // Windows-1252, for messages
    ColumnKind kind;
    std::size_t key; // the template key's index, for all but FileName
};

std::optional<HeaderColumn> columnNamed(const QString& name)
{
    std::string bytes = platform::ansi::encode(name);
    if (bytes == kFileColumn)
        return HeaderColumn{name, std::move(bytes), ColumnKind::FileName, 0};
    const auto key = FindTemplateKey(bytes);
    if (!key)
        return std::nullopt;
    const auto& source = kTemplateKeys[*key].source;
    const ColumnKind kind = std::holds_alternative<ColorField>(source) ? ColumnKind::Color
                            : std::get<TextField>(source) == TextField::EdDescription
                                ? ColumnKind::Description
                                : ColumnKind::Text;
    return HeaderColumn{name, std::move(bytes), kind, *key};
}

// A cell's text as Qt reads it, for what the short way leaves: characters the code page lacks,
// and UTF-8 that may be bad. Stateless: a character cut off at the end of the cell is bad UTF-8
// too, and not silently dropped ("caf\xE9" from a Windows-1252 file is no "caf").
std::optional<QString> decodeCell(const std::string& cell)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(QByteArrayView(cell.data(), qsizetype(cell.size())));
    if (utf8.hasError())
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
    Batch(QString csvPath, NamedTemplate templ, QString dirPath, const OutputFolder& folder,
          std::vector<std::pair<FileId, std::string_view>> inputs,
          std::optional<CompiledTemplate> compiled)
        : csvPath_(std::move(csvPath)), templatePath_(std::move(templ)),
          dirPath_(std::move(dirPath)),
          dirPrefix_(dirPath_.endsWith(u'/') ? dirPath_ : dirPath_ + u'/'), folder_(folder),
          inputs_(std::move(inputs)), compiled_(std::move(compiled)),
          initial_(MakeValueList(AdFields())), values_(initial_), out_(file_),
          backgroundSync_(folder)
    {
        clock_.start();
    }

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
        if (const qint64 nanoseconds = clock_.nsecsElapsed();
            nanoseconds >= kProgressInterval * 1000000)
            console::error(
                std::to_string(std::llround(double(written_) * 1e9 / double(nanoseconds))) +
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
        if (windows1252::encodeUtf8(cell, text))
            return true;
        const auto decoded = decodeCell(cell);
        if (!decoded)
            return false;
        text = platform::ansi::encode(*decoded);
        return true;
    }

    void readHeader(const CsvRecord& record)
    {
        if (!record.error.empty())
            return fail(record.line, record.error);
        std::vector<QString> cells;
        for (std::size_t i = 0; i < record.cells.size(); ++i) {
            auto cell = decodeCell(record.cells[i]);
            if (!cell)
                return fail(record.line, "cell " + std::to_string(i + 1) + " is not UTF-8 text");
            cells.push_back(std::move(*cell));
        }
        header_.emplace();
        for (const QString& cell : cells) {
            auto column = columnNamed(cell);
            if (!column)
                return fail(record.line,
                            "no template key is named \"" + platform::ansi::encode(cell) + "\"");
            if (std::any_of(header_->begin(), header_->end(),
                            [&cell](const HeaderColumn& earlier) { return earlier.name == cell; }))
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
        wideName_.clear();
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
                if (isAscii(cell)) {
                    if (cell == "." || cell == ".." || cell.find('/') != std::string::npos)
                        return "FILE: \"" + text + "\" is no file name within the folder";
                    name_ = cell;
                } else {
                    wideName_ = *decodeCell(cell);
                    if (wideName_ == u'.' || wideName_ == QStringLiteral("..") ||
                        wideName_.contains(u'/'))
                        return "FILE: \"" + text + "\" is no file name within the folder";
                    name_ = QFile::encodeName(wideName_).toStdString();
                }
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
        if (!file_.begin(folder_.fd()))
            return;
        const auto tell = [this](std::string_view text) { notices_.emplace_back(text); };
        if (!compiled_) {
            adWritten_ = ExpandInto(values_, templatePath_, &file_, pathOf(), tell);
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
        if (adWritten_) {
            switch (file_.linkIfFree(name_.c_str())) {
            case OutputFile::Linked::Committed:
                tellNotices();
                return count(line);
            case OutputFile::Linked::Failed:
                tellNotices();
                console::error(messages::unableToWrite(pathOf()));
                return reject(line, "no ad written");
            case OutputFile::Linked::NotLinked:
                break;
            }
        }

        // Told apart by the file each name reaches, not by its spelling: on a case-insensitive
        // folder (a FAT stick) Lamp.htm and lamp.htm are one file.
        const OutputTarget target = LookAt(folder_.fd(), name_.c_str());
        if (target.kind != OutputTarget::Kind::Missing) {
            if (const auto used = writtenLines_.find(target.id); used != writtenLines_.end()) {
                file_.close();
                return reject(line, "\"" + shown_ + "\" is written already, for line " +
                                        std::to_string(used->second));
            }
            for (const auto& [input, what] : inputs_) {
                if (target.kind == OutputTarget::Kind::Regular && target.id == input) {
                    file_.close();
                    return reject(line, messages::isAnInput(pathOf(), what).text);
                }
            }
        }

        const OutputRefusal refusal = file_.place(name_.c_str(), target);
        if (refusal == OutputRefusal::CannotCreate) {
            console::error(messages::unableToCreate(pathOf()));
            return reject(line, "no ad written");
        }
        if (refusal != OutputRefusal::None)
            return reject(line, RefusalMessage(refusal, pathOf()));
        tellNotices();
        if (!adWritten_) {
            file_.close();
            return reject(line, "no ad written");
        }
        if (!file_.commit(false)) {
            console::error(messages::unableToWrite(pathOf()));
            return reject(line, "no ad written");
        }
        count(line);
    }

    void tellNotices() const
    {
        for (const auto& notice : notices_)
            console::error(notice);
    }

    void count(std::size_t line)
    {
        // Without a FILE column every ad is named by its row's number, which no other row has:
        // there is nothing to tell apart, and memory stays flat however many rows come.
        if (namesFromCells_)
            writtenLines_.emplace(file_.id(), line);
        ++written_;
        if (clock_.elapsed() >= nextProgress_) {
            nextProgress_ = clock_.elapsed() + kProgressInterval;
            console::error("line " + std::to_string(line) + ": " + std::to_string(written_) +
                           " ads written");
        }
    }

    // The path of the current ad, as messages show it.
    std::string pathOf() const
    {
        return console::pathBytes(dirPrefix_ +
                                  (wideName_.isEmpty() ? QString::fromLatin1(name_) : wideName_));
    }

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

    const QString csvPath_;
    const NamedTemplate templatePath_;
    const QString dirPath_;
    const QString dirPrefix_; // the folder's path, ending with "/"
    const OutputFolder& folder_;
    const std::vector<std::pair<FileId, std::string_view>> inputs_;
    const std::optional<CompiledTemplate> compiled_;
    const ValueList initial_;
    std::optional<std::vector<HeaderColumn>> header_;
    bool namesFromCells_ = false; // the header has a FILE column
    std::vector<std::string> cellTexts_;

    // The current row's ad, rewritten in place from row to row.
    ValueList values_;
    std::string name_;  // as the file system takes it
    std::string shown_; // as messages show it
    QString wideName_;  // for a name outside ASCII
    OutputFile file_;
    OutputBuffer out_;
    bool adWritten_ = false;           // every byte of the ad is in file_
    std::vector<std::string> notices_; // what writing it had to say

    const BackgroundSync backgroundSync_;
    // The files written so far, with the line of the row that wrote each.
    std::unordered_map<FileId, std::size_t, FileIdHash> writtenLines_;
    QElapsedTimer clock_;
    qint64 nextProgress_ = kProgressInterval;
    std::size_t rows_ = 0;
    std::size_t written_ = 0;
    std::size_t rejected_ = 0;
    bool failed_ = false;
};

// The template read and scanned once, when it is a regular file small enough to hold.
std::optional<CompiledTemplate> compileTemplate(const std::string& path)
{
    const UniqueFd file = OpenRegularFile(path);
    struct stat info
    {};
    if (!file.isOpen() || fstat(file.get(), &info) != 0 || info.st_size > kCompiledTemplateLimit)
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
    QFile csv(csvPath);
    if (!csv.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        console::error(messages::unableToFind(console::pathBytes(csvPath)));
        return commandline::kFailure;
    }
    const QString dirPath = parser.value(dirOption);
    const bool made = QDir().mkpath(dirPath);
    const OutputFolder folder(QFile::encodeName(dirPath).constData());
    if (!made || !folder.isOpen()) {
        console::error(messages::unableToCreate(console::pathBytes(dirPath)));
        return commandline::kFailure;
    }

    // Every row would fail the same way.
    NamedTemplate templ = TemplateNamed(parser.value(templateOption));
    if (!OpenForReading(templ.path).isOpen()) {
        console::error(messages::unableToFind(templ.name));
        return commandline::kFailure;
    }

    std::vector<std::pair<FileId, std::string_view>> inputs;
    for (const auto& [path, what] :
         {std::pair{templ.path, "the template"},
          std::pair{QFile::encodeName(csvPath).toStdString(), "the CSV file"}}) {
        if (const auto id = FileIdOf(path.c_str()))
            inputs.emplace_back(*id, what);
    }
    std::optional<CompiledTemplate> compiled = compileTemplate(templ.path);
    Batch batch(csvPath, std::move(templ), dirPath, folder, std::move(inputs), std::move(compiled));
    CsvReader reader([&batch](const CsvRecord& record) {
        if (!batch.failed())
            batch.take(record);
    });
    // Read as it comes, so that a CSV from a pipe of any length takes no more memory than a row.
    const auto chunk = std::make_unique_for_overwrite<char[]>(kCsvChunkSize);
    std::string head; // the first bytes, until a byte order mark can be told
    for (bool started = false;;) {
        const qint64 got = csv.read(chunk.get(), qint64(kCsvChunkSize));
        if (got < 0) {
            console::error(messages::unableToRead(console::pathBytes(csvPath)));
            return commandline::kFailure;
        }
        std::string_view text(chunk.get(), std::size_t(got));
        if (!started) {
            head.append(text);
            if (head.size() < kUtf8Bom.size() && got > 0)
                continue;
            text = head;
            if (text.starts_with(kUtf8Bom))
                text.remove_prefix(kUtf8Bom.size());
            started = true;
        }
        reader.feed(text);
        if (got == 0)
            break;
    }
    reader.finish();
    return batch.finish() ? commandline::kSuccess : commandline::kFailure;
}
