#pragma once

#include "core/Messages.h"

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

// The seller's shared texts: shipping, returns, payment terms, product safety and the like, each
// written once under a name and put into any ad by "{TEXT name}" ("{IF TEXT name}" leaves a part
// out when there is no such text, or it is empty). A text goes into the ad as it stands, as a
// field's value does: HTML of its own, never scanned for braces.

// A name is 1 to 64 ASCII letters, digits, "-" and "_": the same file name on every system and
// in every version control, so a seller's texts move between them unchanged.
inline constexpr std::size_t kSharedTextNameLimit = 64;
bool IsSharedTextName(std::string_view name);

// What looking a name up found: the text, as the ad takes it (Windows-1252 bytes), or why there
// is none.
struct SharedTextFound
{
    const std::string* text = nullptr;
    // Of no text: what the user is told when an ad needs it.
    std::optional<Message> problem;
    // Of no text: there is simply none of that name, which {IF TEXT name} takes in silence; not
    // set when there is one that cannot be used (binary, too large, ...), which is told always.
    bool absent = false;
};

// The texts, however they are kept. A lookup may read what it finds (a folder of files reads a
// text when an ad first names it), so it is not const; one thread looks up at a time.
class SharedTexts
{
public:
    virtual ~SharedTexts() = default;
    virtual SharedTextFound find(std::string_view name) = 0;
};

// Texts held in memory, by name.
class SharedTextMap final : public SharedTexts
{
public:
    // text: Windows-1252 bytes.
    void set(std::string name, std::string text) { texts_[std::move(name)] = std::move(text); }
    SharedTextFound find(std::string_view name) override;

private:
    std::map<std::string, std::string, std::less<>> texts_;
};
