// The core as the web page calls it, compiled to WebAssembly. The page hands over UTF-8 text and
// bytes, and reads back what a call leaves in the results; every conversion between the page's
// text and the ad's Windows-1252 bytes is the core's codec's. One ad lives here, as the window
// keeps one in its controls.

#include "core/ByteStream.h"
#include "core/Messages.h"
#include "core/ad/AdFields.h"
#include "core/ad/AdFile.h"
#include "core/ad/ClipboardText.h"
#include "core/ad/Windows1252.h"
#include "core/check/PhoneRules.h"
#include "core/check/TemplateCheck.h"
#include "core/template/ProgramTemplate.h"
#include "core/template/SharedTexts.h"
#include "core/template/TemplateBytes.h"
#include "core/template/TemplateExpander.h"
#include "core/template/ValueList.h"

#include <cstdint>
#include <emscripten/emscripten.h>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

AdFields ad;
std::vector<std::string> results;
// The seller's shared texts, as the page keeps them (web/src/texts.mjs).
SharedTextMap sharedTexts;

std::string_view bytesAt(const char* data, std::size_t size)
{
    return {data, size};
}

// Text as the page shows it: the bytes decoded, a reference the encoder would write shown as
// its character.
std::string shown(std::string_view bytes)
{
    return windows1252::decodeToUtf8(bytes, true);
}

// The page's text as the code page's bytes. The page's texts come from its own UTF-8 encoder,
// so they are well-formed; a U+FEFF at the start is the seller's character, not a byte order
// mark, and is encoded as the one after a blank.
std::string encoded(std::string_view utf8)
{
    std::string bytes;
    if (utf8.substr(0, 3) == "\xEF\xBB\xBF") {
        windows1252::encodeUtf8(" " + std::string(utf8), bytes);
        return bytes.substr(1);
    }
    if (!windows1252::encodeUtf8(utf8, bytes))
        bytes.assign(utf8);
    return bytes;
}

// Text as the window's memo gives it back: its paragraph and line separators are line breaks,
// and every line break is CR LF. UTF-8 in and out; the line breaks are the same bytes in both.
std::string memoLines(std::string_view utf8)
{
    std::string lines;
    lines.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        // U+2028 and U+2029 are E2 80 A8 and E2 80 A9.
        if (utf8.substr(i, 2) == "\xE2\x80" && i + 2 < utf8.size() &&
            (utf8[i + 2] == '\xA8' || utf8[i + 2] == '\xA9')) {
            lines += '\n';
            i += 2;
        } else {
            lines += utf8[i];
        }
    }
    return MemoLineBreaks(lines);
}

// A picture's first bytes, by the signature of each kind a seller keeps beside an ad: PNG, JPEG,
// GIF, BMP (its reserved bytes zero), WebP, TIFF, AVIF and HEIC. Read as an ad file, a GIF would
// pass for one (its "G"), the others for a legacy file of junk.
bool IsPicture(std::string_view bytes)
{
    const auto at = [bytes](std::size_t offset, std::string_view signature) {
        return bytes.substr(offset, signature.size()) == signature;
    };
    return at(0, "\x89PNG\r\n\x1A\n") || at(0, "\xFF\xD8\xFF") || at(0, "GIF87a") ||
           at(0, "GIF89a") || (at(0, "BM") && at(6, std::string_view("\0\0\0\0", 4))) ||
           (at(0, "RIFF") && at(8, "WEBP")) || at(0, std::string_view("II*\0", 4)) ||
           at(0, std::string_view("MM\0*", 4)) || at(4, "ftypavif") || at(4, "ftypheic");
}

void tell(const Message& message)
{
    results.push_back(windows1252::decodeToUtf8(message.text, false));
    results.emplace_back(message.caption);
}

const char* kindName(TextKind kind)
{
    switch (kind) {
    case TextKind::Edit:
        return "Edit";
    case TextKind::Memo:
        return "Memo";
    case TextKind::SizeChoice:
        return "SizeChoice";
    case TextKind::FontChoice:
        return "FontChoice";
    }
    return "";
}

