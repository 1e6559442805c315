#pragma once

#include "ufuncs/Messages.h"
#include "ufuncs/TemplateKeys.h"

#include <cstddef>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QFile;
class QIODevice;

// The template is read in chunks of this many bytes; chunk boundaries never change the result.
inline constexpr std::size_t kTemplateChunkSize = 49998;
// A field name keeps at most this many bytes; the rest of a longer one is dropped.
inline constexpr std::size_t kFieldNameLimit = 50000;

// Collects output and hands it to the device in large writes. After a failed write it drops
// everything and remembers the failure.
class OutputBuffer
{
public:
    explicit OutputBuffer(QIODevice& device, std::size_t capacity = std::size_t{256} * 1024);
    ~OutputBuffer() = default;
    OutputBuffer(const OutputBuffer&) = delete;
    OutputBuffer& operator=(const OutputBuffer&) = delete;

    void append(std::string_view bytes)
    {
        // Inline: a dense template appends a few bytes twice for every placeholder.
        if (bytes.size() <= buffer_.size() - used_) {
            std::memcpy(buffer_.data() + used_, bytes.data(), bytes.size());
            used_ += bytes.size();
        } else {
            appendBeyondBuffer(bytes);
        }
    }
    // Writes what is buffered; false once any write has failed.
    bool flush();
    bool failed() const { return failed_; }

private:
    void appendBeyondBuffer(std::string_view bytes);
    void write(std::string_view bytes);

    QIODevice& device_;
    std::vector<char> buffer_;
    std::size_t used_ = 0;
    bool failed_ = false;
};

// The template language: literal bytes are copied, "{KEY}" writes the key's value, "{IF KEY}"
// turns the output off when the value is empty, "{ENDIF}" turns it on again, and every other
// braced text vanishes. The scanner keeps its state from one chunk to the next.
class TemplateScanner
{
public:
    // onFieldNameTooLong is called once for each field name that outgrows kFieldNameLimit.
    TemplateScanner(const ValueList& values, OutputBuffer& out,
                    std::function<void()> onFieldNameTooLong);

    void feed(std::string_view chunk);

private:
    // The part of bytes that still fits the field name held so far.
    std::string_view withinLimit(std::string_view bytes);
    void evaluateFieldName(std::string_view name);
    // False when the name is no key, no condition on a key and no ENDIF.
    bool applyFieldName(std::string_view name);

    const ValueList& values_;
    OutputBuffer& out_;
    std::function<void()> onFieldNameTooLong_;
    std::string fieldName_;
    bool inPlaceholder_ = false;
    bool outputOn_ = true;
    bool tooLongReported_ = false;
};

enum class ExpandStatus { Ok, ReadFailed, WriteFailed };

// Streams the template from one device into the other; memory stays bounded whatever the size.
// A placeholder still open at the end of the template is dropped.
ExpandStatus ExpandTemplate(const ValueList& values, QIODevice& templateFile, QIODevice& out,
                            const std::function<void()>& onFieldNameTooLong);

// Opens the template for ExpandTemplateFile: unbuffered, and never with an empty path, which
// QFile would complain of on standard error. False when it cannot be opened.
bool OpenTemplateFile(QFile& templateFile, std::string_view templatePath);

// Expands the template into out and says what went wrong in the words the user sees: nothing
// when the ad is written. The caller has tried to open both, in its own order: Generate Ad opens
// the template, then out.htm; bidloom-cli its output, then the template (OpenTemplateFile).
// outPath names out in the messages; none for out.htm, which the window names in its own words.
// A field name that outgrows kFieldNameLimit is told to onNotice when it is met; the work goes
// on.
std::optional<Message> ExpandTemplateFile(const ValueList& values, QFile& templateFile,
                                          std::string_view templatePath, QIODevice& out,
                                          std::optional<std::string_view> outPath,
                                          const std::function<void(const Message&)>& onNotice);
