#pragma once

#include "core/Messages.h"
#include "core/template/SharedTexts.h"

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The most bytes of one shared text's file: what an ad file may hold, eight times the characters
// the largest marketplace takes for a whole description.
inline constexpr std::size_t kSharedTextSizeLimit = 4'000'000;
// Each text is the file NAME.htm, in UTF-8; a byte order mark at its start is taken off.
inline constexpr std::string_view kSharedTextExtension = ".htm";
inline constexpr std::string_view kSharedTextBom = "\xEF\xBB\xBF";

// The shared texts of a folder of the seller's: one file NAME.htm for each, HTML in UTF-8 (a
// byte order mark is skipped), which any editor opens and any version control diffs text by text.
// The folder is listed when an ad first names a text, and each text is read when an ad first
// names it; a run that names none never looks. What the folder holds that is no text (another
// file, a folder, a link, two names that differ only in case) is told to onNotice once, when it
// is listed, and left alone; hidden entries (".git", an editor's ".name.swp") are passed over in
// silence. A folder that is not there holds no texts.
class SharedTextFolder final : public SharedTexts
{
public:
    // path: the file system's bytes; shown: the folder as the messages name it.
    SharedTextFolder(std::string path, std::string shown,
                     std::function<void(const Message&)> onNotice);

    SharedTextFound find(std::string_view name) override;

    // Lists the folder now, if it has not been; false when it is there and cannot be read.
    bool list();
    // The names of the texts the folder holds, in order.
    std::vector<std::string> names();
    // The path of the text's file, as the folder spells it, when it has one of that name.
    std::optional<std::string> fileOf(std::string_view name);

private:
    struct Entry
    {
        std::string file;  // the entry's name in the folder
        std::string shown; // its path, as messages name it
        bool read = false;
        std::optional<std::string> text;
        std::optional<Message> problem;
    };
    void read(Entry& entry) const;

    std::string path_;
    std::string prefix_; // path_ and a separator
    std::string shown_;
    std::string shownPrefix_;
    std::function<void(const Message&)> onNotice_;
    bool listed_ = false;
    bool readable_ = true;
    std::map<std::string, Entry, std::less<>> entries_;
};
