// The core, compiled to WebAssembly, as the page uses it. Every conversion between the page's
// Unicode text and the ad's Windows-1252 bytes happens in the core's own codec: the page hands it
// UTF-8 and gets UTF-8 back. Each call of the core gives one result of named fields, declared
// once in web/CoreBindings.cpp.

const utf8 = new TextEncoder();
// A U+FEFF at the start of a text is the seller's character: the decoder must keep it.
const fromUtf8 = new TextDecoder('utf-8', { ignoreBOM: true });

export const MessageId = Object.freeze({ ClearFieldsQuestion: 0, ClipboardNotSet: 1, UnableToFind: 2 });

export function bindCore(m) {
    const table = m.fieldTable();
    const fieldTable = {
        texts: table.texts,
        colors: table.colors,
        sizeChoices: table.sizeChoices,
        fontChoices: table.fontChoices,
        adFileSizeLimit: table.adFileSizeLimit,
    };
    // The ad as the core takes it and gives it back: the texts as the seller sees them, in UTF-8
    // (read at once, in place), the colours as numbers (the core keeps their low 32 bits).
    const fields = ad => ({ texts: ad.texts.map(text => utf8.encode(text)), colors: ad.colors });
    const pageAd = ({ texts, colors }) => ({ texts: texts.map(text => fromUtf8.decode(text)), colors });

    return {
        fieldTable,
        // The ad of a first start, before the default ad is read.
        initialAd() {
            return pageAd(m.initialAd());
        },
        // The ad file's bytes, the page's own to keep.
        encodeAdFile(ad) {
            return m.encodeAdFile(fields(ad)).slice();
        },
        // Load Ad's reading of a file of fileSize bytes, of which bytes are the start (-1: it could
        // not be read): the ad it leaves and what the seller is told.
        applyAdFile(ad, bytes, fileSize, name) {
            const { ad: left, message } = m.applyAdFile(fields(ad), bytes, fileSize, utf8.encode(name));
            return { ad: pageAd(left), message };
        },
        clearForNewAd(ad) {
            return pageAd(m.clearForNewAd(fields(ad)));
        },
        // A colour as the colour input shows it (#rrggbb), the colour of the input's value, and a
        // colour kept as a number read as an ad file's (null when it holds none).
        colorInput(color) {
            return m.colorInput(color);
        },
        colorOfInput(value) {
            return m.colorOfInput(value);
        },
        readColor(value) {
            return m.readColor(String(value));
        },
        // Generate Ad: the ad's bytes, the clipboard text, the notices met on the way and what the
        // checks find in the template and in the ad (none without check), and the preview's text
        // when the ad is at most previewLimit bytes; or the message that refused the template.
        // The template is written where the core reads it, and the ad is a view on the core's
        // memory where the core wrote it: read or copy it before the next call.
        generate(ad, templateBytes, { check = true, previewLimit = -1 } = {}) {
            // The seller's shared texts, by name (web/src/texts.mjs): none when the ad carries none.
            m.clearSharedTexts();
            for (const [name, text] of Object.entries(ad.sharedTexts ?? {}))
                m.setSharedText(utf8.encode(name), utf8.encode(text));
            m.templateBuffer(templateBytes.length).set(templateBytes);
            const made = m.generate(fields(ad), check, previewLimit);
            if (made.refused)
                return { refused: made.refused };
            if (made.ad.buffer !== m.HEAPU8.buffer)
                throw new Error('the core\'s memory moved under the ad it made');
            const result = {
                ad: made.ad,
                clipboard: fromUtf8.decode(made.clipboard),
                notices: made.notices,
                findings: made.findings,
            };
            if (made.previewed)
                result.preview = fromUtf8.decode(made.preview);
            return result;
        },
        // Text typed into the description, its line breaks as the window's memo gives them.
        memoLines(text) {
            return fromUtf8.decode(m.memoLines(utf8.encode(text)));
        },
        message(id, argument = '') {
            return m.message(id, utf8.encode(argument));
        },
        // The part of the program's folder that a template path names, or null (ProgramTemplate.h).
        programFolderPart(templatePath) {
            return m.programFolderPart(utf8.encode(templatePath));
        },
    };
}
