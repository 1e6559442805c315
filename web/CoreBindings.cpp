// The core as the web page calls it, compiled to WebAssembly. Each call takes the page's UTF-8
// text and bytes and gives back one named result (an object of its own fields), declared once
// below; every conversion between the page's text and the ad's Windows-1252 bytes is the core's
// codec's. One ad lives here, as the window keeps one in its controls.
//
// The ad that Generate makes stays here, and the page reads it in place: a view on the core's
// memory, good until the next call (a call may move that memory), not a copy.

#include "core/ByteStream.h"
#include "core/Messages.h"
#include "core/ad/AdFields.h"
#include "core/ad/AdFile.h"
#include "core/ad/ClipboardText.h"
#include "core/ad/Color.h"
#include "core/ad/Windows1252.h"
#include "core/check/PhoneRules.h"
#include "core/check/TemplateCheck.h"
#include "core/template/ProgramTemplate.h"
#include "core/template/SharedTexts.h"
#include "core/template/TemplateBytes.h"
#include "core/template/TemplateExpander.h"
#include "core/template/ValueList.h"

#include <array>
#include <cstdint>
#include <emscripten/bind.h>
#include <emscripten/val.h>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

using emscripten::val;

namespace {

AdFields ad;
// The seller's shared texts, as the page keeps them (web/src/texts.mjs).
SharedTextMap sharedTexts;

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

// A view on bytes in the core's memory, for the page to read before its next call.
val inPlace(std::string_view bytes)
{
    return val(emscripten::typed_memory_view(bytes.size(),
                                             reinterpret_cast<const unsigned char*>(bytes.data())));
}

// The bytes of the page's Uint8Array, copied in by the array's own set: embind's conversion to a
// std::string copies a byte at a time, which a typed description of 400 KB takes tens of
// milliseconds for, on the page's thread.
std::string bytesOf(const val& array)
{
    std::string bytes(array["length"].as<std::size_t>(), '\0');
    val(emscripten::typed_memory_view(bytes.size(), reinterpret_cast<unsigned char*>(bytes.data())))
        .call<void>("set", array);
    return bytes;
}

template <class Item>
val arrayOf(const std::vector<Item>& items)
{
    val array = val::array();
    for (std::size_t i = 0; i < items.size(); ++i)
        array.set(i, val(items[i]));
    return array;
}

// ---- The results, each declared to the page once, by name (EMSCRIPTEN_BINDINGS below) --------

// What the page shows in a message box: the text in UTF-8, and its caption.
struct ShownMessage
{
    std::string text;
    std::string caption;

