#include "ufuncs/Ufuncs.h"

#include "platform/Ansi.h"
#include "platform/Application.h"
#include "platform/Clipboard.h"
#include "ufuncs/ClipboardText.h"
#include "ufuncs/Messages.h"
#include "ufuncs/TemplateExpander.h"
#include "ufuncs/UserFiles.h"

#include <QFile>

#include <cerrno>
#include <sys/file.h>
#include <vector>

using platform::Application;

namespace {

void showError(std::string_view text)
{
    Application().MessageBox(std::string(text), std::string(messages::kError));
}

QFile fileAt(std::string_view path)
{
    return QFile(platform::ansi::decodeText(path));
}

} // namespace

std::string AddExepath(std::string_view name)
{
    // A path of any length, whole: nothing to report.
    std::string path = Application().ExeName();
    const std::size_t separator = path.rfind('/');
    path.resize(separator == std::string::npos ? 0 : separator + 1);
    path += name;
    return path;
}

namespace {

struct Expansion
{
    std::string error;            // the message to show, empty on success
    std::size_t namesTooLong = 0; // field names that outgrew the field buffer
    std::string clipboard;
};

// Expands the template into out.htm while holding out.htm's lock, and shows nothing: another
// instance waiting for the lock must never wait on a box that the user has not closed yet.
Expansion expandIntoOutHtm(const ValueList& values, const std::string& templatePath)
{
    Expansion result;
    QFile templateFile = fileAt(TemplateFilePath(templatePath));
    const bool templateOpen =
        !templatePath.empty() && templateFile.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    // out.htm is emptied before the template is known to be readable, so a failed call never
    // leaves an earlier ad behind that could be mistaken for this one.
    const std::string outPath = WritableFilePath("out.htm");
    QFile out = fileAt(outPath);
    const bool outOpen = out.open(QIODevice::ReadWrite | QIODevice::Unbuffered);
    if (outOpen) {
        // Another instance of the program may be generating into the same out.htm. Emptied
        // under it, the file would end up with both ads interleaved; so it is emptied only
        // once the other is done, and the instance that generates last owns it.
        while (::flock(out.handle(), LOCK_EX) != 0 && errno == EINTR) {
        }
        // A device (out.htm linked to one) cannot be truncated; it is written all the same.
        out.resize(0);
    }

    if (!templateOpen) {
        result.error = messages::unableToFind(templatePath);
        return result;
    }
    if (!outOpen) {
        result.error = messages::kUnableToCreateOut;
        return result;
    }
    const auto status =
        ExpandTemplate(values, templateFile, out, [&result] { ++result.namesTooLong; });
    if (status == ExpandStatus::ReadFailed) {
        result.error = messages::unableToRead(templatePath);
        return result;
    }
    if (status == ExpandStatus::WriteFailed) {
        result.error = messages::kUnableToWriteOut;
        return result;
    }

    std::vector<char> readBack(kClipboardReadBack);
    const qint64 got =
        out.seek(0) ? out.read(readBack.data(), qint64(readBack.size())) : qint64(-1);
    if (got < 0)
        result.error = messages::unableToRead(outPath);
    else
        result.clipboard = ClipboardText({readBack.data(), std::size_t(got)});
    return result;
}

} // namespace

int Generate(const ValueList& values, const std::string& templatePath)
{
    const Expansion expansion = expandIntoOutHtm(values, templatePath);
    for (std::size_t i = 0; i < expansion.namesTooLong; ++i)
        Application().MessageBox(std::string(messages::kFieldNameTooLong),
                                 std::string(messages::kOops));
    if (!expansion.error.empty()) {
        showError(expansion.error);
        return 0;
    }
    if (!platform::Clipboard().SetTextBuf(expansion.clipboard)) {
        showError(messages::kClipboardNotSet);
        return 0;
    }
    return 1;
}
