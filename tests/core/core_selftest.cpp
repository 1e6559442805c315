// The core on its own, built without Qt anywhere on the include path: the code page, the ad
// file's bytes, the template engine, the clipboard text, the checker and the file system's side.
// The Qt Test suite covers each in depth; this shows that none of it needs Qt to build or run
// (doctest needs none either).
#include "core/ad/AdFile.h"
#include "core/ad/ClipboardText.h"
#include "core/ad/Windows1252.h"
#include "core/check/TemplateCheck.h"
#include "core/io/AdFileIo.h"
#include "core/io/FileNameRules.h"
#include "core/io/FileStreams.h"
#include "core/io/OpenToRead.h"
#include "core/io/ReadBytes.h"
#include "core/io/SharedTextFolder.h"
#include "core/io/UniqueFd.h"
#include "core/template/TemplateExpander.h"
#include "core/template/ValueList.h"

#define DOCTEST_CONFIG_IMPLEMENT_WITH_MAIN
#include <algorithm>
#include <doctest/doctest.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

std::string expanded(const AdFields& fields, std::string_view templ)
{
    StringSource in(templ);
    StringSink out;
    const ExpandStatus status = ExpandTemplate(MakeValueList(fields), in, out, [] {});
    return status == ExpandStatus::Ok ? out.bytes() : "(failed)";
}

} // namespace

TEST_CASE("the code page")
{
    bool everyByte = true;
    for (int b = 0; b < 256; ++b) {
        const std::string byte(1, char(b));
        std::string back;
        everyByte = everyByte &&
                    windows1252::encodeUtf8(windows1252::decodeToUtf8(byte, false), back) &&
                    back == byte;
    }
    CHECK_MESSAGE(everyByte, "every byte decodes to UTF-8 and encodes back to itself");
    std::string omega;
    CHECK_MESSAGE(
        (windows1252::encodeUtf8("\xCE\xA9 \xE2\x82\xAC", omega) && omega == "&#937; \x80"),
        "a character the code page lacks becomes its reference, the euro its byte");
    CHECK_MESSAGE((windows1252::decodeToUtf8("&#937;", true) == "\xCE\xA9" &&
                   windows1252::decodeToUtf8("&#937;", false) == "&#937;"),
                  "a reference reads back as its character only when asked");
    std::string bad;
    CHECK_MESSAGE(!windows1252::encodeUtf8("\xC0\x80", bad), "an overlong sequence is no UTF-8");
}

TEST_CASE("the ad file")
{
    AdFields fields;
    fields[TextField::EdItemTitle] = "Brass lamp \xE9";
    fields[TextField::EdDescription] = "one\r\ntwo";
    fields[TextField::edTemplate] = "templates/classic.tem";
    AdFields loaded;
    CHECK_MESSAGE(
        (ApplyAdFile(EncodeAdFile(fields), loaded) == AdFileLoad::Loaded && loaded == fields),
        "an ad file reads back as the fields it was written from");
    AdFields cleared = fields;
    ClearForNewAd(cleared);
    CHECK_MESSAGE((cleared[TextField::EdItemTitle].empty() &&
                   cleared[TextField::edTemplate] == fields[TextField::edTemplate]),
                  "New Ad empties the texts and keeps the template");
}

TEST_CASE("the template engine, the clipboard text and the checker")
{
    AdFields fields;
    fields[TextField::EdItemTitle] = "T";
    fields[TextField::EdDescription] = "a\r\nb";
    CHECK_MESSAGE(
        expanded(fields, "<html>{ITEM.TITLE.TEXT}{IF ITEM.SUBTITLE.TEXT}sub{ENDIF}{NOPE}"
                         "|{ITEM.DESCRIPTION.TEXT}</html>") == "<html>T|a<br>\nb</html>",
        "values, an empty condition, an unknown name, and the description's CR made <br>");
    CHECK_MESSAGE(ClipboardText("<html>ad</html>") == "ad",
                  "the clipboard gets the ad less its frame");
    SharedTextMap texts;
    texts.set("ship", "<b>free</b>");
    StringSource in("{IF TEXT ship}[{TEXT ship}]{ENDIF}{IF TEXT none}x{ENDIF}.");
    StringSink out;
    CHECK_MESSAGE((ExpandTemplate(
                       MakeValueList(fields), in, out, [] {}, &texts) == ExpandStatus::Ok &&
                   out.bytes() == "[<b>free</b>]."),
                  "a shared text, a condition on it, and one on a text there is not");
    const auto findings = CheckAd("<html><script>x()</script></html>");
    CHECK_MESSAGE(std::any_of(findings.begin(), findings.end(),
                              [](const Finding& f) { return f.rule == "no-script"; }),
                  "the checker finds a script");
}

