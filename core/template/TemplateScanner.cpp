#include "core/template/TemplateScanner.h"

#include <utility>

TemplateScanner::TemplateScanner(const ValueList& values, OutputBuffer& out,
                                 std::function<void()> onFieldNameTooLong, SharedTexts* texts)
    : values_(values), out_(out), onFieldNameTooLong_(std::move(onFieldNameTooLong)), texts_(texts)
{}

void TemplateScanner::feed(std::string_view chunk)
{
    tokenizer_.feed(chunk, *this);
}
