#pragma once

// Expanding a template for an ad: the whole of the template engine, in the parts a change
// reaches into: the output buffer (OutputBuffer.h), the language's tokens (TemplateTokenizer.h,
// over BraceScan.h), the expansion as it streams (TemplateScanner.h) and a template compiled once
// for many ads (CompiledTemplate.h).
#include "core/ByteStream.h"
#include "core/Messages.h"
#include "core/template/CompiledTemplate.h"
#include "core/template/OutputBuffer.h"
#include "core/template/SharedTexts.h"
#include "core/template/TemplateKeys.h"
#include "core/template/TemplateScanner.h"
#include "core/template/TemplateTokenizer.h"

#include <functional>
#include <optional>
#include <string_view>

// TextMissing: the ad is written whole, but a shared text it needed was not there.
enum class ExpandStatus { Ok, ReadFailed, WriteFailed, TextMissing };

// Streams the template from its source into the sink; memory stays bounded whatever the size. A
// placeholder still open at the end of the template is dropped. textProblem, when given, receives
// what TemplateScanner::textProblem() says of a TextMissing.
ExpandStatus ExpandTemplate(const ValueList& values, ByteSource& templateFile, ByteSink& out,
                            const std::function<void()>& onFieldNameTooLong,
                            SharedTexts* texts = nullptr,
                            std::optional<Message>* textProblem = nullptr);

// Expands the template into out and says what went wrong in the words the user sees: nothing
// when the ad is written. The caller has tried to open both, in its own order (Generate Ad opens
// the template, then out.htm; bidloom-cli its output, then the template); a null one could not
// be opened. outPath names out in the messages; none for out.htm, which the window names in its
// own words. A field name that outgrows kFieldNameLimit is told to onNotice when it is met; the
// work goes on. A shared text that the ad needs and texts lack is the message once the rest is
// written.
std::optional<Message> ExpandTemplateFile(const ValueList& values, ByteSource* templateFile,
                                          std::string_view templatePath, ByteSink* out,
                                          std::optional<std::string_view> outPath,
                                          const std::function<void(const Message&)>& onNotice,
                                          SharedTexts* texts = nullptr);