// A folder of shared texts: UTF-8 text in the ad's Windows-1252, and what is no text told.
void sharedTextFolder(const std::string& parent)
{
    const std::string folder = parent + "/texts";
    ::mkdir(folder.c_str(), 0700);
    const auto put = [&](const char* name, std::string_view bytes) {
        return WriteAdFileBytes(folder + '/' + name, bytes);
    };
    CHECK_MESSAGE(
        (put("ship.htm", "\xEF\xBB\xBF\xCE\xA9 \xE2\x82\xAC caf\xC3\xA9") &&
         put("bin.htm", std::string("a\0b", 3)) && put("latin.htm", "caf\xE9") &&
         put("Case.htm", "1") && put("case.htm", "2") && put("notes.txt", "x") &&
         put(".ship.htm.swp", "x") &&
         WriteAdFileBytes(folder + "/big.htm", std::string(kSharedTextSizeLimit + 1, 'x'))),
        "a folder of texts");
    CHECK_MESSAGE(::symlink((folder + "/ship.htm").c_str(), (folder + "/link.htm").c_str()) == 0,
                  "a link in the folder");
    std::vector<std::string> notices;
    SharedTextFolder texts(folder, "texts", [&](const Message& m) { notices.push_back(m.text); });
    const SharedTextFound ship = texts.find("ship");
    CHECK_MESSAGE((ship.text != nullptr && *ship.text == "&#937; \x80 caf\xE9"),
                  "a text's UTF-8 becomes the ad's Windows-1252, a character it lacks a reference");
    const auto problem = [&](const char* name) {
        const SharedTextFound found = texts.find(name);
        return found.text == nullptr && found.problem ? found.problem->text : std::string();
    };
    CHECK_MESSAGE((problem("bin") ==
                       "\"texts/bin.htm\" holds NUL or bytes that are no UTF-8: it is no "
                       "shared text" &&
                   !problem("latin").empty()),
                  "a text with a NUL, or of no UTF-8, is refused by name");
    CHECK_MESSAGE((problem("big") == "\"texts/big.htm\" is too large for a shared text"),
                  "a text over the limit is refused by name");
    CHECK_MESSAGE(
        (problem("none") == "Unable to find \"texts/none.htm\"" && texts.find("none").absent),
        "a text that is not there is absent");
    CHECK_MESSAGE(
        (!problem("link").empty() && !problem("case").empty() && !problem("Case").empty()),
        "a link, and names that differ only in case, are no texts");
    const auto told = [&](std::string_view part) {
        return std::any_of(notices.begin(), notices.end(),
                           [&](const std::string& n) { return n.find(part) != n.npos; });
    };
    CHECK_MESSAGE((notices.size() == 3 && told("texts/notes.txt") && told("differ only in case") &&
                   told("texts/link.htm\" is a symbolic link")),
                  "what the folder holds that is no text is told once, hidden files not at all");
    SharedTextFolder none(parent + "/no-such-folder", "x", [&](const Message&) {
        CHECK_MESSAGE((false), "a folder that is not there is no fault");
    });
    CHECK_MESSAGE((none.find("ship").absent), "a folder that is not there holds no texts");
}

