#pragma once

#include "core/ad/ClipboardText.h"
#include "core/check/Findings.h"
#include "core/check/TemplateCheck.h"

#include <string_view>

// The rules of the template language: placeholders that vanish, conditions, the <html> frame.
namespace check {

// What the clipboard text leaves out should be these two tags.
constexpr std::string_view kHtmlOpen = "<html>";
constexpr std::string_view kHtmlClose = "</html>";
static_assert(kHtmlOpen.size() == kClipboardHead && kHtmlClose.size() == kClipboardTail);

// The template's own faults, read through the template engine's tokenizer, told to passed, if
// set, a part at a time.
void CheckTemplateLanguage(std::string_view templ, Findings& findings, const BytesPassed* passed);

} // namespace check
