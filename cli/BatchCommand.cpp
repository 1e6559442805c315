#include "cli/AdSource.h"
#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "cli/Console.h"
#include "cli/CsvReader.h"
#include "platform/Ansi.h"
#include "ufuncs/Messages.h"
#include "ufuncs/ValueList.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QStringDecoder>

#include <algorithm>
#include <optional>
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
    // QDir has no move constructor: taken by reference, copied once.
    Batch(QString csvPath, std::string templatePath, const QDir& dir)
        : csvPath_(std::move(csvPath)), templatePath_(std::move(templatePath)), dir_(dir)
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
            console::error("line " + std::to_string(record.line) + ": " + std::to_string(written_) +
                           " ads written");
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
        console::error(std::to_string(written_) + " ads written, " + std::to_string(rejected_) +
                       " rows rejected");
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
                if (cell == u'.' || cell == QStringLiteral("..") || cell.contains(u'/'))
                    return reject(line, platform::ansi::encode(
                                            QStringLiteral("FILE: \"%1\" is no file name within "
                                                           "the folder")
                                                .arg(cell)));
                fileName = cell;
            }
        }
        if (const auto used = used_.constFind(fileName); used != used_.cend())
            return reject(line, platform::ansi::encode(
                                    QStringLiteral("\"%1\" is written already, for line %2")
                                        .arg(fileName)
                                        .arg(*used)));
        used_.insert(fileName, line);

        const QString path = dir_.filePath(fileName);
        QFile out(path);
        out.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered);
        if (!ExpandTemplateFile(MakeValueList(fields), templatePath_, out,
                                console::pathBytes(path)))
            return reject(line, "no ad written");
        ++written_;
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
    const QDir dir_;
    std::optional<std::vector<HeaderColumn>> header_;
    QHash<QString, std::size_t> used_;
    QElapsedTimer clock_;
    qint64 nextProgress_ = kProgressInterval;
    std::size_t rows_ = 0;
    std::size_t written_ = 0;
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
    commandline::parse(parser, arguments, 1);
    if (!parser.isSet(templateOption) || !parser.isSet(dirOption))
        commandline::usageError(QStringLiteral("batch needs -t TEMPLATE and -o DIR"));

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
    if (!QDir().mkpath(dirPath)) {
        console::error(messages::quoted("Unable to create ", console::pathBytes(dirPath)));
        return commandline::kFailure;
    }

    // Every row would fail the same way.
    const QString templatePath = parser.value(templateOption);
    if (QFile templateFile(templatePath); !templateFile.open(QIODevice::ReadOnly)) {
        console::error(messages::unableToFind(console::pathBytes(templatePath)));
        return commandline::kFailure;
    }

    Batch batch(csvPath, console::pathBytes(templatePath), QDir(dirPath));
    std::string_view text(bytes.constData(), std::size_t(bytes.size()));
    if (text.starts_with(kUtf8Bom))
        text.remove_prefix(kUtf8Bom.size());
    ReadCsv(text, [&batch](CsvRecord&& record) {
        if (!batch.failed())
            batch.take(std::move(record));
    });
    return batch.finish() ? commandline::kSuccess : commandline::kFailure;
}
