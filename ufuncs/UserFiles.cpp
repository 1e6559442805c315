#include "ufuncs/UserFiles.h"

#include "platform/Ansi.h"
#include "platform/Application.h"
#include "ufuncs/Ufuncs.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <cerrno>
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
    if (folder.isEmpty())
        return {};
    return platform::ansi::encode(QString(folder + u'/')) + std::string(name);
}

std::string WritableFilePath(std::string_view name)
{
    if (ProgramFolderWritable())
        return AddExepath(name);
    const QString folder = userFolder();
    if (!folder.isEmpty())
        makeFolders(folder);
    return UserFilePath(name);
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

std::string TemplateFilePath(const std::string& path)
{
    const QString given = decoded(path);
    if (given.isEmpty() || QDir::isAbsolutePath(given) || QFileInfo::exists(given))
        return path;
    std::string beside = AddExepath(path);
    return QFileInfo::exists(decoded(beside)) ? beside : path;
}

std::string FileSystemPath(std::string_view path)
{
    return QFile::encodeName(decoded(path)).toStdString();
}

std::string DialogStartFolder()
{
    if (ProgramFolderWritable())
        return {};
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return platform::ansi::encode(QFileInfo(documents).isDir() ? documents : QDir::homePath());
}
