#include "cli/AdSource.h"
#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "cli/Console.h"
#include "cli/CsvReader.h"
#include "cli/OutputFile.h"
#include "platform/Ansi.h"
#include "ufuncs/Messages.h"
#include "ufuncs/ValueList.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStringDecoder>

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <variant>

namespace {

constexpr std::string_view kFileColumn = "FILE";
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr qint64 kProgressInterval = 1000; // ms

// What a column of the header fills: a template key's field, or the name of the ad's file.
struct FileName
{};
using Column = std::variant<TextField, ColorField, FileName>;

std::optional<Column> columnNamed(std::string_view name)
{
    if (name == kFileColumn)
        return FileName{};
    const auto key = FindTemplateKey(name);
    if (!key)
        return std::nullopt;
    return std::visit([](auto field) { return Column(field); }, kTemplateKeys[*key].source);
}

// RRGGBB, as the ad shows a colour, with or without a leading "#".
std::optional<Color> parseColor(QStringView text)
{
    if (text.startsWith(u'#'))
        text = text.mid(1);
    // A character beyond Latin-1 becomes "?", which is no hex digit.
    const QByteArray latin1 = text.size() == 6 ? text.toLatin1() : QByteArray();
    return Color::fromHex(std::string_view(latin1.constData(), std::size_t(latin1.size())));
}

class Batch
{
public:
    // inputs: the files no row may write over, and what each is.
    Batch(QString csvPath, std::string templatePath, QString dirPath, const OutputFolder& folder,
          std::vector<std::pair<FileId, std::string_view>> inputs)
        : csvPath_(std::move(csvPath)), templatePath_(std::move(templatePath)),
          dirPath_(std::move(dirPath)),
          dirPrefix_(dirPath_.endsWith(u'/') ? dirPath_ : dirPath_ + u'/'), folder_(folder),
          inputs_(std::move(inputs))
    {
        clock_.start();
    }

    void take(CsvRecord&& record)
    {
        std::string fault = std::move(record.error);
        std::vector<QString> cells;
        for (std::size_t i = 0; fault.empty() && i < record.cells.size(); ++i) {
            QStringDecoder utf8(QStringDecoder::Utf8);
            const std::string& cell = record.cells[i];
            cells.push_back(utf8(QByteArrayView(cell.data(), qsizetype(cell.size()))));
            if (utf8.hasError())
                fault = "cell " + std::to_string(i + 1) + " is not UTF-8 text";
        }
        if (!header_) {
            if (!fault.empty())
                return fail(record.line, fault);
            return readHeader(record.line, cells);
        }
        ++rows_;
        if (!fault.empty())
            return reject(record.line, fault);
        if (cells.size() != header_->size())
            return reject(record.line, std::to_string(cells.size()) +
                                           " cells, but the header has " +
                                           std::to_string(header_->size()));
        writeAd(record.line, cells);
        if (clock_.elapsed() >= nextProgress_) {
            nextProgress_ = clock_.elapsed() + kProgressInterval;
            console::error("line " + std::to_string(record.line) + ": " +
                           std::to_string(written_.size()) + " ads written");
        }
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
        if (!written_.empty() && !folder_.sync()) {
            console::error(messages::unableToWrite(console::pathBytes(dirPath_)));
            return false;
        }
        console::error(std::to_string(written_.size()) + " ads written, " +
                       std::to_string(rejected_) + " rows rejected");
        return rejected_ == 0;
    }

    bool failed() const { return failed_; }

private:
    void readHeader(std::size_t line, const std::vector<QString>& cells)
    {
        header_.emplace();
        for (const QString& cell : cells) {
            const std::string name = platform::ansi::encode(cell);
            const auto column = columnNamed(name);
            if (!column)
                return fail(line, "no template key is named \"" + name + "\"");
            if (std::any_of(header_->begin(), header_->end(),
                            [&cell](const HeaderColumn& earlier) { return earlier.name == cell; }))
                return fail(line, "the column \"" + name + "\" is named twice");
            header_->push_back({cell, *column});
        }
    }

