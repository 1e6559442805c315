#include "cli/CsvReader.h"

#include "core/Messages.h"

#include <array>
#include <cstring>

// Hand-written rather than a library's: one that copies every byte into its cell buffer and each
// cell into a string took a third of batch's time in user space (bench/batch_vs_floor).

namespace {

enum ByteClass : unsigned char { kPlain, kComma, kQuote, kCr, kLf };

constexpr std::array<unsigned char, 256> kClasses = [] {
    std::array<unsigned char, 256> classes{};
    classes[','] = kComma;
    classes['"'] = kQuote;
    classes['\r'] = kCr;
    classes['\n'] = kLf;
    return classes;
}();

ByteClass classOf(char byte)
{
    return ByteClass(kClasses[static_cast<unsigned char>(byte)]);
}

// A record larger than these gives its memory back once it has been handed on, so that one huge
// row does not hold the memory for the rest of the run.
constexpr std::size_t kKeptCellCount = 1024;
constexpr std::size_t kKeptBytes = std::size_t{1} << 20;

template <typename T>
void trim(T& buffer, std::size_t kept)
{
    if (buffer.capacity() > kept)
        T().swap(buffer);
}

} // namespace

CsvReader::CsvReader(std::function<void(const CsvRecord&)> onRecord)
    : onRecord_(std::move(onRecord))
{}

void CsvReader::feed(std::string_view text)
{
    if (!held_.empty()) {
        // The open record is read on in its copy until it ends; the rest of the chunk in place.
        const std::size_t from = held_.size();
        held_.append(text);
        const std::size_t stop = read(held_, from, true);
        if (stop == held_.size() && state_ != State::RecordNotBegun && state_ != State::SkipLine)
            return;
        held_.clear();
        trim(held_, kKeptBytes);
        text.remove_prefix(stop - from);
    }
    read(text, 0, false);
    if (state_ == State::RecordNotBegun || state_ == State::SkipLine)
        return;
    held_.assign(text.substr(recordBegin_));
    for (Cell& cell : cells_) {
        cell.begin -= recordBegin_;
        cell.end -= recordBegin_;
    }
    cellBegin_ -= recordBegin_;
    recordBegin_ = 0;
}

std::size_t CsvReader::read(std::string_view text, std::size_t pos, bool oneRecord)
{
    const char* const data = text.data();
    const std::size_t size = text.size();
    while (pos < size) {
        switch (state_) {
        case State::RecordNotBegun: {
            // Blank lines between records.
            const ByteClass byte = classOf(data[pos]);
            if (byte == kCr || byte == kLf) {
                if (byte == kCr || !afterCr_)
                    ++lineNumber_;
                afterCr_ = byte == kCr;
                ++pos;
                break;
            }
            recordBegin_ = pos;
            recordLine_ = lineNumber_;
            state_ = State::CellNotBegun;
            break;
        }
        case State::CellNotBegun:
            afterCr_ = false;
            doubledQuotes_ = false;
            if (data[pos] == '"') {
                cellBegin_ = ++pos;
                state_ = State::Quoted;
            } else {
                cellBegin_ = pos;
                state_ = State::Unquoted;
            }
            break;
        case State::Unquoted: {
            while (pos < size && classOf(data[pos]) == kPlain)
                ++pos;
            if (pos == size)
                break;
            const ByteClass byte = classOf(data[pos]);
            if (byte == kQuote) {
                fault(text, pos);
                if (oneRecord)
                    return pos;
                break;
            }
            endCell(pos);
            if (cellEnds(byte == kComma, text, pos) && oneRecord)
                return pos;
            break;
        }
        case State::Quoted: {
            const void* quote = std::memchr(data + pos, '"', size - pos);
            const std::size_t end =
                quote != nullptr ? std::size_t(static_cast<const char*>(quote) - data) : size;
            countLines(text.substr(pos, end - pos));
            pos = end;
            if (pos < size) {
                ++pos;
                afterCr_ = false;
                state_ = State::QuoteInQuoted;
            }
            break;
        }
        case State::QuoteInQuoted: {
            const ByteClass byte = classOf(data[pos]);
            if (byte == kQuote) {
                doubledQuotes_ = true;
                ++pos;
                state_ = State::Quoted;
                break;
            }
            if (byte == kPlain) {
                fault(text, pos);
                if (oneRecord)
                    return pos;
                break;
            }
            endCell(pos - 1);
            if (cellEnds(byte == kComma, text, pos) && oneRecord)
                return pos;
            break;
        }
        case State::SkipLine:
            while (pos < size && classOf(data[pos]) != kCr && classOf(data[pos]) != kLf)
                ++pos;
            if (pos < size)
                state_ = State::RecordNotBegun;
            break;
        }
    }
    return pos;
}

