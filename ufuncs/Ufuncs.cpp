#include "ufuncs/Ufuncs.h"

#include "core/Messages.h"
#include "core/ad/ClipboardText.h"
#include "core/io/FileStreams.h"
#include "core/io/FileSystem.h"
#include "core/io/OpenToRead.h"
#include "core/io/OutputFile.h"
#include "core/io/OverlappedExpand.h"
#include "core/io/ReadBytes.h"
#include "core/io/SharedTextFolder.h"
#include "core/io/TemplateFile.h"
#include "core/io/UniqueFd.h"
#include "core/io/UserDataFolder.h"
#include "core/template/TemplateExpander.h"
#include "platform/Application.h"
#include "platform/Clipboard.h"
#include "platform/FileNames.h"
#include "ufuncs/UserFiles.h"

#include <optional>

using platform::Application;

platform::Answer ShowMessage(const Message& message, platform::Buttons buttons)
{
    return Application().MessageBox(message.text, std::string(message.caption), buttons);
}

std::string ProgramFolder()
{
    return SplitPath(Application().ExeName()).first;
}

std::string AddExepath(std::string_view name)
{
    // A path of any length, whole: nothing to report.
    std::string path = ProgramFolder();
    if (path.back() != '/')
        path += '/';
    path += name;
    return path;
}

namespace {

struct Expansion
{
    std::vector<Message> messages; // in the order they are shown
    bool written = false;
    std::string clipboard;
};

// The user's shared texts, as the page "Texts" keeps them. A text the template names that is not
// there is told in the window's words, which say where to add it; what else is wrong in the
// folder is told as an error, and what is merely no text is left to the page to tell.
class WindowSharedTexts final : public SharedTexts
{
public:
    explicit WindowSharedTexts(std::vector<Message>& told)
        : folder_(UserSharedTextsFolder()), shown_(platform::ShownPath(folder_)),
          texts_(folder_, shown_, [&told](const Message& notice) {
              if (notice.caption != messages::kWarning)
                  told.push_back(notice);
          })
    {}

    SharedTextFound find(std::string_view name) override
    {
        SharedTextFound found = texts_.find(name);
        if (found.absent)
            found.problem = messages::missingSharedTextInWindow(name, shown_);
        return found;
    }

private:
    std::string folder_;
    std::string shown_;
    SharedTextFolder texts_;
};

// Expands the template into out.htm while holding out.htm's lock, and shows nothing: another
// instance waiting for the lock must never wait on a box that the user has not closed yet.
Expansion expandIntoOutHtm(const ValueList& values, const std::string& templatePath)
{
    Expansion result;
    // Unlike bidloom-cli's, the window's template is a regular file only, and none that can be
    // no template: it is refused as a missing one is.
    UniqueFd templateFd = OpenToReadRegularOnly(ResolveTemplatePath(templatePath, AddExepath({})));
    if (templateFd.isOpen() && WhyNoTemplate(templateFd.get()) != NoTemplate::None)
        templateFd.reset();
    const WritableFile outHtm = WritableFileOf("out.htm");
    const std::string& outPath = outHtm.path;
    const UniqueFd outFd = RewriteInPlace(outPath, outHtm.links, outHtm.mode);

    FdSource templateFile(templateFd.get());
    FdSink out(outFd.get());
    WindowSharedTexts texts(result.messages);
    const std::optional<Message> failure = ExpandTemplateFileOverlapped(
        values, templateFd.isOpen() ? &templateFile : nullptr, templateFd.get(),
        platform::ShownPath(templatePath), outFd.isOpen() ? &out : nullptr, std::nullopt,
        [&result](const Message& notice) { result.messages.push_back(notice); }, &texts);
    if (failure) {
        result.messages.push_back(*failure);
        return result;
    }

    const std::optional<std::string> readBack = ReadAt(outFd.get(), 0, kClipboardReadBack);
    if (!readBack) {
        result.messages.push_back({messages::unableToRead(platform::ShownPath(outPath))});
        return result;
    }
    result.clipboard = ClipboardText(*readBack);
    result.written = true;
    return result;
}

} // namespace

int Generate(const ValueList& values, const std::string& templatePath)
{
    const Expansion expansion = expandIntoOutHtm(values, templatePath);
    for (const Message& message : expansion.messages)
        ShowMessage(message);
    if (!expansion.written)
        return 0;
    if (!platform::Clipboard().SetTextBuf(expansion.clipboard)) {
        ShowMessage(messages::kClipboardNotSet);
        return 0;
    }
    return 1;
}
