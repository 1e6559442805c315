#include "ufuncs/UserFiles.h"

#include "core/io/FileSystem.h"
#include "core/io/FolderProbe.h"
#include "core/io/FolderWriters.h"
#include "core/io/OutputFile.h"
#include "core/io/UserDataFolder.h"
#include "platform/FileNames.h"
#include "ufuncs/Ufuncs.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <filesystem>

namespace {

// The path without "." and ".." parts, doubled separators or a final one, as UTF-8 with "/".
std::u8string cleaned(const std::string& path)
{
    std::u8string clean = std::filesystem::path(std::u8string(path.begin(), path.end()))
                              .lexically_normal()
                              .generic_u8string();
    if (clean.size() > 1 && clean.back() == u8'/')
        clean.pop_back();
    return clean;
}

// The same folder, where both exist; else the same path.
bool sameFolder(const std::string& one, const std::string& other)
{
    const std::optional<FileId> first = FileIdOf(one);
    const std::optional<FileId> second = FileIdOf(other);
    if (first && second)
        return *first == *second;
    return cleaned(one) == cleaned(other);
}

} // namespace

bool ProgramFolderWritable()
{
    // A folder that others may write to is not the user's to write in, whatever the user may do
    // there: the rule the data folder is held to.
    const std::string folder = ProgramFolder();
    return WhoMayWriteIn(folder) == FolderWriters::UserAlone && CanCreateFileIn(folder);
}

bool OthersMayWriteInProgramFolder()
{
    return WhoMayWriteIn(ProgramFolder()) == FolderWriters::Others;
}

std::string UserFilePath(std::string_view name)
{
    const std::string folder = UserDataFolder();
    if (folder.empty() ||
        (KindOf(folder) != PathKind::Missing && WhoMayWriteIn(folder) != FolderWriters::UserAlone))
        return {};
    return folder + '/' + std::string(name);
}

WritableFile WritableFileOf(std::string_view name)
{
    if (ProgramFolderWritable())
        return {AddExepath(name), LinkRule::Follow, 0666};
    const std::string folder = UserDataFolder();
    if (!folder.empty())
        MakePrivateFolders(folder);
    // A folder that cannot be made is still named, so that the file's own open fails as it
    // would beside the program; one that others may write to is not named at all.
    return {UserFilePath(name), LinkRule::Refuse, 0600};
}

std::string WritableFilePath(std::string_view name)
{
    return WritableFileOf(name).path;
}

std::string SaveAdFilePath(const std::string& chosen)
{
    const auto [folder, name] = SplitPath(chosen);
    if (name != kDefaultAdFileName || !sameFolder(folder, ProgramFolder()) ||
        ProgramFolderWritable())
        return chosen;
    return WritableFilePath(kDefaultAdFileName);
}

std::string DialogStartFolder()
{
    if (ProgramFolderWritable())
        return {};
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return platform::FileSystemName(QFileInfo(documents).isDir() ? documents : QDir::homePath());
}