TEST_CASE("the file system's side")
{
    char folder[] = "/tmp/bidloom-core-XXXXXX";
    REQUIRE_MESSAGE(::mkdtemp(folder) != nullptr, "a temporary folder");
    const std::string path = std::string(folder) + "/ad.bdl";
    const std::string link = std::string(folder) + "/link.bdl";
    CHECK_MESSAGE((WriteAdFileBytes(path, "G\xE9") && ReadAdFileBytes(path).bytes == "G\xE9"),
                  "an ad file saved reads back byte for byte");
    CHECK_MESSAGE((::symlink(path.c_str(), link.c_str()) == 0 && !WriteAdFileBytes(link, "G")),
                  "a symbolic link is never written through");
    CHECK_MESSAGE(ReadAdFileBytes(path).bytes == "G\xE9", "the file behind the link is untouched");
    ::unlink(link.c_str());

    // A head is read into room as large as the file, not as the limit; what is longer than it
    // says (a pipe says nothing) gets more room as it comes.
    std::string ten(10000, 'x');
    for (std::size_t i = 0; i < ten.size(); ++i)
        ten[i] = char('a' + i % 26);
    CHECK_MESSAGE(WriteAdFileBytes(path, ten), "a file of 10000 bytes");
    const auto readFile = [&](std::size_t limit) {
        const UniqueFd fd = OpenToReadNoFolder(path);
        return ReadUpTo(fd.get(), limit).value_or("(failed)");
    };
    CHECK_MESSAGE(readFile(std::size_t{1} << 20) == ten,
                  "a file shorter than the limit is read whole");
    CHECK_MESSAGE(readFile(4000) == ten.substr(0, 4000), "a file longer than the limit, up to it");
    CHECK_MESSAGE(readFile(10000) == ten, "a file as long as the limit is read whole");
    {
        const UniqueFd fd = OpenToReadNoFolder(path);
        CHECK_MESSAGE(ReadAt(fd.get(), 9993, 7) == ten.substr(9993),
                      "the last bytes at their offset");
    }
    sharedTextFolder(folder);

    int ends[2];
    if (::pipe(ends) == 0) {
        const std::string many(100000, 'p');
        std::thread writer([&] {
            WriteAll(ends[1], many);
            ::close(ends[1]);
        });
        CHECK_MESSAGE(ReadUpTo(ends[0], std::size_t{1} << 20) == many,
                      "a pipe's bytes are read to its end, past the first room");
        char rest[4096]; // what a short read left, so that the writer ends
        while (::read(ends[0], rest, sizeof rest) > 0) {
        }
        writer.join();
        ::close(ends[0]);
    } else {
        FAIL("a pipe");
    }
    ::unlink(path.c_str());
    ::rmdir(folder);
}

// The rules for names and paths from outside, which hold on every system.
TEST_CASE("the rules for names and paths from outside")
{
    const std::pair<const char*, FileNameFault> names[] = {
        {"ad.htm", FileNameFault::None},
        {"con.txt.htm", FileNameFault::DeviceName},
        {"CONSOLE.htm", FileNameFault::None},
        {"lpt1", FileNameFault::DeviceName},
        {"Lpt0.htm", FileNameFault::None},
        {"nul   .htm", FileNameFault::DeviceName},
        {"a\\b.htm", FileNameFault::OutsideTheFolder},
        {"D:b.htm", FileNameFault::OutsideTheFolder},
        {"", FileNameFault::OutsideTheFolder},
        {"...", FileNameFault::None},
    };
    // By pair, not by structured binding: doctest's message is a lambda, which clang 14 does not
    // let capture one.
    for (const auto& name : names)
        CHECK_MESSAGE(FaultOfFileName(name.first) == name.second, name.first);
    const std::pair<const char*, bool> paths[] = {
        {"\\\\host\\share\\t.tem", true},
        {"/\\host/share/t.tem", true},
        {"\\\\?\\UNC\\host\\share\\t.tem", true},
        {"\\\\?\\GLOBALROOT\\Device\\x", true},
        {"\\\\.\\C:\\t.tem", true},
        {"\\??\\C:\\t.tem", true},
        {"\\\\?\\C:\\templates\\t.tem", false},
        {"C:\\templates\\t.tem", false},
        {"\\templates\\t.tem", false},
        {"templates/t.tem", false},
        {"\\", false},
    };
    for (const auto& path : paths)
        CHECK_MESSAGE(IsOffThisComputer(path.first) == path.second, path.first);
}
