#include "core/template/SharedTexts.h"

bool IsSharedTextName(std::string_view name)
{
    if (name.empty() || name.size() > kSharedTextNameLimit)
        return false;
    for (const char c : name) {
        const bool letterOrDigit =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!letterOrDigit && c != '-' && c != '_')
            return false;
    }
    return true;
}

SharedTextFound SharedTextMap::find(std::string_view name)
{
    if (const auto it = texts_.find(name); it != texts_.end())
        return {&it->second, std::nullopt, false};
    return {nullptr, messages::noSharedText(name), true};
}
