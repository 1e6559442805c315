// The page "Texts"'s save of a shared text in a process of its own that dies at a chosen point:
// halfway through writing the text's bytes, when the written file is about to get a name in the
// folder, or when it is about to replace the old text.
// usage: fault_save_text FOLDER NAME write|name|replace < BYTES
// Exits 3 if it did not die.
#include "core/io/SharedTextStore.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <iostream>
#include <iterator>
#include <unistd.h>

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
extern "C" ssize_t write(int fd, const void* bytes, size_t size)
{
    const auto real = original<ssize_t(int, const void*, size_t)>("write");
    if (fd > 2 && std::strcmp(killPoint, "write") == 0) {
        real(fd, bytes, size / 2);
        dieAt("write");
    }
    return real(fd, bytes, size);
}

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
    if (argc != 4) {
        std::fprintf(stderr, "usage: fault_save_text FOLDER NAME write|name|replace < BYTES\n");
        return 2;
    }
    killPoint = argv[3];
    const std::string input{std::istreambuf_iterator<char>(std::cin), {}};
    SharedTextStore(argv[1], argv[1]).save(argv[2], input);
    return 3;
}