    void writeAd(std::size_t line, const std::vector<QString>& cells)
    {
        AdFields fields;
        QString fileName = QString::number(rows_) + QStringLiteral(".htm");
        for (std::size_t i = 0; i < cells.size(); ++i) {
            const QString& cell = cells[i];
            const Column& column = (*header_)[i].column;
            if (const auto* text = std::get_if<TextField>(&column)) {
                const std::string bytes = platform::ansi::encode(cell);
                // Spreadsheets write a line break inside a cell as LF or CR LF.
                fields[*text] = *text == TextField::EdDescription ? MemoLineBreaks(bytes) : bytes;
            } else if (const auto* color = std::get_if<ColorField>(&column)) {
                if (cell.isEmpty())
                    continue;
                const auto value = parseColor(cell);
                if (!value)
                    return reject(line, platform::ansi::encode(
                                            QStringLiteral("%1: \"%2\" is no colour; write six "
                                                           "hex digits RRGGBB")
                                                .arg((*header_)[i].name, cell)));
                fields[*color] = *value;
            } else if (!cell.isEmpty()) {
                // A NUL would end the name early: "a.htm\0" would overwrite a.htm.
                if (cell.contains(QChar(0)))
                    return reject(line, "FILE: a file name holds no NUL character");
                if (cell == u'.' || cell == QStringLiteral("..") || cell.contains(u'/'))
                    return reject(line, platform::ansi::encode(
                                            QStringLiteral("FILE: \"%1\" is no file name within "
                                                           "the folder")
                                                .arg(cell)));
                fileName = cell;
            }
        }

        // Told apart by the file each name reaches, not by its spelling: on a case-insensitive
        // folder (a FAT stick) Lamp.htm and lamp.htm are one file.
        const QByteArray name = QFile::encodeName(fileName);
        const OutputTarget target = LookAt(folder_.fd(), name.constData());
        if (target.kind != OutputTarget::Kind::Missing) {
            if (const auto used = written_.find(target.id); used != written_.end())
                return reject(line, platform::ansi::encode(
                                        QStringLiteral("\"%1\" is written already, for line %2")
                                            .arg(fileName)
                                            .arg(used->second)));
            for (const auto& [input, what] : inputs_) {
                if (target.kind == OutputTarget::Kind::Regular && target.id == input)
                    return reject(line, messages::isAnInput(pathOf(fileName), what));
            }
        }

        OutputFile out;
        if (const auto refusal = out.create(folder_.fd(), name.constData(), target, false);
            refusal != OutputRefusal::None && refusal != OutputRefusal::CannotCreate)
            return reject(line, RefusalMessage(refusal, pathOf(fileName)));
        if (!ExpandInto(MakeValueList(fields), templatePath_, out, pathOf(fileName)))
            return reject(line, "no ad written");
        if (!out.commit(false)) {
            console::error(messages::unableToWrite(pathOf(fileName)));
            return reject(line, "no ad written");
        }
        written_.emplace(out.id(), line);
    }

    std::string pathOf(const QString& fileName) const
    {
        return console::pathBytes(dirPrefix_ + fileName);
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

    struct HeaderColumn
    {
        QString name;
        Column column;
    };

    const QString csvPath_;
    const std::string templatePath_;
    const QString dirPath_;
    const QString dirPrefix_; // the folder's path, ending with "/"
    const OutputFolder& folder_;
    const std::vector<std::pair<FileId, std::string_view>> inputs_;
    std::optional<std::vector<HeaderColumn>> header_;
    // The files written so far, with the line of the row that wrote each.
    std::unordered_map<FileId, std::size_t, FileIdHash> written_;
    QElapsedTimer clock_;
    qint64 nextProgress_ = kProgressInterval;
    std::size_t rows_ = 0;
    std::size_t rejected_ = 0;
    bool failed_ = false;
};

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
    if (!csv.open(QIODevice::ReadOnly)) {
        console::error(messages::unableToFind(console::pathBytes(csvPath)));
        return commandline::kFailure;
    }
    const QByteArray bytes = csv.readAll();
    if (csv.error() != QFileDevice::NoError) {
        console::error(messages::unableToRead(console::pathBytes(csvPath)));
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
    const QString templatePath = parser.value(templateOption);
    if (QFile templateFile(templatePath); !templateFile.open(QIODevice::ReadOnly)) {
        console::error(messages::unableToFind(console::pathBytes(templatePath)));
        return commandline::kFailure;
    }

    std::vector<std::pair<FileId, std::string_view>> inputs;
    for (const auto& [path, what] :
         {std::pair{&templatePath, "the template"}, std::pair{&csvPath, "the CSV file"}}) {
        if (const auto id = FileIdOf(QFile::encodeName(*path).constData()))
            inputs.emplace_back(*id, what);
    }
    Batch batch(csvPath, console::pathBytes(templatePath), dirPath, folder, std::move(inputs));
    std::string_view text(bytes.constData(), std::size_t(bytes.size()));
    if (text.starts_with(kUtf8Bom))
        text.remove_prefix(kUtf8Bom.size());
    ReadCsv(text, [&batch](CsvRecord&& record) {
        if (!batch.failed())
            batch.take(std::move(record));
    });
    return batch.finish() ? commandline::kSuccess : commandline::kFailure;
}
