#pragma once

#include "core/Messages.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The seller's shared texts as the window's page "Texts" keeps them, in the folder that
// SharedTextFolder reads for the ads: one file NAME.htm each, in UTF-8. Each change is whole or
// nothing and survives a kill: a text is written under no name (or a hidden one) and takes its
// name only once every byte is on disk; a rename is one step; a failure leaves every file as it
// was. Names that differ only in case are one name here, as they are on Windows and a FAT stick.
class SharedTextStore
{
public:
    // path: the folder, as the file system's bytes; shown: as messages name it.
    SharedTextStore(std::string path, std::string shown);

    const std::string& shown() const { return shown_; }

    // The texts by name, in order, as the ads find them; what else the folder holds, or two
    // names that differ only in case, told in notices.
    std::vector<std::string> list(std::vector<Message>& notices) const;

    // A text as its file holds it (UTF-8, without a byte order mark), or why it cannot be had:
    // missing, binary, too large, no regular file.
    struct Text
    {
        std::optional<std::string> utf8;
        std::optional<Message> problem;
    };
    Text read(std::string_view name) const;

    // A text under a name that the folder does not hold in any case: made whole.
    std::optional<Message> add(std::string_view name, std::string_view utf8) const;
    // The text of that name replaced whole, or made when there is none.
    std::optional<Message> save(std::string_view name, std::string_view utf8) const;
    std::optional<Message> rename(std::string_view from, std::string_view to) const;
    std::optional<Message> remove(std::string_view name) const;

private:
    std::string fileOf(std::string_view name) const;
    std::string shownFileOf(std::string_view name) const;
    // The name of a text, or of any entry NAME.htm, that is name in another case, or name
    // itself; nothing when none.
    std::optional<std::string> sameNameIgnoringCase(std::string_view name,
                                                    std::string_view besides = {}) const;
    std::optional<Message> refusal(std::string_view name, std::string_view utf8) const;

    std::string path_;
    std::string shown_;
};
