#include "cli/BatchRows.h"

#include "core/Messages.h"
#include "core/ad/AdFields.h"
#include "core/ad/Color.h"
#include "core/ad/Windows1252.h"
#include "core/template/ValueList.h"

#include <algorithm>
#include <string_view>

namespace {

constexpr std::string_view kFileColumn = "FILE";

// A cell as Windows-1252 bytes, the short way when it can be taken; false when it is no UTF-8
// text.
bool cellText(std::string_view cell, std::string& text)
{
    return windows1252::encodeUtf8(cell, text) || windows1252::encodeUnicodeText(cell, text, false);
}

// RRGGBB, as the ad shows a colour, with or without a leading "#". A character the code page
// lacks is a reference by now, and no hex digit.
std::optional<Color> parseColor(std::string_view text)
{
    if (text.starts_with('#'))
        text.remove_prefix(1);
    return Color::fromHex(text);
}

} // namespace

BatchRows::BatchRows() : initial_(MakeValueList(AdFields())) {}

std::optional<BatchRows::Column> BatchRows::columnNamed(std::string bytes)
{
    if (bytes == kFileColumn)
        return Column{std::move(bytes), Kind::FileName, 0};
    const auto key = FindTemplateKey(bytes);
    if (!key)
        return std::nullopt;
    const auto& source = kTemplateKeys[*key].source;
    const auto* text = std::get_if<TextField>(&source);
    // A column of a made value gives it as it stands.
    const Kind kind = std::holds_alternative<ColorField>(source) ? Kind::Color
                      : text != nullptr && kTextFields[std::size_t(*text)].kind == TextKind::Memo
                          ? Kind::Description
                          : Kind::Text;
    return Column{std::move(bytes), kind, *key};
}

std::optional<std::string> BatchRows::readHeader(const CsvRecord& record)
{
    headerRead_ = true;
    if (!record.error.empty())
        return std::string(record.error);
    std::vector<std::string> cells;
    for (std::size_t i = 0; i < record.cells.size(); ++i) {
        auto cell = DecodeCell(record.cells[i]);
        if (!cell)
            return messages::batch::cellNotUtf8(i + 1);
        cells.push_back(std::move(*cell));
    }
    for (const std::string& cell : cells) {
        auto column = columnNamed(cell);
        if (!column)
            return messages::batch::noTemplateKeyNamed(cell);
        if (std::any_of(columns_.begin(), columns_.end(),
                        [&cell](const Column& earlier) { return earlier.nameBytes == cell; }))
            return messages::batch::columnNamedTwice(column->nameBytes);
        namesFiles_ = namesFiles_ || column->kind == Kind::FileName;
        makesValues_ =
            makesValues_ && !std::holds_alternative<MadeValue>(kTemplateKeys[column->key].source);
        columns_.push_back(std::move(*column));
    }
    return std::nullopt;
}

std::optional<std::string> BatchRows::readRow(const CsvRecord& record, std::size_t row,
                                              ValueList& values, AdName& name)
{
    if (!record.error.empty())
        return std::string(record.error);
    // Every cell read is decoded before the row is judged, as the header needs all of them; a
    // row of more cells than the header's is judged by its count once those are.
    if (cellTexts_.size() < record.cells.size())
        cellTexts_.resize(record.cells.size());
    for (std::size_t i = 0; i < record.cells.size(); ++i) {
        if (!cellText(record.cells[i], cellTexts_[i]))
            return messages::batch::cellNotUtf8(i + 1);
    }
    if (record.cellCount != columns_.size())
        return messages::batch::cellCount(record.cellCount, columns_.size());

    bool named = false;
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        const Column& column = columns_[i];
        std::string& text = cellTexts_[i];
        std::string& value = values[column.key];
        switch (column.kind) {
        case Kind::Text:
            value.swap(text);
            break;
        case Kind::Description:
            MemoLineBreaks(text, memo_);
            DescriptionToHtml(memo_, value);
            break;
        case Kind::Color: {
            if (text.empty()) {
                value = initial_[column.key];
                break;
            }
            const auto color = parseColor(text);
            if (!color)
                return messages::batch::noColour(column.nameBytes, text);
            value = ColorToHex(*color);
            break;
        }
        case Kind::FileName:
            if (text.empty())
                break;
            if (auto fault = NameFromCell(record.cells[i], text, name))
                return fault;
            named = true;
            break;
        }
    }
    if (!named)
        NameFromRow(row, name);
    if (makesValues_)
        MakeDerivedValues(values);
    return std::nullopt;
}
