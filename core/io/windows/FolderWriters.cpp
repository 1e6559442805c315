#include "core/io/FolderWriters.h"

#include "core/io/FileSystem.h"
#include "core/io/windows/Wide.h"

#include <aclapi.h>
#include <memory>
#include <sddl.h>
#include <string_view>
#include <vector>

namespace {

// The account this process runs as.
std::vector<BYTE> processUser()
{
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token))
        return {};
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<BYTE> buffer(size);
    std::vector<BYTE> sid;
    if (size != 0 && ::GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
        const PSID user = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
        sid.resize(::GetLengthSid(user));
        if (!::CopySid(DWORD(sid.size()), sid.data(), user))
            sid.clear();
    }
    ::CloseHandle(token);
    return sid;
}

// The accounts that stand where root stands on POSIX: the system, the administrators, and the
// service that installs the system's own files.
bool isSystemAccount(PSID sid)
{
    if (::IsWellKnownSid(sid, WinLocalSystemSid) ||
        ::IsWellKnownSid(sid, WinBuiltinAdministratorsSid))
        return true;
    LPWSTR text = nullptr;
    if (!::ConvertSidToStringSidW(sid, &text))
        return false;
    const bool installer = std::wstring_view(text) ==
                           L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";
    ::LocalFree(text);
    return installer;
}

bool grantsAllowing(BYTE type)
{
    return type == ACCESS_ALLOWED_ACE_TYPE || type == ACCESS_ALLOWED_COMPOUND_ACE_TYPE ||
           type == ACCESS_ALLOWED_OBJECT_ACE_TYPE || type == ACCESS_ALLOWED_CALLBACK_ACE_TYPE ||
           type == ACCESS_ALLOWED_CALLBACK_OBJECT_ACE_TYPE;
}

// What lets another put a file into the folder, or take away what it holds.
constexpr ACCESS_MASK kWritesInto = FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | FILE_DELETE_CHILD |
                                    DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;
// What lets another move a folder's contents away (and so put another folder in one's place).
constexpr ACCESS_MASK kMovesOut =
    FILE_DELETE_CHILD | DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_ALL;

// Who may write in the folder, looked at alone: its owner, the user or the system, and whether
// it grants no one else any of the rights that matter (kWritesInto for the folder itself,
// kMovesOut for one above it). Denials are not read, so a folder may be taken for shared that is
// not, never the other way round.
FolderWriters writersOf(const std::wstring& folder, PSID user, bool itself)
{
    PSID owner = nullptr;
    PACL list = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetNamedSecurityInfoW(folder.c_str(), SE_FILE_OBJECT,
                                OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                                nullptr, &list, nullptr, &descriptor) != ERROR_SUCCESS)
        return FolderWriters::Others;
    const std::unique_ptr<void, decltype(&::LocalFree)> freed(descriptor, &::LocalFree);
    const bool usersOwn = owner != nullptr && ::EqualSid(owner, user);
    const bool systemsOwn = !usersOwn && owner != nullptr && isSystemAccount(owner);
    // No list at all lets everyone do everything.
    if ((!usersOwn && !systemsOwn) || list == nullptr)
        return FolderWriters::Others;
    const ACCESS_MASK rights = itself ? kWritesInto : kMovesOut;
    for (DWORD i = 0; i < list->AceCount; ++i) {
        void* entry = nullptr;
        if (!::GetAce(list, i, &entry))
            return FolderWriters::Others;
        const auto* header = static_cast<const ACE_HEADER*>(entry);
        if (!grantsAllowing(header->AceType) || (header->AceFlags & INHERIT_ONLY_ACE) != 0)
            continue;
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE)
            return FolderWriters::Others; // a kind of grant this does not read
        auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
        if ((allowed->Mask & rights) == 0)
            continue;
        const PSID grantee = &allowed->SidStart;
        if (::EqualSid(grantee, user) || isSystemAccount(grantee) ||
            (usersOwn && ::IsWellKnownSid(grantee, WinCreatorOwnerRightsSid)))
            continue;
        return FolderWriters::Others;
    }
    return usersOwn ? FolderWriters::UserAlone : FolderWriters::UserOrSystem;
}

} // namespace

FolderWriters WhoMayWriteIn(const std::string& folder)
{
    std::string path = CanonicalPath(folder);
    std::vector<BYTE> user = processUser();
    if (path.empty() || user.empty() || KindOf(path) != PathKind::Folder)
        return FolderWriters::Others;
    FolderWriters writers = FolderWriters::UserAlone;
    for (bool itself = true;; itself = false) {
        const FolderWriters here = writersOf(Wide(path), user.data(), itself);
        if (here == FolderWriters::Others)
            return FolderWriters::Others;
        if (itself)
            writers = here;
        const std::size_t slash = path.rfind('/');
        if (slash == std::string::npos || slash + 1 == path.size())
            return writers; // the root of the drive was the last
        // "C:/..." keeps its slash for the root.
        path.resize(slash == 2 && path[1] == ':' ? slash + 1 : slash);
    }
}
