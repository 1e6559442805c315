#include "cli/Process.h"

#include "core/io/UserDataFolder.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <stdio_ext.h>
#include <string>

commandline::Arguments StartProcess(int argc, char* argv[])
{
    // A write past the file size limit (ulimit -f) fails with EFBIG instead of ending the
    // program, so that it is reported as a full disk is, and batch goes on to its summary.
    std::signal(SIGXFSZ, SIG_IGN);
    return {argv, argv + argc};
}

bool CloseStandardOutput()
{
    const bool pending = __fpending(stdout) != 0;
    const bool failedBefore = std::ferror(stdout) != 0;
    const bool closeFailed = std::fclose(stdout) != 0;
    return failedBefore || (closeFailed && (pending || errno != EBADF));
}

std::string DefaultSharedTextsFolder()
{
    return UserSharedTextsFolder();
}
