#pragma once

#include "core/Messages.h"
#include "core/ad/AdFile.h"

#include <optional>
#include <string>
#include <string_view>

// Ad files on the file system. Paths are the file system's bytes.

struct AdFileBytes
{
    enum class Status { Read, CannotOpen, TooLarge };
    Status status = Status::CannotOpen;
    std::string bytes;
};

// The whole file; nothing when it cannot be opened or read, or holds more than the limit (a
// device or a pipe is read no further than that).
AdFileBytes ReadAdFileBytes(const std::string& path);

// Replaces the file with these bytes once every one of them is written and on disk, or leaves it
// exactly as it was and returns false. An existing file without any write permission bit, one
// that is not a regular file, and a symbolic link are never replaced.
bool WriteAdFileBytes(const std::string& path, std::string_view bytes);

// Which files ReadAdFile reads. The window waits for the whole file, so it takes regular files
// only: a named pipe would hang it in open(), a device such as /dev/zero would never end; and
// the user's own default ad it reads only as itself, never through a link. A script may hand
// bidloom-cli a pipe.
enum class AdFileKinds { RegularOnly, RegularNotLink, Any };

struct AdFileRead
{
    AdFileLoad status = AdFileLoad::Loaded;
    std::optional<Message> message; // what the user is told; none when loaded
};

// Load Ad: applies the file to the fields and says what the user is to be told. name is the
// path as the messages show it.
AdFileRead ReadAdFile(const std::string& path, std::string_view name, AdFields& fields,
                      AdFileKinds kinds);

// Save Ad: nothing when the file holds the ad, else what the user is told.
std::optional<Message> SaveAdFile(const std::string& path, std::string_view name,
                                  const AdFields& fields);
