#include "core/io/TemplateFile.h"

#include "core/io/FileNameRules.h"
#include "core/io/FileSystem.h"
#include "core/io/ReadBytes.h"
#include "core/io/windows/Wide.h"
#include "core/template/ProgramTemplate.h"
#include "core/template/TemplateBytes.h"

#include <cstdio>
#include <cstring>
#include <io.h>

namespace {

// "C:\...", "C:/...", "\\server\..." and "\..." are not taken from another folder.
bool isRooted(const std::string& path)
{
    return path.front() == '/' || path.front() == '\\' || (path.size() >= 2 && path[1] == ':');
}

} // namespace

bool TemplateIsOffThisComputer(const std::string& path)
{
    return IsOffThisComputer(path);
}

std::string ResolveTemplatePath(const std::string& path, const std::string& programFolder)
{
    if (TemplateIsOffThisComputer(path))
        return {};
    if (path.empty() || isRooted(path) || KindOf(path) != PathKind::Missing ||
        programFolder.empty())
        return path;
    const std::optional<std::string> part = ProgramFolderPart(path);
    if (!part)
        return path;
    std::string beside = programFolder;
    if (beside.back() != '/' && beside.back() != '\\')
        beside += '/';
    beside += *part;
    return KindOf(beside) != PathKind::Missing ? beside : path;
}

std::string ExecutableFolder()
{
    std::wstring program(MAX_PATH, L'\0');
    for (;;) {
        const DWORD size = ::GetModuleFileNameW(nullptr, program.data(), DWORD(program.size()));
        if (size == 0)
            return {};
        if (size < program.size()) {
            program.resize(size);
            break;
        }
        program.resize(program.size() * 2);
    }
    const std::size_t slash = program.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::string() : Forward(Narrow(program.substr(0, slash)));
}

std::optional<std::size_t> NonTemplateByteOf(int fd)
{
    // Read where it stands as pread reads on POSIX: the caller reads on from where it was.
    const long long at = ::_lseeki64(fd, 0, SEEK_CUR);
    if (at < 0)
        return std::nullopt;
    const std::optional<std::string> head = ReadAt(fd, 0, kTemplateScan);
    ::_lseeki64(fd, at, SEEK_SET);
    return head ? NonTemplateByte(*head) : std::nullopt;
}

// Windows has no file system that the kernel makes up as it is read.
NoTemplate WhyNoTemplate(int fd)
{
    return NonTemplateByteOf(fd) ? NoTemplate::HoldsNul : NoTemplate::None;
}
