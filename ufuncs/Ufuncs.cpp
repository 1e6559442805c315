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
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using platform::Application;

namespace {

QFile fileAt(std::string_view path)
{
    return QFile(platform::ansi::decodeText(path));
}

// Opens the template if it is a regular file. A named pipe nobody writes to would hold the window
// in open() for good, and a device such as /dev/zero would fill the disk through out.htm; so it
// is opened without waiting and looked at before it is read.
bool openRegularFile(QFile& file)
{
    const QByteArray name = QFile::encodeName(file.fileName());
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info = {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ::fcntl(fd, F_SETFL, 0) == 0 &&
        file.open(fd, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle))
        return true;
    ::close(fd);
    return false;
}

} // namespace

void ShowMessage(const Message& message)
{
    Application().MessageBox(message.text, std::string(message.caption));
}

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
    std::vector<Message> messages; // in the order they are shown
    bool written = false;
    std::string clipboard;
};

// Expands the template into out.htm while holding out.htm's lock, and shows nothing: another
// instance waiting for the lock must never wait on a box that the user has not closed yet.
Expansion expandIntoOutHtm(const ValueList& values, const std::string& templatePath)
{
    Expansion result;
    QFile templateFile = fileAt(TemplateFilePath(templatePath));
    // Unlike bidloom-cli's, the window's template is a regular file only.
    if (!templatePath.empty())
        openRegularFile(templateFile);
    // out.htm is emptied before the template is known to be readable, so a failed call never
    // leaves an earlier ad behind that could be mistaken for this one.
    const std::string outPath = WritableFilePath("out.htm");
    QFile out = fileAt(outPath);
    if (out.open(QIODevice::ReadWrite | QIODevice::Unbuffered)) {
        // Another instance of the program may be generating into the same out.htm. Emptied
        // under it, the file would end up with both ads interleaved; so it is emptied only
        // once the other is done, and the instance that generates last owns it.
        while (::flock(out.handle(), LOCK_EX) != 0 && errno == EINTR) {
        }
        // A device (out.htm linked to one) cannot be truncated; it is written all the same.
        out.resize(0);
    }

    const std::optional<Message> failure =
        ExpandTemplateFile(values, templateFile, templatePath, out, std::nullopt,
                           [&result](const Message& notice) { result.messages.push_back(notice); });
    if (failure) {
        result.messages.push_back(*failure);
        return result;
    }

    std::vector<char> readBack(kClipboardReadBack);
    const qint64 got =
        out.seek(0) ? out.read(readBack.data(), qint64(readBack.size())) : qint64(-1);
    if (got < 0) {
        result.messages.push_back({messages::unableToRead(outPath)});
        return result;
    }
    result.clipboard = ClipboardText({readBack.data(), std::size_t(got)});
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
        ShowMessage({std::string(messages::kClipboardNotSet)});
        return 0;
    }
    return 1;
}
