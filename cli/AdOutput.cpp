#include "cli/AdOutput.h"

#include "cli/Console.h"
#include "core/Messages.h"
#include "core/io/FileStreams.h"
#include "core/io/OpenToRead.h"
#include "core/io/OutputFile.h"
#include "core/io/OverlappedExpand.h"
#include "core/io/TemplateFile.h"
#include "core/io/UniqueFd.h"
#include "core/template/TemplateExpander.h"

bool ExpandInto(const ValueList& values, const NamedTemplate& templ, ByteSink* out,
                std::string_view outName, Overlap overlap, SharedTexts* texts)
{
    const UniqueFd templateFd = OpenToReadAnyKind(templ.path);
    if (const auto at = templateFd.isOpen() ? NonTemplateByteOf(templateFd.get()) : std::nullopt) {
        console::error(messages::holdsNoText(templ.name, *at));
        return false;
    }
    FdSource templateFile(templateFd.get());
    ByteSource* source = templateFd.isOpen() ? &templateFile : nullptr;
    const auto notice = [](const Message& message) { console::error(message.text); };
    const auto failure =
        overlap == Overlap::ReadAndWrite
            ? ExpandTemplateFileOverlapped(values, source, templateFd.get(), templ.name, out,
                                           outName, notice, texts)
            : ExpandTemplateFile(values, source, templ.name, out, outName, notice, texts);
    if (failure)
        console::error(failure->text);
    return !failure;
}

std::string OutcomeMessage(const Outcome& outcome, std::string_view outName)
{
    switch (outcome.result) {
    case OutputResult::Written:
    case OutputResult::WrittenAlready:
        break;
    case OutputResult::CannotCreate:
        return messages::unableToCreate(outName).text;
    case OutputResult::Link:
        return messages::isSymbolicLink(outName).text;
    case OutputResult::NotRegular:
        return messages::isNoRegularFile(outName).text;
    case OutputResult::IsInput:
        return messages::isAnInput(outName, outcome.input).text;
    case OutputResult::Unwritten:
    case OutputResult::PlaceFailed:
        return messages::unableToWrite(outName).text;
    }
    return {};
}

bool WriteOutput(ByteSink* out, std::string_view bytes, std::string_view outName)
{
    if (out == nullptr) {
        console::error(messages::unableToCreate(outName));
        return false;
    }
    if (!out->write(bytes)) {
        console::error(messages::unableToWrite(outName));
        return false;
    }
    return true;
}
