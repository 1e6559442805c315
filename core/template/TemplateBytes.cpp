#include "core/template/TemplateBytes.h"

std::optional<std::size_t> NonTemplateByte(std::string_view head)
{
    const std::size_t at = head.substr(0, kTemplateScan).find('\0');
    return at == std::string_view::npos ? std::nullopt : std::optional<std::size_t>(at);
}
