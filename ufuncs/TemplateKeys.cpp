#include "TemplateKeys.h"

std::optional<std::size_t> FindTemplateKey(std::string_view name)
{
    for (std::size_t i = 0; i < kTemplateKeys.size(); ++i) {
        if (kTemplateKeys[i].name == name)
            return i;
    }
    return std::nullopt;
}
