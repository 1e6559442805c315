#include "cli/Process.h"

#include <cerrno>
#include <cstdio>
#include <stdio_ext.h>

commandline::Arguments StartProcess(int argc, char* argv[])
{
    return {argv, argv + argc};
}

bool CloseStandardOutput()
{
    const bool pending = __fpending(stdout) != 0;
    const bool failedBefore = std::ferror(stdout) != 0;
    const bool closeFailed = std::fclose(stdout) != 0;
    return failedBefore || (closeFailed && (pending || errno != EBADF));
}
