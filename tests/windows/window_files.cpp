// The Windows side of the file primitives that the window reaches through core/io, run under
// Wine by tests/windows/run in an empty folder of its own: a probe that leaves nothing behind,
// a folder's names beyond the ANSI code page, out.htm rewritten in place under a lock that
// readers pass and a second writer waits for, and the per-user folder.
#include "core/io/FileStreams.h"
#include "core/io/FileSystem.h"
#include "core/io/FolderNames.h"
#include "core/io/FolderProbe.h"
#include "core/io/FolderWriters.h"
#include "core/io/MemoryFile.h"
#include "core/io/OpenToRead.h"
#include "core/io/OutputFile.h"
#include "core/io/ReadBytes.h"
#include "core/io/UniqueFd.h"
#include "core/io/UserDataFolder.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

int passed = 0;
int failed = 0;

void check(bool ok, const char* what)
{
    (ok ? passed : failed) += 1;
    if (!ok)
        std::printf("FAIL: %s\n", what);
}

std::optional<std::string> bytesOf(const std::string& path)
{
    const UniqueFd fd = OpenToReadAnyKind(path);
    return fd.isOpen() ? ReadToEnd(fd.get()) : std::nullopt;
}

} // namespace

int main()
{
    const std::string here = CurrentFolder();
    check(!here.empty() && NamesInFolder(here).empty(), "started in an empty folder");

    check(CanCreateFileIn(here), "a file can be made here");
    check(NamesInFolder(here).empty(), "the probe left nothing behind");
    check(!CanCreateFileIn(here + "/missing"), "no file in a missing folder");

    const std::string folder = here + "/J\xC3\xBCrgen";
    const std::string outHtm = folder + "/L\xC3\xA4mpe.htm";
    check(MakeFolders(folder), "a folder with a name beyond the code page");
    {
        const UniqueFd fd = RewriteInPlace(outHtm, LinkRule::Refuse, 0600);
        check(fd.isOpen() && WriteAll(fd.get(), "<html>the earlier ad</html>"), "out.htm made");
    }
    check(NamesInFolder(folder) == std::vector<std::string>{"L\xC3\xA4mpe.htm"},
          "the folder's names as UTF-8");

    UniqueFd first = RewriteInPlace(outHtm, LinkRule::Refuse, 0600);
    check(first.isOpen() && ReadAt(first.get(), 0, 100) == std::string(), "out.htm emptied");
    check(WriteAll(first.get(), "<html>Lamp</html>"), "the ad written");
    check(bytesOf(outHtm) == "<html>Lamp</html>", "a browser reads out.htm while it is locked");

    std::atomic<bool> secondOpen{false};
    std::thread second([&] {
        const UniqueFd fd = RewriteInPlace(outHtm, LinkRule::Refuse, 0600);
        secondOpen = fd.isOpen();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    check(!secondOpen, "a second rewrite waits while the first generates");
    first.reset();
    second.join();
    check(secondOpen && bytesOf(outHtm) == std::string(), "and empties it once the first is done");

    check(!RewriteInPlace(folder, LinkRule::Follow, 0666).isOpen(), "a folder is no out.htm");

    const std::string user = UserDataFolder();
    check(user.size() > 8 && user.ends_with("/Bidloom"), "the per-user folder is ...\\Bidloom");
    MakePrivateFolders(user);
    check(KindOf(user) == PathKind::Folder && WhoMayWriteIn(user) == FolderWriters::UserAlone,
          "the per-user folder is the user's alone");
    check(WhoMayWriteIn(here + "/missing") == FolderWriters::Others,
          "a missing folder is no one's");

    check(!MemoryFile::Holding("text"), "no memory opened by a path on Windows");

    std::printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
