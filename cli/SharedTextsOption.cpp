#include "cli/SharedTextsOption.h"

#include "cli/Console.h"
#include "cli/Process.h"
#include "core/io/FileSystem.h"

std::unique_ptr<SharedTextFolder> SharedTextsOf(const commandline::Parser& parser)
{
    const bool named = parser.isSet(kTextsOption);
    const std::string path = named ? parser.value(kTextsOption) : DefaultSharedTextsFolder();
    const std::string shown = console::pathBytes(path);
    // The user's own folder may not be there yet; one named on the command line must be.
    if (named && KindOf(path) != PathKind::Folder) {
        console::error(messages::unableToFind(shown));
        return nullptr;
    }
    return std::make_unique<SharedTextFolder>(
        path, shown, [](const Message& notice) { console::error(notice.text); });
}
