#include "core/io/OverlappedExpand.h"

#include "core/io/ReadAhead.h"
#include "core/io/WriteBehind.h"
#include "core/template/TemplateExpander.h"

std::optional<Message> ExpandTemplateFileOverlapped(
    const ValueList& values, ByteSource* templateFile, int templateFd,
    std::string_view templatePath, ByteSink* out, std::optional<std::string_view> outPath,
    const std::function<void(const Message&)>& onNotice, SharedTexts* texts)
{
    if (templateFile == nullptr || out == nullptr)
        return ExpandTemplateFile(values, templateFile, templatePath, out, outPath, onNotice,
                                  texts);
    ReadAhead ahead(*templateFile, templateFd);
    WriteBehind behind(*out);
    // Every byte expanded before a message is written before it is told, as when each write is
    // made at once (standard output and standard error may be one file).
    std::optional<Message> failure = ExpandTemplateFile(
        values, &behind.source(ahead), templatePath, &behind, outPath,
        [&behind, &onNotice](const Message& notice) {
            if (behind.settledInOrder())
                onNotice(notice);
        },
        texts);
    if (!behind.settle() && !failure)
        failure = outPath ? messages::unableToWrite(*outPath) : messages::kUnableToWriteOut;
    return failure;
}
