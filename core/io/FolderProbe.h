#pragma once

#include <string>

// Whether this process may create a file in the folder: tried, not judged from the permission
// bits, which root passes and a read-only mount does not honour. The file tried leaves nothing
// behind, not even when the program is killed while it stands.
bool CanCreateFileIn(const std::string& folder);
