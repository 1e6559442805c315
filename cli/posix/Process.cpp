#include "cli/Process.h"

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
    // A relative XDG_DATA_HOME is ignored, as the base directory rules say.
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg != nullptr && xdg[0] == '/')
        return std::string(xdg) + "/bidloom/texts";
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/')
        return std::string(home) + "/.local/share/bidloom/texts";
    return {};
}
