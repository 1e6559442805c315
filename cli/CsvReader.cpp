#include "cli/CsvReader.h"

#include <csv.h>

namespace {

constexpr unsigned char kOptions = CSV_STRICT | CSV_STRICT_FINI;

class Reader
{
public:
    explicit Reader(const std::function<void(CsvRecord&&)>& onRecord) : onRecord_(onRecord)
    {
        restart();
    }
    ~Reader() { csv_free(&parser_); }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // One physical line with its line break.
    void feed(std::string_view line)
    {
        ++lineNumber_;
        if (!inRecord_ && line.find_first_not_of("\r\n") != std::string_view::npos) {
            inRecord_ = true;
            record_.line = lineNumber_;
        }
        if (csv_parse(&parser_, line.data(), line.size(), onCell, onEnd, this) != line.size())
            fail("a misplaced quotation mark: a quoted cell ends with one directly before a "
                 "comma or a line break, and one inside it is doubled");
    }

    void finish()
    {
        if (csv_fini(&parser_, onCell, onEnd, this) != 0)
            fail("a quoted cell is never closed");
    }

private:
    static void onCell(void* bytes, std::size_t size, void* self)
    {
        auto& reader = *static_cast<Reader*>(self);
        reader.record_.cells.emplace_back(static_cast<const char*>(bytes), size);
    }

    static void onEnd(int, void* self)
    {
        auto& reader = *static_cast<Reader*>(self);
        reader.onRecord_(std::move(reader.record_));
        reader.record_ = {};
        reader.inRecord_ = false;
    }

    // Hands on what was read of the faulty record and starts afresh with the next line.
    void fail(std::string error)
    {
        record_.error = std::move(error);
        onRecord_(std::move(record_));
        record_ = {};
        inRecord_ = false;
        csv_free(&parser_);
        restart();
    }

    void restart()
    {
        csv_init(&parser_, kOptions);
        // RFC 4180: blanks belong to the cell.
        csv_set_space_func(&parser_, [](unsigned char) { return 0; });
    }

    const std::function<void(CsvRecord&&)>& onRecord_;
    csv_parser parser_{};
    CsvRecord record_;
    std::size_t lineNumber_ = 0;
    bool inRecord_ = false;
};

} // namespace

void ReadCsv(std::string_view text, const std::function<void(CsvRecord&&)>& onRecord)
{
    Reader reader(onRecord);
    while (!text.empty()) {
        std::size_t end = text.find_first_of("\r\n");
        if (end == std::string_view::npos)
            end = text.size();
        else if (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n')
            end += 2;
        else
            end += 1;
        reader.feed(text.substr(0, end));
        text.remove_prefix(end);
    }
    reader.finish();
}
