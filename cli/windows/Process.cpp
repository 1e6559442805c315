#include "cli/Process.h"

#include "core/io/UserDataFolder.h"
#include "core/io/windows/Wide.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>
#include <string>

commandline::Arguments StartProcess(int, char*[])
{
    // Text mode would turn every LF written into CR LF, and a CR LF read into LF: the ad's bytes
    // are the same on every system.
    for (FILE* stream : {stdin, stdout, stderr})
        ::_setmode(::_fileno(stream), _O_BINARY);
    // Messages are UTF-8, as on Linux; a console shows them so.
    ::SetConsoleOutputCP(CP_UTF8);
    // The arguments as typed, in UTF-16, not in the code page that main's argv is in.
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    commandline::Arguments arguments;
    for (int i = 0; i < count; ++i)
        arguments.push_back(Narrow(wide[i]));
    ::LocalFree(wide);
    return arguments;
}

bool CloseStandardOutput()
{
    const bool failedBefore = std::ferror(stdout) != 0;
    return std::fclose(stdout) != 0 || failedBefore;
}

std::string DefaultSharedTextsFolder()
{
    return UserSharedTextsFolder();
}
