// The floor for a batch of ads: creates and writes files of given names and sizes in a folder and
// does nothing else, three system calls a file. Reads "SIZE NAME" lines from the manifest. With
// --sync it waits at the end until the folder's file system has the files on disk, as batch does.
// usage: batch_floor MANIFEST DIR [--sync]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

int main(int argc, char* argv[])
{
    const bool sync = argc == 4 && std::strcmp(argv[3], "--sync") == 0;
    if (argc != 3 && !sync) {
        std::fprintf(stderr, "usage: batch_floor MANIFEST DIR [--sync]\n");
        return 2;
    }
    FILE* manifest = std::fopen(argv[1], "r");
    const int dir = open(argv[2], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (manifest == nullptr || dir < 0) {
        std::perror("batch_floor");
        return 1;
    }
    std::vector<std::pair<std::size_t, std::string>> files;
    std::size_t largest = 0;
    char line[4096];
    while (std::fgets(line, sizeof line, manifest) != nullptr) {
        char* name = nullptr;
        const std::size_t size = std::strtoul(line, &name, 10);
        files.emplace_back(size, std::string(name + 1, std::strcspn(name + 1, "\n")));
        largest = std::max(largest, size);
    }
    std::fclose(manifest);

    const std::string bytes(largest, 'x');
    for (const auto& [size, name] : files) {
        const int fd = openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd < 0 || write(fd, bytes.data(), size) != ssize_t(size) || close(fd) != 0) {
            std::perror(name.c_str());
            return 1;
        }
    }
    if (sync && syncfs(dir) != 0) {
        std::perror("syncfs");
        return 1;
    }
    return 0;
}
