#include "core/template/TemplateExpander.h"

#include <memory>

ExpandStatus ExpandTemplate(const ValueList& values, ByteSource& templateFile, ByteSink& out,
                            const std::function<void()>& onFieldNameTooLong, SharedTexts* texts,
                            std::optional<Message>* textProblem)
{
    OutputBuffer output(out);
    TemplateScanner scanner(values, output, onFieldNameTooLong, texts);
    const std::unique_ptr<char[]> chunk(new char[kTemplateChunkSize]);
    for (;;) {
        const std::optional<std::size_t> got = templateFile.read(chunk.get(), kTemplateChunkSize);
        if (!got) {
            output.flush();
            return ExpandStatus::ReadFailed;
        }
        if (*got == 0)
            break;
        scanner.feed({chunk.get(), *got});
        if (output.failed())
            return ExpandStatus::WriteFailed;
    }
    if (!output.flush())
        return ExpandStatus::WriteFailed;
    if (!scanner.textProblem())
        return ExpandStatus::Ok;
    if (textProblem != nullptr)
        *textProblem = scanner.textProblem();
    return ExpandStatus::TextMissing;
}

std::optional<Message> ExpandTemplateFile(const ValueList& values, ByteSource* templateFile,
                                          std::string_view templatePath, ByteSink* out,
                                          std::optional<std::string_view> outPath,
                                          const std::function<void(const Message&)>& onNotice,
                                          SharedTexts* texts)
{
    if (templateFile == nullptr)
        return messages::unableToFind(templatePath);
    if (out == nullptr)
        return outPath ? messages::unableToCreate(*outPath) : messages::kUnableToCreateOut;
    std::optional<Message> textProblem;
    const auto status = ExpandTemplate(
        values, *templateFile, *out, [&onNotice] { onNotice(messages::kFieldNameTooLong); }, texts,
        &textProblem);
    if (status == ExpandStatus::TextMissing)
        return textProblem;
    if (status == ExpandStatus::ReadFailed)
        return messages::unableToRead(templatePath);
    if (status == ExpandStatus::WriteFailed)
        return outPath ? messages::unableToWrite(*outPath) : messages::kUnableToWriteOut;
    return std::nullopt;
}
