#include "core/io/UserDataFolder.h"

#include "core/io/FileSystem.h"
#include "core/io/windows/Wide.h"

#include <cstdlib>
#include <shlobj.h>

std::string UserDataFolder()
{
    PWSTR local = nullptr;
    std::string folder;
    if (SUCCEEDED(
            ::SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DONT_VERIFY, nullptr, &local)) &&
        local != nullptr && local[0] != L'\0')
        folder = Forward(Narrow(local)) + "/Bidloom";
    ::CoTaskMemFree(local);
    return folder;
}

std::string UserSharedTextsFolder()
{
    const wchar_t* appData = ::_wgetenv(L"APPDATA");
    if (appData == nullptr || appData[0] == L'\0')
        return {};
    return Forward(Narrow(appData)) + "/Bidloom/texts";
}

void MakePrivateFolders(const std::string& path)
{
    // Made with the access that the folder above passes down: %LOCALAPPDATA%'s is the user's.
    MakeFolders(path);
}