void addFindings(std::string_view where, const std::vector<Finding>& findings)
{
    for (const Finding& finding : findings) {
        results.emplace_back(where);
        results.push_back(std::to_string(finding.line));
        results.push_back(std::to_string(finding.column));
        results.emplace_back(finding.rule);
        results.push_back(windows1252::decodeToUtf8(finding.message, false));
        results.emplace_back(finding.warning ? "1" : "0");
    }
}

// The ad, in memory room for about the template's size made at once: a template of megabytes
// must not be copied again at every doubling of its ad.
struct AdSink final : ByteSink
{
    explicit AdSink(std::size_t templateSize) { bytes.reserve(templateSize + templateSize / 4); }
    bool write(std::string_view more) override
    {
        bytes.append(more);
        return true;
    }
    std::string bytes;
};

} // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE std::size_t bl_result_count()
{
    return results.size();
}

EMSCRIPTEN_KEEPALIVE const char* bl_result_data(std::size_t i)
{
    return results.at(i).data();
}

EMSCRIPTEN_KEEPALIVE std::size_t bl_result_size(std::size_t i)
{
    return results.at(i).size();
}

EMSCRIPTEN_KEEPALIVE std::size_t bl_text_field_count()
{
    return kTextFieldCount;
}

EMSCRIPTEN_KEEPALIVE std::size_t bl_color_field_count()
{
    return kColorFieldCount;
}

EMSCRIPTEN_KEEPALIVE std::uint32_t bl_ad_file_size_limit()
{
    return kAdFileSizeLimit;
}

// Each text field's name, kind and initial text, then each colour field's name.
EMSCRIPTEN_KEEPALIVE void bl_field_table()
{
    results.clear();
    for (const TextFieldInfo& field : kTextFields) {
        results.emplace_back(field.name);
        results.emplace_back(kindName(field.kind));
        results.push_back(shown(field.initial));
    }
    for (const std::string_view name : kColorFieldNames)
        results.emplace_back(name);
}

// The items of the size choices (0) or of the font choice (1).
EMSCRIPTEN_KEEPALIVE void bl_choices(int which)
{
    results.clear();
    const auto add = [](const auto& items) {
        for (const std::string_view item : items)
            results.push_back(shown(item));
    };
    if (which == 0)
        add(kSizeChoices);
    else
        add(kFontChoices);
}

EMSCRIPTEN_KEEPALIVE void bl_reset_fields()
{
    ad = AdFields();
}

EMSCRIPTEN_KEEPALIVE void bl_set_text(std::size_t field, const char* utf8, std::size_t size)
{
    ad.texts.at(field) = encoded(bytesAt(utf8, size));
}

EMSCRIPTEN_KEEPALIVE void bl_set_color(std::size_t field, std::uint32_t color)
{
    ad.colors.at(field) = Color(color);
}

EMSCRIPTEN_KEEPALIVE std::uint32_t bl_get_color(std::size_t field)
{
    return ad.colors.at(field).stored();
}

EMSCRIPTEN_KEEPALIVE void bl_get_fields()
{
    results.clear();
    for (const std::string& text : ad.texts)
        results.push_back(shown(text));
}

// Save Ad, of the fields as the window's controls give them back: the description as its memo
// does, whatever line breaks a loaded file gave it.
EMSCRIPTEN_KEEPALIVE void bl_encode_ad_file()
{
    AdFields saved = ad;
    for (std::size_t i = 0; i < kTextFieldCount; ++i) {
        if (kTextFields[i].kind == TextKind::Memo)
            saved.texts[i] = encoded(memoLines(shown(ad.texts[i])));
    }
    results.assign({EncodeAdFile(saved)});
}

// Text typed into the description, as the window's memo gives it: its line breaks CR LF.
EMSCRIPTEN_KEEPALIVE void bl_memo_lines(const char* utf8, std::size_t size)
{
    results.assign({memoLines(bytesAt(utf8, size))});
}

