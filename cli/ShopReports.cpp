#include "cli/ShopReports.h"

#include "cli/Console.h"

#include <cstdio>

namespace {

std::string jsonString(std::string_view text)
{
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", unsigned(c));
                out += escaped;
            } else {
                out += c;
            }
        }
    }
    return out + '"';
}

} // namespace

std::string CsvCell(std::string_view text)
{
    std::string cell = "\"";
    for (const char c : text) {
        if (c == '"')
            cell += '"';
        cell += c;
    }
    return cell + '"';
}

CheckReport::CheckReport(ByteSink& out, Format format) : out_(out), format_(format)
{
    ok_ =
        out_.write(format_ == Format::Json ? "[" : "ad,file,line,column,rule,severity,message\r\n");
}

void CheckReport::add(std::string_view ad, std::string_view file, const Finding& finding)
{
    const std::string severity = finding.warning ? "warning" : "error";
    const std::string message = console::shown(finding.message);
    std::string record;
    if (format_ == Format::Json) {
        record = std::string(count_ == 0 ? "\n" : ",\n") + "{\"ad\":" + jsonString(ad) +
                 ",\"file\":" + jsonString(file) + ",\"line\":" + std::to_string(finding.line) +
                 ",\"column\":" + std::to_string(finding.column) +
                 ",\"rule\":" + jsonString(finding.rule) + ",\"severity\":\"" + severity +
                 "\",\"message\":" + jsonString(message) + '}';
    } else {
        record = CsvCell(ad) + ',' + CsvCell(file) + ',' + std::to_string(finding.line) + ',' +
                 std::to_string(finding.column) + ',' + CsvCell(finding.rule) + ',' + severity +
                 ',' + CsvCell(message) + "\r\n";
    }
    ++count_;
    ok_ = ok_ && out_.write(record);
}

bool CheckReport::finish()
{
    if (format_ == Format::Json)
        ok_ = ok_ && out_.write("\n]\n");
    return ok_;
}

ReviseFile::ReviseFile(ByteSink& out) : out_(out)
{
    ok_ = out_.write(kReviseHeader);
}

void ReviseFile::add(std::string_view itemId, std::string_view description)
{
    ++count_;
    ok_ = ok_ && out_.write("Revise," + CsvCell(itemId) + ',' + CsvCell(description) + "\r\n");
}
