#pragma once

#include "core/Messages.h"
#include "core/template/OutputBuffer.h"
#include "core/template/SharedTexts.h"
#include "core/template/TemplateKeys.h"
#include "core/template/TemplateTokenizer.h"

#include <functional>
#include <optional>
#include <string_view>

// The template language: literal bytes are copied, "{KEY}" writes the key's value, "{IF KEY}"
// turns the output off when the value is empty, "{ENDIF}" turns it on again, and every other
// braced text vanishes. The scanner keeps its state from one chunk to the next.
class TemplateScanner
{
public:
    // onFieldNameTooLong is called once for each field name that outgrows kFieldNameLimit. texts
    // are the shared texts that "{TEXT name}" puts in; none: there are none.
    TemplateScanner(const ValueList& values, OutputBuffer& out,
                    std::function<void()> onFieldNameTooLong, SharedTexts* texts = nullptr);

    void feed(std::string_view chunk);

    // The sink's side, for the tokenizer.
    void literal(std::string_view bytes)
    {
        if (outputOn_)
            out_.append(bytes);
    }
    void field(FieldName name);
    void sharedText(FieldName name, std::string_view textName);
    void fieldNameTooLong() { onFieldNameTooLong_(); }

    // The first shared text that the ad needed and did not get (none of the name, or one that
    // cannot be used), in the user's words. The expansion goes on without it, as without an
    // unknown placeholder.
    const std::optional<Message>& textProblem() const { return textProblem_; }

private:
    const ValueList& values_;
    OutputBuffer& out_;
    std::function<void()> onFieldNameTooLong_;
    SharedTexts* texts_;
    std::optional<Message> textProblem_;
    TemplateTokenizer tokenizer_;
    bool outputOn_ = true;
};

inline void TemplateScanner::field(FieldName name)
{
    switch (name.kind) {
    case FieldName::EndIf:
        outputOn_ = true;
        break;
    case FieldName::Condition:
        if (values_[name.key].empty())
            outputOn_ = false;
        break;
    case FieldName::Value:
        if (outputOn_)
            out_.append(values_[name.key]);
        break;
    }
}

inline void TemplateScanner::sharedText(FieldName name, std::string_view textName)
{
    // Looked up only where the ad takes it: a text the output leaves out is not needed.
    if (name.kind == FieldName::Value && !outputOn_)
        return;
    const SharedTextFound found =
        texts_ != nullptr ? texts_->find(textName)
                          : SharedTextFound{nullptr, messages::noSharedText(textName), true};
    const bool problem = found.text == nullptr && (name.kind == FieldName::Value || !found.absent);
    if (problem && !textProblem_)
        textProblem_ = found.problem;
    if (name.kind == FieldName::Condition) {
        if (found.text == nullptr || found.text->empty())
            outputOn_ = false;
    } else if (found.text != nullptr) {
        out_.append(*found.text);
    }
}
