#include "core/template/CompiledTemplate.h"

#include "core/template/TemplateScanner.h"

CompiledTemplate::CompiledTemplate() = default;

void CompiledTemplate::feed(std::string_view chunk)
{
    tokenizer_.feed(chunk, *this);
}

void CompiledTemplate::finish()
{
    tokenizer_ = TemplateTokenizer();
}

void CompiledTemplate::literal(std::string_view bytes)
{
    // A run cut by a chunk boundary is joined again.
    if (!steps_.empty() && steps_.back().kind == Step::Literal)
        steps_.back().size += bytes.size();
    else
        steps_.push_back({Step::Literal, {}, literals_.size(), bytes.size()});
    literals_.append(bytes);
}

void CompiledTemplate::field(FieldName name)
{
    steps_.push_back({Step::Field, name, 0, 0});
}

void CompiledTemplate::sharedText(FieldName name, std::string_view textName)
{
    // The name is kept with the literal runs, a step of its own between them.
    steps_.push_back({Step::Text, name, literals_.size(), textName.size()});
    literals_.append(textName);
}

void CompiledTemplate::fieldNameTooLong()
{
    steps_.push_back({Step::NameTooLong, {}, 0, 0});
}

std::optional<Message> CompiledTemplate::expand(const ValueList& values, OutputBuffer& out,
                                                const std::function<void()>& onFieldNameTooLong,
                                                SharedTexts* texts) const
{
    // Replayed into the streaming scanner, so the language's rules are written once.
    TemplateScanner scanner(values, out, onFieldNameTooLong, texts);
    for (const Step& step : steps_) {
        switch (step.kind) {
        case Step::Literal:
            scanner.literal({literals_.data() + step.offset, step.size});
            break;
        case Step::Field:
            scanner.field(step.field);
            break;
        case Step::Text:
            scanner.sharedText(step.field, {literals_.data() + step.offset, step.size});
            break;
        case Step::NameTooLong:
            scanner.fieldNameTooLong();
            break;
        }
    }
    return scanner.textProblem();
}
