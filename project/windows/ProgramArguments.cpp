#include "project/StartArguments.h"

#include <windows.h>
// shellapi.h needs windows.h's types first.
#include <shellapi.h>

QStringList ProgramArguments(int, char*[])
{
    // The arguments as typed, in UTF-16: main's argv has each character beyond the ANSI code
    // page as a "?", and a name that Explorer passes on a double click may hold any.
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    QStringList arguments;
    for (int i = 0; wide && i < count; ++i)
        arguments << QString::fromWCharArray(wide[i]);
    ::LocalFree(wide);
    return arguments;
}
