// Writes the Windows clipboard's text to standard output as UTF-8, byte for byte as the clipboard
// holds it (no line break changed); exits with 1 when it holds no text. The real window's test
// under Wine reads with it what another program would paste.
#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <string>
#include <windows.h>

int main()
{
    ::_setmode(::_fileno(stdout), _O_BINARY);
    // Another program may hold the clipboard open for a moment.
    bool open = false;
    for (int i = 0; i < 50 && !(open = ::OpenClipboard(nullptr)); ++i)
        ::Sleep(100);
    if (!open)
        return 1;
    int status = 1;
    if (HANDLE data = ::GetClipboardData(CF_UNICODETEXT)) {
        if (const auto* text = static_cast<const wchar_t*>(::GlobalLock(data))) {
            const int size =
                ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
            std::string bytes(std::size_t(size > 0 ? size : 1), '\0');
            ::WideCharToMultiByte(CP_UTF8, 0, text, -1, bytes.data(), size, nullptr, nullptr);
            bytes.resize(bytes.size() - 1); // the NUL that ends it
            status = std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size() ? 0 : 1;
            ::GlobalUnlock(data);
        }
    }
    ::CloseClipboard();
    return status;
}
