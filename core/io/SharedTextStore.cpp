#include "core/io/SharedTextStore.h"

#include "core/ad/Windows1252.h"
#include "core/io/FileNameRules.h"
#include "core/io/FileSystem.h"
#include "core/io/OpenToRead.h"
#include "core/io/OutputFile.h"
#include "core/io/ReadBytes.h"
#include "core/io/SharedTextFolder.h"
#include "core/io/UserDataFolder.h"
#include "core/template/SharedTexts.h"

#include <utility>

namespace {

std::string inFolder(const std::string& folder, std::string_view name)
{
    std::string path = folder;
    if (!path.empty() && !path.ends_with('/'))
        path += '/';
    return path.append(name).append(kSharedTextExtension);
}

bool isUtf8(std::string_view bytes)
{
    std::string unused;
    return windows1252::encodeUtf8(bytes, unused);
}

} // namespace

SharedTextStore::SharedTextStore(std::string path, std::string shown)
    : path_(std::move(path)), shown_(std::move(shown))
{}

std::string SharedTextStore::fileOf(std::string_view name) const
{
    return inFolder(path_, name);
}

std::string SharedTextStore::shownFileOf(std::string_view name) const
{
    return inFolder(shown_, name);
}

std::vector<std::string> SharedTextStore::list(std::vector<Message>& notices) const
{
    SharedTextFolder folder(path_, shown_,
                            [&notices](const Message& notice) { notices.push_back(notice); });
    return folder.names();
}

SharedTextStore::Text SharedTextStore::read(std::string_view name) const
{
    const std::string shown = shownFileOf(name);
    if (NothingAt(fileOf(name)))
        return {std::nullopt, messages::unableToFind(shown)};
    const UniqueFd file = OpenToReadRegularOnly(fileOf(name), LinkRule::Refuse);
    if (!file.isOpen())
        return {std::nullopt, messages::unableToRead(shown)};
    std::optional<std::string> bytes = ReadUpTo(file.get(), kSharedTextSizeLimit + 1);
    if (!bytes)
        return {std::nullopt, messages::unableToRead(shown)};
    if (bytes->size() > kSharedTextSizeLimit)
        return {std::nullopt, messages::tooLargeForSharedText(shown)};
    if (std::string_view(*bytes).starts_with(kSharedTextBom))
        bytes->erase(0, kSharedTextBom.size());
    if (bytes->find('\0') != std::string::npos || !isUtf8(*bytes))
        return {std::nullopt, messages::sharedTextNotUtf8(shown)};
    return {std::move(bytes), std::nullopt};
}

std::optional<std::string> SharedTextStore::sameNameIgnoringCase(std::string_view name,
                                                                 std::string_view besides) const
{
    const std::string folded = AsciiLowerCase(name);
    std::optional<std::string> found;
    ForEachInFolder(path_, [&](const FolderEntry& entry) {
        if (found || !entry.name.ends_with(kSharedTextExtension))
            return;
        const std::string_view base =
            std::string_view(entry.name).substr(0, entry.name.size() - kSharedTextExtension.size());
        if (base != besides && AsciiLowerCase(base) == folded)
            found = std::string(base);
    });
    return found;
}

std::optional<Message> SharedTextStore::refusal(std::string_view name, std::string_view utf8) const
{
    if (!IsSharedTextName(name))
        return messages::noSharedTextName(name);
    if (utf8.size() > kSharedTextSizeLimit)
        return messages::sharedTextTooLarge(name, kSharedTextSizeLimit);
    if (utf8.find('\0') != std::string_view::npos)
        return messages::sharedTextHoldsNul(name);
    if (!isUtf8(utf8))
        return messages::sharedTextNotUtf8(shownFileOf(name));
    return std::nullopt;
}

std::optional<Message> SharedTextStore::add(std::string_view name, std::string_view utf8) const
{
    if (auto refused = refusal(name, utf8))
        return refused;
    if (const auto taken = sameNameIgnoringCase(name))
        return messages::sharedTextNameTaken(name, *taken);
    return save(name, utf8);
}

std::optional<Message> SharedTextStore::save(std::string_view name, std::string_view utf8) const
{
    if (auto refused = refusal(name, utf8))
        return refused;
    if (const auto other = sameNameIgnoringCase(name, name))
        return messages::sharedTextNameTaken(name, *other);
    // No folder known (no home): a text never lands in the current folder instead.
    if (path_.empty())
        return messages::unableToSave(shownFileOf(name));
    // The user's folder is made on the first text, readable by the user alone as the data folder
    // it lies in.
    MakePrivateFolders(path_);
    NamedOutput file(fileOf(name), {DeviceRule::Refuse, Durability::OnDisk});
    if (!file.refusal() && file.write(utf8) &&
        std::move(file).finish().result == OutputResult::Written)
        return std::nullopt;
    return messages::unableToSave(shownFileOf(name));
}

std::optional<Message> SharedTextStore::rename(std::string_view from, std::string_view to) const
{
    if (from == to)
        return std::nullopt;
    if (!IsSharedTextName(to))
        return messages::noSharedTextName(to);
    if (const auto taken = sameNameIgnoringCase(to, from))
        return messages::sharedTextNameTaken(to, *taken);
    if (path_.empty() || !RenameWithoutReplacing(fileOf(from), fileOf(to)))
        return messages::unableToRename(shownFileOf(from), shownFileOf(to));
    return std::nullopt;
}

std::optional<Message> SharedTextStore::remove(std::string_view name) const
{
    if (path_.empty() || !RemoveFile(fileOf(name)))
        return messages::unableToRemove(shownFileOf(name));
    return std::nullopt;
}
