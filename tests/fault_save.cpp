// Save Ad's writer in a process of its own that dies at a chosen point between writing the new
// ad file and putting it in the place of the old one.
// usage: fault_save PATH name|replace < BYTES
//   name:    killed when the written file is about to get a name in the folder (linkat)
//   replace: killed when it is about to replace the old file (rename)
// Exits 3 if it did not die.
#include "core/io/AdFileIo.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <iostream>
#include <iterator>

namespace {

const char* killPoint = "";

void dieAt(const char* point)
{
    if (std::strcmp(point, killPoint) == 0)
        std::raise(SIGKILL);
}

template <typename Function>
Function* original(const char* name)
{
    return reinterpret_cast<Function*>(dlsym(RTLD_NEXT, name));
}

} // namespace

// Defined in the program itself, these come before the C library's. The C
// library declares them with reserved parameter names, which code of ours must not use.
// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
extern "C" int linkat(int fromDir, const char* from, int toDir, const char* to, int flags)
{
    dieAt("name");
    return original<int(int, const char*, int, const char*, int)>("linkat")(fromDir, from, toDir,
                                                                            to, flags);
}

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
extern "C" int renameat(int fromDir, const char* from, int toDir, const char* to)
{
    dieAt("replace");
    return original<int(int, const char*, int, const char*)>("renameat")(fromDir, from, toDir, to);
}

int main(int argc, char* argv[])
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: fault_save PATH name|replace < BYTES\n");
        return 2;
    }
    killPoint = argv[2];
    const std::string input{std::istreambuf_iterator<char>(std::cin), {}};
    WriteAdFileBytes(argv[1], input);
    return 3;
}
