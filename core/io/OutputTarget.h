#pragma once

#include "core/io/OutputFile.h"

#include <optional>
#include <string>

// Within core/io: what stands under a name in a folder, and what of it the output policy
// refuses. Looking is the system's own (posix/, windows/); the policy is shared.

// What stands under a name in a folder. A link is looked at, not followed.
struct OutputTarget
{
    enum class Kind { Missing, Regular, Link, Folder, Other };
    Kind kind = Kind::Missing;
    FileId id;
    mode_t mode = 0;
};

OutputTarget LookAt(const OutputFolder& folder, const std::string& name);

// Whether the file under the name may be replaced: it has a write permission bit (root may
// replace any file, and the folder's permission alone would let anyone replace it) and the
// program may write it.
bool MayReplace(const OutputFolder& folder, const std::string& name, const OutputTarget& target);

// Why the policy refuses to replace what stands under the name; nothing when it may be replaced
// (or, with devices written directly, written where it is).
std::optional<Outcome> RefusalOf(const OutputTarget& target, const OutputFolder& folder,
                                 const std::string& name, const OutputPolicy& policy,
                                 DeviceRule devices);

// A name that a file in a folder can have.
bool IsValidName(const std::string& name);
