#pragma once

#include "core/ByteStream.h"
#include "core/Messages.h"
#include "core/template/SharedTexts.h"
#include "core/template/TemplateKeys.h"

#include <functional>
#include <optional>
#include <string_view>

// ExpandTemplateFile with a large template file read ahead of the engine (ReadAhead) and out
// written behind it (WriteBehind): the same bytes in out, the same notices and the same message,
// told in the same order against what reaches out. templateFd is the file templateFile reads.
std::optional<Message> ExpandTemplateFileOverlapped(
    const ValueList& values, ByteSource* templateFile, int templateFd,
    std::string_view templatePath, ByteSink* out, std::optional<std::string_view> outPath,
    const std::function<void(const Message&)>& onNotice, SharedTexts* texts = nullptr);
