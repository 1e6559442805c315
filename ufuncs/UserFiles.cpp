#include "ufuncs/UserFiles.h"

#include "platform/Ansi.h"
#include "platform/Application.h"
#include "ufuncs/Ufuncs.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::string_view kUserFolderName = "bidloom";

QString decoded(std::string_view path)
{
    return platform::ansi::decodeText(path);
}

QString programFolder()
{
    return QFileInfo(decoded(platform::Application().ExeName())).absolutePath();
}

// $XDG_DATA_HOME, or ~/.local/share; a relative XDG_DATA_HOME is ignored, as the base directory
// rules say, and no HOME means no folder: the files must not land in the current folder.
QString dataHome()
{
    const QString xdg = qEnvironmentVariable("XDG_DATA_HOME");
    if (QDir::isAbsolutePath(xdg))
        return QDir::cleanPath(xdg);
    const QString home = qEnvironmentVariable("HOME");
    if (QDir::isAbsolutePath(home))
        return QDir::cleanPath(home + QStringLiteral("/.local/share"));
    return {};
}

QString userFolder()
{
    const QString home = dataHome();
    return home.isEmpty() ? QString() : home + u'/' + decoded(kUserFolderName);
}

// Each missing folder on the way is made 0700, as the base directory rules ask of the data
// folder itself.
void makeFolders(const QString& path)
{
    QString sofar;
    for (const QString& part : path.split(u'/', Qt::SkipEmptyParts)) {
        sofar += u'/' + part;
        const QByteArray native = QFile::encodeName(sofar);
        if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
            return;
    }
}

// Whether no one but the user can put a file into the folder or take its place, as ssh asks of
// ~/.ssh: the folder is the user's and writable by no one else, and so is every folder above it,
// or that folder is root's, or sticky as /tmp is, where no one else may move what is the user's.
// Another user's link there would have Generate Ad write over whatever it names; another user's
// default ad, loaded at start, would name a template of the user's own to be copied out.
bool privateFolder(const QByteArray& folder)
{
    char* resolved = ::realpath(folder.constData(), nullptr);
    if (resolved == nullptr)
        return false;
    std::string path(resolved);
    std::free(resolved);
    const uid_t user = ::geteuid();
    for (bool itself = true;; itself = false) {
        struct stat info = {};
        if (::stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
            return false;
        const bool othersWrite = (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
        if (itself ? info.st_uid != user || othersWrite
                   : (info.st_uid != user && info.st_uid != 0) ||
                         (othersWrite && (info.st_mode & S_ISVTX) == 0))
            return false;
        if (path == "/")
            return true;
        path.resize(std::max<std::size_t>(path.rfind('/'), 1));
    }
}

} // namespace

bool ProgramFolderWritable()
{
    const QByteArray folder = QFile::encodeName(programFolder());
    // An unnamed file leaves nothing behind, not even when the program is killed right here.
    const int fd = ::open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        return true;
    }
    // File systems without unnamed files answer so; a named one is tried there.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
        return false;
    QTemporaryFile probe(programFolder() + QStringLiteral("/.bidloom-XXXXXX"));
    return probe.open();
}

std::string UserFilePath(std::string_view name)
{
    const QString folder = userFolder();
    if (folder.isEmpty() ||
        (QFileInfo::exists(folder) && !privateFolder(QFile::encodeName(folder))))
        return {};
    return platform::ansi::encode(QString(folder + u'/')) + std::string(name);
}

WritableFile WritableFileOf(std::string_view name)
{
    if (ProgramFolderWritable())
        return {AddExepath(name), 0, 0666};
    const QString folder = userFolder();
    if (!folder.isEmpty())
        makeFolders(folder);
    // A folder that cannot be made is still named, so that the file's own open fails as it
    // would beside the program; one that others may write to is not named at all.
    return {UserFilePath(name), O_NOFOLLOW, 0600};
}

std::string WritableFilePath(std::string_view name)
{
    return WritableFileOf(name).path;
}

std::string SaveAdFilePath(const std::string& chosen)
{
    const QFileInfo file(decoded(chosen));
    if (file.fileName() != decoded(kDefaultAdFileName))
        return chosen;
    const QFileInfo folder(file.absolutePath());
    const QFileInfo program(programFolder());
    const bool beside = folder.exists() ? folder.canonicalFilePath() == program.canonicalFilePath()
                                        : folder.absoluteFilePath() == program.absoluteFilePath();
    if (!beside || ProgramFolderWritable())
        return chosen;
    return WritableFilePath(kDefaultAdFileName);
}

std::string FileSystemPath(std::string_view path)
{
    return QFile::encodeName(decoded(path)).toStdString();
}