// Load Ad of a file of fileSize bytes, of which bytes are the first (a negative size: the file
// could not be read): what the user is told, if anything. A picture is refused (-1).
EMSCRIPTEN_KEEPALIVE int bl_apply_ad_file(const char* data, std::size_t size, double fileSize,
                                          const char* name, std::size_t nameSize)
{
    results.clear();
    const std::string shownName = encoded(bytesAt(name, nameSize));
    const bool readable = fileSize >= 0 && fileSize <= double(kAdFileSizeLimit);
    // A picture leaves the fields as they are.
    if (readable && IsPicture(bytesAt(data, size))) {
        tell(messages::pictureNotAnAdFile(shownName));
        return -1;
    }
    const AdFileLoad status = fileSize < 0 ? AdFileLoad::Unreadable
                              : !readable  ? AdFileLoad::TooLarge
                                           : ApplyAdFile(bytesAt(data, size), ad);
    if (const auto message = AdFileLoadMessage(status, shownName))
        tell(*message);
    return int(status);
}

EMSCRIPTEN_KEEPALIVE void bl_clear_for_new_ad()
{
    ClearForNewAd(ad);
}

// Generate Ad with this template: the ad's bytes and the clipboard text, then each notice as
// text and caption, then (when check is set) the findings of the template and of the ad, six
// results each. Returns the number of notices; -1 when the template is refused, its message the
// results.
EMSCRIPTEN_KEEPALIVE int bl_generate(const char* data, std::size_t size, bool check)
{
    results.clear();
    const std::string_view templ = bytesAt(data, size);
    const std::string& templatePath = ad[TextField::edTemplate];
    if (const auto at = NonTemplateByte(templ)) {
        tell(messages::holdsNoText(templatePath, *at));
        return -1;
    }
    std::vector<Message> notices;
    StringSource source(templ);
    AdSink sink(templ.size());
    const auto failure = ExpandTemplateFile(
        MakeValueList(ad), &source, templatePath, &sink, std::nullopt,
        [&notices](const Message& notice) { notices.push_back(notice); }, &sharedTexts);
    if (failure) {
        tell(*failure);
        return -1;
    }
    results.push_back(std::move(sink.bytes));
    const std::string_view expansion = results.front();
    results.push_back(
        windows1252::decodeToUtf8(ClipboardText(expansion.substr(0, kClipboardReadBack)), false));
    for (const Message& notice : notices)
        tell(notice);
    if (check) {
        addFindings("template", CheckTemplate(templ));
        addFindings("ad", CheckAd(expansion, HostOfAddress(ad[TextField::EdAuctionLink])));
        addFindings("fields", CheckAdFields(ad[TextField::EdItemTitle]));
    }
    return int(notices.size());
}

// The shipped template that an ad's template path names, as the desktop finds it beside the
// program: the part of the program's folder it names, or no result.
EMSCRIPTEN_KEEPALIVE void bl_program_folder_part(const char* utf8, std::size_t size)
{
    results.clear();
    if (const auto part = ProgramFolderPart(bytesAt(utf8, size)))
        results.push_back(*part);
}

EMSCRIPTEN_KEEPALIVE void bl_clear_shared_texts()
{
    sharedTexts = SharedTextMap();
}

// A shared text as its file holds it, UTF-8 (a byte order mark skipped), made the ad's
// Windows-1252 as a folder of texts makes it.
EMSCRIPTEN_KEEPALIVE void bl_set_shared_text(const char* name, std::size_t nameSize,
                                             const char* utf8, std::size_t size)
{
    std::string_view text = bytesAt(utf8, size);
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    std::string bytes;
    windows1252::encodeUtf8(text, bytes);
    sharedTexts.set(std::string(bytesAt(name, nameSize)), std::move(bytes));
}

enum MessageId { ClearFieldsQuestion, ClipboardNotSet, UnableToFind };

// One of the messages the page shows on its own; argument is the path some of them name.
EMSCRIPTEN_KEEPALIVE void bl_message(int id, const char* argument, std::size_t size)
{
    results.clear();
    switch (MessageId(id)) {
    case ClearFieldsQuestion:
        tell(messages::kClearFieldsQuestion);
        break;
    case ClipboardNotSet:
        tell(messages::kClipboardNotSet);
        break;
    case UnableToFind:
        tell(messages::unableToFind(encoded(bytesAt(argument, size))));
        break;
    }
}

// Bytes as the clipboard and the preview take them: each byte its character.
EMSCRIPTEN_KEEPALIVE void bl_decode(const char* data, std::size_t size)
{
    results.assign({windows1252::decodeToUtf8(bytesAt(data, size), false)});
}

} // extern "C"
