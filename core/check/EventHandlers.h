#pragma once

#include <string_view>

namespace check {

// Whether the name is one of kEventHandlers, in EventHandlers.cpp.
bool isKnownHandler(std::string_view name);

// Whether an attribute of this lower-case name is an event handler: a name that merely starts
// with "on" (one, online) is none.
inline bool isEventHandler(std::string_view name)
{
    return name.size() > 2 && name[0] == 'o' && name[1] == 'n' && isKnownHandler(name);
}

} // namespace check
