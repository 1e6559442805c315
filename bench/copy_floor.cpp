// The floor for generate -o: reads a file and writes its bytes into a new file, 1 MiB at a time,
// and does nothing else. Any program that looks at every byte of a template and writes an ad of
// about its size does at least this much.
// usage: copy_floor IN OUT
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

int main(int argc, char* argv[])
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: copy_floor IN OUT\n");
        return 2;
    }
    const int in = open(argv[1], O_RDONLY | O_CLOEXEC);
    const int out = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (in < 0 || out < 0) {
        std::perror("copy_floor");
        return 1;
    }
    constexpr std::size_t kBuffer = std::size_t{1} << 20;
    // On a page boundary, as dd's: a buffer that began 16 bytes into a page (as new[] gives one
    // this large) made the copy 1.4 times as slow on tmpfs.
    const std::unique_ptr<char[], decltype(&std::free)> buffer(
        static_cast<char*>(std::aligned_alloc(4096, kBuffer)), &std::free);
    if (!buffer) {
        std::perror("copy_floor");
        return 1;
    }
    for (;;) {
        const ssize_t got = read(in, buffer.get(), kBuffer);
        if (got < 0) {
            std::perror(argv[1]);
            return 1;
        }
        if (got == 0)
            break;
        for (ssize_t done = 0; done < got;) {
            const ssize_t wrote = write(out, buffer.get() + done, std::size_t(got - done));
            if (wrote <= 0) {
                std::perror(argv[2]);
                return 1;
            }
            done += wrote;
        }
    }
    if (close(out) != 0) {
        std::perror(argv[2]);
        return 1;
    }
    return 0;
}