    static ShownMessage of(const Message& message)
    {
        return {windows1252::decodeToUtf8(message.text, false), std::string(message.caption)};
    }
};

// A message, or null.
val maybe(const std::optional<Message>& message)
{
    return message ? val(ShownMessage::of(*message)) : val::null();
}

struct TextFieldRow
{
    std::string name;
    std::string kind; // Edit, Memo, SizeChoice, FontChoice
    std::string initial;
};

// The ad's fields as the page lays them out: each text field, each colour field's name, the
// items of the size choices and of the font choice, and the largest ad file Load Ad reads.
struct FieldTable
{
    val texts = val::undefined();       // of TextFieldRow
    val colors = val::undefined();      // of names
    val sizeChoices = val::undefined(); // of texts
    val fontChoices = val::undefined();
    std::uint32_t adFileSizeLimit = 0;
};

// The ad as the page keeps it: the texts as the seller sees them, the colours as the ad file
// stores them. The texts are UTF-8 bytes both ways (the page's own encoder and decoder, which keep
// a U+FEFF at the start as the seller's character); those given back are views in place.
struct PageAd
{
    val texts = val::undefined();
    val colors = val::undefined();
};

struct FindingRow
{
    std::string where; // template or ad
    std::size_t line = 0;
    std::size_t column = 0;
    std::string rule;
    std::string message;
    bool warning = false;
};

// Load Ad's reading of a file: how it ended (an AdFileLoad, or -1 for a picture, which leaves
// the fields as they were), what the seller is told (or null) and the ad it leaves.
struct AdFileApplied
{
    int status = 0;
    val message = val::undefined();
    PageAd ad;
};

// Generate Ad: the message that refused the template (null when the ad was made), the ad's bytes,
// the clipboard's text and the preview's (UTF-8, the preview's empty when the ad was over the
// limit asked for), the notices met on the way and the checks' findings. The three byte fields
// are views in place.
struct Generated
{
    val refused = val::undefined();
    val ad = val::undefined();
    val clipboard = val::undefined();
    val preview = val::undefined();
    bool previewed = false;
    val notices = val::undefined();  // of ShownMessage
    val findings = val::undefined(); // of FindingRow
};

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

template <class Items>
val shownItems(const Items& items)
{
    std::vector<std::string> texts;
    for (const std::string_view item : items)
        texts.push_back(shown(item));
    return arrayOf(texts);
}

FieldTable fieldTable()
{
    std::vector<TextFieldRow> texts;
    for (const TextFieldInfo& field : kTextFields)
        texts.push_back({std::string(field.name), kindName(field.kind), shown(field.initial)});
    std::vector<std::string> colors(kColorFieldNames.begin(), kColorFieldNames.end());
    return {arrayOf(texts), arrayOf(colors), shownItems(kSizeChoices), shownItems(kFontChoices),
            kAdFileSizeLimit};
}

void putAd(const PageAd& page)
{
    for (std::size_t i = 0; i < kTextFieldCount; ++i)
        ad.texts[i] = encoded(bytesOf(page.texts[i]));
    for (std::size_t i = 0; i < kColorFieldCount; ++i)
        ad.colors[i] = Color(page.colors[i].as<std::uint32_t>());
}

std::array<std::string, kTextFieldCount> shownTexts;
PageAd takeAd()
{
    val texts = val::array();
    for (std::size_t i = 0; i < kTextFieldCount; ++i) {
        shownTexts[i] = shown(ad.texts[i]);
        texts.set(i, inPlace(shownTexts[i]));
    }
    std::vector<std::uint32_t> colors;
    for (const Color color : ad.colors)
        colors.push_back(color.stored());
    return {texts, arrayOf(colors)};
}

PageAd initialAd()
{
    ad = AdFields();
    return takeAd();
}

// Save Ad, of the fields as the window's controls give them back: the description as its memo
// does, whatever line breaks a loaded file gave it. A view in place.
std::string savedAdFile;
val encodeAdFile(const PageAd& page)
{
    putAd(page);
    AdFields saved = ad;
    for (std::size_t i = 0; i < kTextFieldCount; ++i) {
        if (kTextFields[i].kind == TextKind::Memo)
            saved.texts[i] = encoded(memoLines(shown(ad.texts[i])));
    }
    savedAdFile = EncodeAdFile(saved);
    return inPlace(savedAdFile);
}

// Load Ad of a file of fileSize bytes, of which bytes are the first (a negative size: the file
// could not be read). A picture is refused.
AdFileApplied applyAdFile(const PageAd& page, const val& file, double fileSize, const val& name)
{
    putAd(page);
    const std::string bytes = bytesOf(file);
    const std::string shownName = encoded(bytesOf(name));
    const bool readable = fileSize >= 0 && fileSize <= double(kAdFileSizeLimit);
    if (readable && IsPicture(bytes))
        return {-1, maybe(messages::pictureNotAnAdFile(shownName)), takeAd()};
    const AdFileLoad status = fileSize < 0 ? AdFileLoad::Unreadable
                              : !readable  ? AdFileLoad::TooLarge
                                           : ApplyAdFile(bytes, ad);
    return {int(status), maybe(AdFileLoadMessage(status, shownName)), takeAd()};
}

PageAd clearForNewAd(const PageAd& page)
{
    putAd(page);
    ClearForNewAd(ad);
    return takeAd();
}

// The colour input's #rrggbb of a stored colour (its high byte ignored), and the stored colour
// of one; and a kept colour number, read as an ad file's (null: no number).
std::string colorInput(std::uint32_t stored)
{
    return '#' + Color(stored).hex();
}

std::uint32_t colorOfInput(const std::string& value)
{
    return Color::fromHex(std::string_view(value).substr(value.empty() ? 0 : 1))
        .value_or(kBlack)
        .stored();
}

val readColor(const std::string& text)
{
    const auto value = ReadColorNumber(text);
    return value ? val(*value) : val::null();
}

// Where the page writes the template for the next generate, so that the core reads it where it
// lies: room for size bytes, as a view.
std::unique_ptr<char[]> templateRoom;
std::size_t templateRoomSize = 0;
std::size_t templateSize = 0;

// What the last generate made, read by the page in place.
struct Made
{
    std::string ad;
    std::string clipboard;
    std::string preview;
} made;

val templateBuffer(std::size_t size)
{
    made = Made();
    if (size > templateRoomSize) {
        templateRoom.reset();
        templateRoom.reset(new char[size]);
        templateRoomSize = size;
    }
    templateSize = size;
    return inPlace({templateRoom.get(), size});
}

// The ad, in memory room for about the template's size made at once: a template of megabytes
// must not be copied again at every doubling of its ad.
struct AdSink final : ByteSink
{
    AdSink(std::string& bytes, std::size_t expected) : bytes(bytes)
    {
        bytes.reserve(expected + expected / 4);
    }
    bool write(std::string_view more) override
    {
        bytes.append(more);
        return true;
    }
    std::string& bytes;
};

void addFindings(std::string_view where, const std::vector<Finding>& findings,
                 std::vector<FindingRow>& rows)
{
    for (const Finding& finding : findings)
        rows.push_back({std::string(where), finding.line, finding.column, std::string(finding.rule),
                        windows1252::decodeToUtf8(finding.message, false), finding.warning});
}

// Generate Ad with the fields and the template last written to templateBuffer; the checks when
// check is set, and the preview's text when the ad is at most previewLimit bytes.
Generated generate(const PageAd& page, bool check, double previewLimit)
{
    putAd(page);
    const std::string_view templ(templateRoom.get(), templateSize);
    const std::string& templatePath = ad[TextField::edTemplate];
    Generated result;
    result.refused = val::null();
    result.notices = val::array();
    result.findings = val::array();
    if (const auto at = NonTemplateByte(templ)) {
        result.refused = maybe(messages::holdsNoText(templatePath, *at));
        return result;
    }
    std::vector<ShownMessage> notices;
    StringSource source(templ);
    AdSink sink(made.ad, templ.size());
    const auto failure = ExpandTemplateFile(
        MakeValueList(ad), &source, templatePath, &sink, std::nullopt,
        [&notices](const Message& notice) { notices.push_back(ShownMessage::of(notice)); },
        &sharedTexts);
    if (failure) {
        result.refused = maybe(failure);
        return result;
    }
    const std::string_view expansion = made.ad;
    made.clipboard =
        windows1252::decodeToUtf8(ClipboardText(expansion.substr(0, kClipboardReadBack)), false);
    result.previewed = double(expansion.size()) <= previewLimit;
    if (result.previewed)
        made.preview = windows1252::decodeToUtf8(expansion, false);
    result.notices = arrayOf(notices);
    if (check) {
        std::vector<FindingRow> findings;
        addFindings("template", CheckTemplate(templ), findings);
        addFindings("ad", CheckAd(expansion, HostOfAddress(ad[TextField::EdAuctionLink])),
                    findings);
        addFindings("fields", CheckAdFields(ad[TextField::EdItemTitle]), findings);
        result.findings = arrayOf(findings);
    }
    // Last: the views are good until the core's memory next moves.
    result.ad = inPlace(made.ad);
    result.clipboard = inPlace(made.clipboard);
    result.preview = inPlace(made.preview);
    return result;
}

// Text typed into the description, as the window's memo gives it: its line breaks CR LF. UTF-8
// bytes both ways, the result a view in place.
std::string typedLines;
val memoLinesOf(const val& utf8)
{
    typedLines = memoLines(bytesOf(utf8));
    return inPlace(typedLines);
}

// The shipped template that an ad's template path names, as the desktop finds it beside the
// program: the part of the program's folder it names (UTF-8), or null.
val programFolderPart(const val& utf8)
{
    const auto part = ProgramFolderPart(bytesOf(utf8));
    return part ? val(*part) : val::null();
}

void clearSharedTexts()
{
    sharedTexts = SharedTextMap();
}

// A shared text as its file holds it, UTF-8 (a byte order mark skipped), made the ad's
// Windows-1252 as a folder of texts makes it.
void setSharedText(const val& name, const val& utf8)
{
    const std::string file = bytesOf(utf8);
    std::string_view text = file;
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    std::string bytes;
    windows1252::encodeUtf8(text, bytes);
    sharedTexts.set(bytesOf(name), std::move(bytes));
}

enum MessageId { ClearFieldsQuestion, ClipboardNotSet, UnableToFind };

// One of the messages the page shows on its own; argument is the path some of them name.
ShownMessage message(int id, const val& argument)
{
    switch (MessageId(id)) {
    case ClearFieldsQuestion:
        return ShownMessage::of(messages::kClearFieldsQuestion);
    case ClipboardNotSet:
        return ShownMessage::of(messages::kClipboardNotSet);
    case UnableToFind:
        break;
    }
    return ShownMessage::of(messages::unableToFind(encoded(bytesOf(argument))));
}

} // namespace

