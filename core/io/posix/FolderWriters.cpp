#include "core/io/FolderWriters.h"

#include "core/io/FileSystem.h"

#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>

bool OnlyUserWritesIn(const std::string& folder)
{
    std::string path = CanonicalPath(folder);
    if (path.empty())
        return false;
    const uid_t user = ::geteuid();
    for (bool itself = true;; itself = false) {
        struct stat info = {};
        if (::stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
            return false;
        const bool othersWrite = (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
        if (itself ? info.st_uid != user || othersWrite
                   : (info.st_uid != user && info.st_uid != 0) ||
                         (othersWrite && (info.st_mode & S_ISVTX) == 0))
            return false;
        if (path == "/")
            return true;
        path.resize(std::max<std::size_t>(path.rfind('/'), 1));
    }
}
