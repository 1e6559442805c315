#include "core/io/FolderWriters.h"

#include "core/io/FileSystem.h"

#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>

FolderWriters WhoMayWriteIn(const std::string& folder)
{
    std::string path = CanonicalPath(folder);
    if (path.empty())
        return FolderWriters::Others;
    const uid_t user = ::geteuid();
    FolderWriters writers = FolderWriters::UserAlone;
    for (bool itself = true;; itself = false) {
        struct stat info = {};
        if (::stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
            return FolderWriters::Others;
        const bool othersWrite = (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
        if ((info.st_uid != user && info.st_uid != 0) ||
            (othersWrite && (itself || (info.st_mode & S_ISVTX) == 0)))
            return FolderWriters::Others;
        if (itself && info.st_uid != user)
            writers = FolderWriters::UserOrSystem;
        if (path == "/")
            return writers;
        path.resize(std::max<std::size_t>(path.rfind('/'), 1));
    }
}
