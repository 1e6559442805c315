#include "core/io/SharedTextFolder.h"

#include "core/ad/Windows1252.h"
#include "core/io/FileNameRules.h"
#include "core/io/FileSystem.h"
#include "core/io/OpenToRead.h"
#include "core/io/ReadBytes.h"
#include "core/io/UniqueFd.h"

#include <fcntl.h>
#include <utility>

namespace {

std::string withSeparator(const std::string& folder)
{
    return folder.empty() || folder.ends_with('/') ? folder : folder + '/';
}

} // namespace

SharedTextFolder::SharedTextFolder(std::string path, std::string shown,
                                   std::function<void(const Message&)> onNotice)
    : path_(std::move(path)), prefix_(withSeparator(path_)), shown_(std::move(shown)),
      shownPrefix_(withSeparator(shown_)), onNotice_(std::move(onNotice))
{}

bool SharedTextFolder::list()
{
    if (listed_)
        return readable_;
    listed_ = true;
    if (NothingAt(path_))
        return true;
    std::vector<FolderEntry> listed;
    if (!ForEachInFolder(path_,
                         [&listed](FolderEntry& entry) { listed.push_back(std::move(entry)); })) {
        readable_ = false;
        onNotice_(messages::unableToRead(shown_));
        return false;
    }
    // By the name folded to lower case, so that two spellings of one name are seen.
    std::map<std::string, std::vector<const FolderEntry*>> byFolded;
    for (const FolderEntry& entry : listed) {
        if (entry.name.starts_with('.'))
            continue;
        const std::string shown = shownPrefix_ + entry.name;
        const std::string_view base =
            std::string_view(entry.name)
                .substr(0, entry.name.size() -
                               std::min(entry.name.size(), kSharedTextExtension.size()));
        if (!entry.name.ends_with(kSharedTextExtension) || !IsSharedTextName(base)) {
            onNotice_(messages::noSharedTextFile(shown));
            continue;
        }
        if (entry.link) {
            onNotice_(messages::isSymbolicLink(shown));
            continue;
        }
        if (entry.kind != PathKind::Regular) {
            onNotice_(messages::isNoRegularFile(shown));
            continue;
        }
        byFolded[AsciiLowerCase(base)].push_back(&entry);
    }
    for (const auto& [folded, same] : byFolded) {
        if (same.size() > 1) {
            onNotice_(messages::sharedTextsDifferInCase(shownPrefix_ + same[0]->name,
                                                        shownPrefix_ + same[1]->name));
            continue;
        }
        const std::string& file = same.front()->name;
        Entry entry;
        entry.file = file;
        entry.shown = shownPrefix_ + file;
        entries_.emplace(file.substr(0, file.size() - kSharedTextExtension.size()),
                         std::move(entry));
    }
    return true;
}

std::vector<std::string> SharedTextFolder::names()
{
    list();
    std::vector<std::string> names;
    names.reserve(entries_.size());
    for (const auto& [name, entry] : entries_)
        names.push_back(name);
    return names;
}

std::optional<std::string> SharedTextFolder::fileOf(std::string_view name)
{
    list();
    if (const auto it = entries_.find(name); it != entries_.end())
        return prefix_ + it->second.file;
    return std::nullopt;
}

SharedTextFound SharedTextFolder::find(std::string_view name)
{
    list();
    const auto it = entries_.find(name);
    if (it == entries_.end())
        return {nullptr,
                messages::unableToFind(shownPrefix_ + std::string(name) +
                                       std::string(kSharedTextExtension)),
                true};
    Entry& entry = it->second;
    if (!entry.read)
        read(entry);
    if (entry.text)
        return {&*entry.text, std::nullopt, false};
    return {nullptr, entry.problem, false};
}

void SharedTextFolder::read(Entry& entry) const
{
    entry.read = true;
    // A link put in the file's place since the folder was listed is refused as one found there.
    const UniqueFd file = OpenToReadRegularOnly(prefix_ + entry.file, LinkRule::Refuse);
    if (!file.isOpen()) {
        entry.problem = messages::unableToRead(entry.shown);
        return;
    }
    const std::optional<std::string> bytes = ReadUpTo(file.get(), kSharedTextSizeLimit + 1);
    if (!bytes) {
        entry.problem = messages::unableToRead(entry.shown);
        return;
    }
    if (bytes->size() > kSharedTextSizeLimit) {
        entry.problem = messages::tooLargeForSharedText(entry.shown);
        return;
    }
    std::string_view utf8 = *bytes;
    if (utf8.starts_with(kSharedTextBom))
        utf8.remove_prefix(kSharedTextBom.size());
    std::string text;
    if (utf8.find('\0') != std::string_view::npos || !windows1252::encodeUtf8(utf8, text)) {
        entry.problem = messages::sharedTextNotUtf8(entry.shown);
        return;
    }
    entry.text = std::move(text);
}
