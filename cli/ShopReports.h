#pragma once

#include "core/ByteStream.h"
#include "core/check/TemplateCheck.h"

#include <cstddef>
#include <string>
#include <string_view>

// The files a shop run writes beside the ads, each a stream into an output that the run places
// whole at its end. Their texts are UTF-8.

// A cell of RFC 4180: in double quotes, each one inside doubled.
std::string CsvCell(std::string_view text);

// The findings of batch --check: CSV, a header "ad,file,line,column,rule,severity,message" and
// one row per finding; or JSON, an array of objects of those names (line and column numbers).
class CheckReport
{
public:
    enum class Format { Csv, Json };
    CheckReport(ByteSink& out, Format format);

    // ad: the ad file; file: the ad it gave, where line and column count. Both as shown.
    void add(std::string_view ad, std::string_view file, const Finding& finding);
    // False when any write failed.
    bool finish();

private:
    ByteSink& out_;
    Format format_;
    std::size_t count_ = 0;
    bool ok_ = true;
};

// The marketplace's bulk revise file ("uploadable templates" of its seller hub): a header naming
// the action with the site, country, currency, version and character set, and the columns
// ItemID and Description; then one row per ad, Action Revise.
class ReviseFile
{
public:
    explicit ReviseFile(ByteSink& out);

    // description: the text as the clipboard takes it, UTF-8.
    void add(std::string_view itemId, std::string_view description);
    std::size_t count() const { return count_; }
    bool ok() const { return ok_; }

private:
    ByteSink& out_;
    std::size_t count_ = 0;
    bool ok_ = true;
};

// The header row of the revise file.
inline constexpr std::string_view kReviseHeader =
    "*Action(SiteID=US|Country=US|Currency=USD|Version=1193|CC=UTF-8),ItemID,Description\r\n";