void CsvReader::finish()
{
    const std::string_view text = held_;
    switch (state_) {
    case State::RecordNotBegun:
    case State::SkipLine:
        break;
    case State::CellNotBegun:
        cellBegin_ = text.size();
        endCell(text.size());
        handOn(text, {});
        break;
    case State::Unquoted:
        endCell(text.size());
        handOn(text, {});
        break;
    case State::Quoted:
        handOn(text, messages::batch::kQuotedCellNeverClosed);
        break;
    case State::QuoteInQuoted:
        endCell(text.size() - 1);
        handOn(text, {});
        break;
    }
    held_.clear();
    state_ = State::RecordNotBegun;
}

void CsvReader::countLines(std::string_view bytes)
{
    if (bytes.empty())
        return;
    // The LF of a CR LF that the chunks cut in two was counted with its CR.
    std::size_t from = afterCr_ && bytes.front() == '\n' ? 1 : 0;
    for (std::size_t lf = bytes.find('\n', from); lf != std::string_view::npos;
         lf = bytes.find('\n', lf + 1))
        ++lineNumber_;
    for (std::size_t cr = bytes.find('\r', from); cr != std::string_view::npos;
         cr = bytes.find('\r', cr + 1)) {
        if (cr + 1 == bytes.size() || bytes[cr + 1] != '\n')
            ++lineNumber_;
    }
    afterCr_ = bytes.back() == '\r';
}

void CsvReader::endCell(std::size_t end)
{
    if (cellCount_++ < keptCells_)
        cells_.push_back({cellBegin_, end, doubledQuotes_});
}

bool CsvReader::cellEnds(bool comma, std::string_view text, std::size_t& pos)
{
    if (comma) {
        ++pos;
        state_ = State::CellNotBegun;
        return false;
    }
    // The line break is read as the first of the lines between records.
    handOn(text, {});
    return true;
}

void CsvReader::fault(std::string_view text, std::size_t& pos)
{
    // The rest of the faulty line is not read.
    handOn(text, messages::batch::kMisplacedQuote);
    ++pos;
    afterCr_ = false;
    state_ = State::SkipLine;
}

void CsvReader::handOn(std::string_view text, std::string_view error)
{
    std::size_t copied = 0;
    for (const Cell& cell : cells_) {
        if (cell.doubledQuotes)
            copied += cell.end - cell.begin;
    }
    // Room for every copy first, so that no view into it moves.
    unquoted_.clear();
    unquoted_.reserve(copied);
    views_.clear();
    for (const Cell& cell : cells_) {
        const std::string_view bytes = text.substr(cell.begin, cell.end - cell.begin);
        if (!cell.doubledQuotes) {
            views_.push_back(bytes);
            continue;
        }
        const std::size_t start = unquoted_.size();
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            unquoted_.push_back(bytes[i]);
            if (bytes[i] == '"')
                ++i; // the second of the pair
        }
        views_.emplace_back(unquoted_.data() + start, unquoted_.size() - start);
    }
    onRecord_({recordLine_, views_, cellCount_, error});
    cellCount_ = 0;
    cells_.clear();
    trim(cells_, kKeptCellCount);
    trim(views_, kKeptCellCount);
    trim(unquoted_, kKeptBytes);
    state_ = State::RecordNotBegun;
}
