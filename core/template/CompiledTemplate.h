#pragma once

#include "core/Messages.h"
#include "core/template/OutputBuffer.h"
#include "core/template/SharedTexts.h"
#include "core/template/TemplateKeys.h"
#include "core/template/TemplateTokenizer.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A template scanned once, for expanding it for many ads: its literal runs and its field names in
// order. Expanding it writes exactly what TemplateScanner writes for the same bytes, and reports
// the same over-long field names.
class CompiledTemplate
{
public:
    CompiledTemplate();

    // The template's bytes, in chunks of any size, then finish().
    void feed(std::string_view chunk);
    // A placeholder still open at the end is dropped, as ExpandTemplate drops it.
    void finish();

    // What TemplateScanner::textProblem() gives for the same expansion: nothing when every
    // shared text the ad needed was there.
    std::optional<Message> expand(const ValueList& values, OutputBuffer& out,
                                  const std::function<void()>& onFieldNameTooLong,
                                  SharedTexts* texts = nullptr) const;

    // The sink's side, for the tokenizer.
    void literal(std::string_view bytes);
    void field(FieldName name);
    void sharedText(FieldName name, std::string_view textName);
    void fieldNameTooLong();

private:
    struct Step
    {
        enum Kind : std::uint8_t { Literal, Field, Text, NameTooLong };
        Kind kind;
        FieldName field;    // of a Field or Text step
        std::size_t offset; // of a literal run, or a text's name, in literals_
        std::size_t size;
    };

    std::string literals_;
    std::vector<Step> steps_;
    TemplateTokenizer tokenizer_;
};
