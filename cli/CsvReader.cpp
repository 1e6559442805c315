#include "cli/CsvReader.h"

#include "core/Messages.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr unsigned char kOptions = CSV_STRICT | CSV_STRICT_FINI;

// A cell or record larger than these gives its memory back once it has been handed on, so that
// one huge row does not hold the memory for the rest of the run.
constexpr std::size_t kKeptCellCapacity = std::size_t{64} * 1024;
constexpr std::size_t kKeptCellCount = 1024;
constexpr std::size_t kMinCellBlock = 4096;

using messages::batch::kMisplacedQuote;

std::size_t find(std::string_view text, char byte, std::size_t before)
{
    const void* found = std::memchr(text.data(), byte, before);
    return found != nullptr ? std::size_t(static_cast<const char*>(found) - text.data())
                            : std::string_view::npos;
}

} // namespace

CsvReader::CsvReader(std::function<void(const CsvRecord&)> onRecord)
    : onRecord_(std::move(onRecord))
{
    restart();
}

CsvReader::~CsvReader()
{
    csv_free(&parser_);
}

void CsvReader::feed(std::string_view text)
{
    if (afterCr_ && !text.empty()) {
        afterCr_ = false;
        // The LF of a CR LF that the chunks cut in two.
        if (text.front() == '\n') {
            if (!skippingLine_)
                feedPiece(text.substr(0, 1), false);
            text.remove_prefix(1);
        }
        skippingLine_ = false;
        atLineStart_ = true;
    }
    // The next LF is looked for once and kept, so that a text of lone CRs is not searched to its
    // end for every line; a CR is looked for only before it.
    std::size_t lf = find(text, '\n', text.size());
    while (!text.empty()) {
        const std::size_t cr = find(text, '\r', std::min(lf, text.size()));
        std::size_t end = std::min(cr, lf);
        bool endsLine = true;
        if (end == std::string_view::npos) {
            end = text.size();
            endsLine = false;
        } else if (text[end] == '\n') {
            end += 1;
        } else if (end + 1 < text.size()) {
            end += text[end + 1] == '\n' ? 2 : 1;
        } else {
            // A CR at the end of the chunk: an LF may follow in the next one.
            end += 1;
            endsLine = false;
            afterCr_ = true;
        }
        const bool startsLine = atLineStart_;
        if (!skippingLine_)
            feedPiece(text.substr(0, end), startsLine);
        else if (startsLine)
            ++lineNumber_;
        if (endsLine)
            skippingLine_ = false;
        atLineStart_ = endsLine;
        text.remove_prefix(end);
        if (lf != std::string_view::npos)
            lf = lf >= end ? lf - end : find(text, '\n', text.size());
    }
}

void CsvReader::feedPiece(std::string_view piece, bool startsLine)
{
    if (startsLine)
        ++lineNumber_;
    if (!inRecord_ && piece.find_first_not_of("\r\n") != std::string_view::npos) {
        inRecord_ = true;
        recordLine_ = lineNumber_;
    }
    // libcsv grows its cell buffer by a fixed step of 128 bytes, so that a cell of 100 MB would
    // be copied some 800,000 times; grown by its own size instead, a cell is copied a few times.
    csv_set_blk_size(&parser_, std::max(kMinCellBlock, csv_get_buffer_size(&parser_)));
    if (csv_parse(&parser_, piece.data(), piece.size(), onCell, onEnd, this) != piece.size()) {
        handOn(kMisplacedQuote);
        restart();
        skippingLine_ = true;
    }
}

void CsvReader::finish()
{
    afterCr_ = false;
    if (csv_fini(&parser_, onCell, onEnd, this) != 0)
        handOn(messages::batch::kQuotedCellNeverClosed);
}

void CsvReader::onCell(void* bytes, std::size_t size, void* self)
{
    auto& reader = *static_cast<CsvReader*>(self);
    const auto* text = static_cast<const char*>(bytes);
    if (reader.cellCount_ < reader.cells_.size())
        reader.cells_[reader.cellCount_].assign(text, size);
    else
        reader.cells_.emplace_back(text, size);
    ++reader.cellCount_;
}

void CsvReader::onEnd(int, void* self)
{
    static_cast<CsvReader*>(self)->handOn({});
}

void CsvReader::handOn(std::string_view error)
{
    onRecord_({recordLine_, {cells_.data(), cellCount_}, error});
    for (std::size_t i = 0; i < cellCount_; ++i) {
        if (cells_[i].capacity() > kKeptCellCapacity)
            std::string().swap(cells_[i]);
    }
    if (cells_.size() > kKeptCellCount) {
        cells_.resize(kKeptCellCount);
        cells_.shrink_to_fit();
    }
    cellCount_ = 0;
    inRecord_ = false;
}

void CsvReader::restart()
{
    csv_free(&parser_);
    csv_init(&parser_, kOptions);
    // RFC 4180: blanks belong to the cell.
    csv_set_space_func(&parser_, [](unsigned char) { return 0; });
}
