#include "core/io/FolderProbe.h"

#include "core/io/windows/Wide.h"

#include <atomic>

bool CanCreateFileIn(const std::string& folder)
{
    static std::atomic<unsigned> tried{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = ".bidloom-" + std::to_string(::GetCurrentProcessId()) + '-' +
                                 std::to_string(tried++) + ".probe";
        // Removed by the system as its handle closes, which it closes itself for a program that
        // was killed.
        const HANDLE probe = ::CreateFileW(
            WideIn(folder, name).c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
            FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (probe != INVALID_HANDLE_VALUE) {
            ::CloseHandle(probe);
            return true;
        }
        if (::GetLastError() != ERROR_FILE_EXISTS)
            return false;
    }
    return false;
}