EMSCRIPTEN_BINDINGS(bidloom_core)
{
    using namespace emscripten;
    value_object<ShownMessage>("Message")
        .field("text", &ShownMessage::text)
        .field("caption", &ShownMessage::caption);
    value_object<TextFieldRow>("TextFieldRow")
        .field("name", &TextFieldRow::name)
        .field("kind", &TextFieldRow::kind)
        .field("initial", &TextFieldRow::initial);
    value_object<FieldTable>("FieldTable")
        .field("texts", &FieldTable::texts)
        .field("colors", &FieldTable::colors)
        .field("sizeChoices", &FieldTable::sizeChoices)
        .field("fontChoices", &FieldTable::fontChoices)
        .field("adFileSizeLimit", &FieldTable::adFileSizeLimit);
    value_object<PageAd>("PageAd").field("texts", &PageAd::texts).field("colors", &PageAd::colors);
    value_object<FindingRow>("Finding")
        .field("where", &FindingRow::where)
        .field("line", &FindingRow::line)
        .field("column", &FindingRow::column)
        .field("rule", &FindingRow::rule)
        .field("message", &FindingRow::message)
        .field("warning", &FindingRow::warning);
    value_object<AdFileApplied>("AdFileApplied")
        .field("status", &AdFileApplied::status)
        .field("message", &AdFileApplied::message)
        .field("ad", &AdFileApplied::ad);
    value_object<Generated>("Generated")
        .field("refused", &Generated::refused)
        .field("ad", &Generated::ad)
        .field("clipboard", &Generated::clipboard)
        .field("preview", &Generated::preview)
        .field("previewed", &Generated::previewed)
        .field("notices", &Generated::notices)
        .field("findings", &Generated::findings);

    function("fieldTable", &fieldTable);
    function("initialAd", &initialAd);
    function("encodeAdFile", &encodeAdFile);
    function("applyAdFile", &applyAdFile);
    function("clearForNewAd", &clearForNewAd);
    function("colorInput", &colorInput);
    function("colorOfInput", &colorOfInput);
    function("readColor", &readColor);
    function("templateBuffer", &templateBuffer);
    function("generate", &generate);
    function("memoLines", &memoLinesOf);
    function("message", &message);
    function("programFolderPart", &programFolderPart);
    function("clearSharedTexts", &clearSharedTexts);
    function("setSharedText", &setSharedText);
}
