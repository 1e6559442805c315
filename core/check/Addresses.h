#pragma once

#include <string>
#include <string_view>

// An attribute's address as a browser reads it, and what it is: a script, https, relative.
namespace check {

// The address as a browser's URL parser reads the attribute's value, the references decoded;
// in buffer when it had to be changed.
std::string_view addressOf(std::string_view value, std::string& buffer);
// Its scheme as written, or empty for none.
std::string_view schemeOf(std::string_view address);
// Whether following it runs a script: javascript: or vbscript:.
bool runsScript(std::string_view address);
// Whether it is https://, in any case.
bool isHttps(std::string_view address);
// Whether it leans on the page it is in, where a description on the marketplace leads nowhere.
bool isRelative(std::string_view address);
// The message for an address of noun (a picture, a link) that is not over https, written as
// the ad has it.
std::string notHttps(std::string_view noun, std::string_view address, const std::string& written);

} // namespace check
