#include "core/io/TemplateFile.h"

#include "core/io/FileSystem.h"
#include "core/template/ProgramTemplate.h"
#include "core/template/TemplateBytes.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fstream>
#include <linux/magic.h>
#include <memory>
#include <sstream>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// The file systems the kernel makes up as it is read: processes, devices, its own settings.
constexpr std::array<unsigned long, 16> kPseudoFileSystems = {
    PROC_SUPER_MAGIC,
    SYSFS_MAGIC,
    DEVPTS_SUPER_MAGIC,
    CGROUP_SUPER_MAGIC,
    CGROUP2_SUPER_MAGIC,
    DEBUGFS_MAGIC,
    TRACEFS_MAGIC,
    SECURITYFS_MAGIC,
    0x62656570 /* configfs */,
    BPF_FS_MAGIC,
    PSTOREFS_MAGIC,
    EFIVARFS_MAGIC,
    SELINUX_MAGIC,
    SMACK_MAGIC,
    BINFMTFS_MAGIC,
    0x65735543 /* fusectl */,
};

// devtmpfs tells statfs it is tmpfs; the mount table tells them apart.
bool onDevtmpfs(dev_t device)
{
    std::ifstream mounts("/proc/self/mountinfo");
    const std::string wanted = std::to_string(major(device)) + ':' + std::to_string(minor(device));
    for (std::string line; std::getline(mounts, line);) {
        std::istringstream fields(line);
        std::string id;
        std::string parent;
        std::string numbers;
        fields >> id >> parent >> numbers;
        const std::size_t dash = line.find(" - ");
        if (numbers == wanted && dash != std::string::npos &&
            line.compare(dash + 3, 9, "devtmpfs ") == 0)
            return true;
    }
    return false;
}

bool onPseudoFileSystem(int fd)
{
    struct statfs system = {};
    if (::fstatfs(fd, &system) != 0)
        return false;
    const auto type = static_cast<unsigned long>(system.f_type);
    if (std::find(kPseudoFileSystems.begin(), kPseudoFileSystems.end(), type) !=
        kPseudoFileSystems.end())
        return true;
    struct stat info = {};
    return (type == TMPFS_MAGIC || type == RAMFS_MAGIC) && ::fstat(fd, &info) == 0 &&
           onDevtmpfs(info.st_dev);
}

} // namespace

// Read a piece at a time into a buffer left uncleared: one of the whole scan, cleared and faulted
// in for every Generate Ad, cost more than the rest of it for a template of a few kilobytes.
std::optional<std::size_t> NonTemplateByteOf(int fd)
{
    constexpr std::size_t kPiece = std::size_t{64} << 10;
    const std::unique_ptr<char[]> piece(new char[kPiece]);
    for (std::size_t got = 0; got < kTemplateScan;) {
        const ssize_t read =
            ::pread(fd, piece.get(), std::min(kPiece, kTemplateScan - got), off_t(got));
        if (read < 0 && errno == EINTR)
            continue;
        if (read <= 0)
            break;
        if (const auto at = NonTemplateByte(std::string_view(piece.get(), std::size_t(read))))
            return got + *at;
        got += std::size_t(read);
    }
    return std::nullopt;
}

// "//host/share" is a path of this computer's file system here: a share is mounted to be read.
bool TemplateIsOffThisComputer(const std::string&)
{
    return false;
}

std::string ResolveTemplatePath(const std::string& path, const std::string& programFolder)
{
    if (path.empty() || KindOf(path) != PathKind::Missing || programFolder.empty())
        return path;
    const std::optional<std::string> part = ProgramFolderPart(path);
    if (!part)
        return path;
    std::string beside = programFolder;
    if (beside.back() != '/')
        beside += '/';
    beside += *part;
    return KindOf(beside) != PathKind::Missing ? beside : path;
}

std::string ExecutableFolder()
{
    std::string path(PATH_MAX, '\0');
    const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
    if (length <= 0 || std::size_t(length) >= path.size())
        return {};
    path.resize(std::size_t(length));
    path.resize(path.rfind('/'));
    return path.empty() ? std::string("/") : path;
}

NoTemplate WhyNoTemplate(int fd)
{
    if (onPseudoFileSystem(fd))
        return NoTemplate::PseudoFileSystem;
    if (NonTemplateByteOf(fd))
        return NoTemplate::HoldsNul;
    return NoTemplate::None;
}
