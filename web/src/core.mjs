// The core, compiled to WebAssembly, as the page uses it. Every conversion between the page's
// Unicode text and the ad's Windows-1252 bytes happens in the core's own codec: the page hands it
// UTF-8 and gets UTF-8 back.

const utf8 = new TextEncoder();
// A U+FEFF at the start of a text is the seller's character: the decoder must keep it.
const fromUtf8 = new TextDecoder('utf-8', { ignoreBOM: true });

export const MessageId = Object.freeze({ ClearFieldsQuestion: 0, ClipboardNotSet: 1, UnableToFind: 2 });

export function bindCore(m) {
    // The core's results of the last call, each a byte string.
    function results(from = 0) {
        const out = [];
        const count = m._bl_result_count();
        for (let i = from; i < count; ++i) {
            const at = m._bl_result_data(i);
            out.push(m.HEAPU8.slice(at, at + m._bl_result_size(i)));
        }
        return out;
    }
    const texts = list => list.map(bytes => fromUtf8.decode(bytes));

    // Runs call with each of these byte strings copied into the core's memory, as (pointer,
    // length) pairs.
    function withBytes(list, call) {
        const pointers = list.map(bytes => {
            const at = m._malloc(Math.max(bytes.length, 1));
            m.HEAPU8.set(bytes, at);
            return at;
        });
        try {
            return call(...pointers.flatMap((at, i) => [at, list[i].length]));
        } finally {
            pointers.forEach(at => m._free(at));
        }
    }

    const textCount = m._bl_text_field_count();
    const colorCount = m._bl_color_field_count();
    m._bl_field_table();
    const table = texts(results());
    const fieldTable = {
        texts: Array.from({ length: textCount }, (_, i) => ({
            name: table[3 * i], kind: table[3 * i + 1], initial: table[3 * i + 2],
        })),
        colors: table.slice(3 * textCount, 3 * textCount + colorCount),
        sizeChoices: (m._bl_choices(0), texts(results())),
        fontChoices: (m._bl_choices(1), texts(results())),
        adFileSizeLimit: m._bl_ad_file_size_limit(),
    };

    // The ad as the page keeps it: the texts as the seller sees them, the colours as numbers.
    function put(ad) {
        ad.texts.forEach((text, i) => withBytes([utf8.encode(text)], (at, n) => m._bl_set_text(i, at, n)));
        ad.colors.forEach((color, i) => m._bl_set_color(i, color >>> 0));
        // The seller's shared texts, by name (web/src/texts.mjs): none when the ad carries none.
        m._bl_clear_shared_texts();
        for (const [name, text] of Object.entries(ad.sharedTexts ?? {}))
            withBytes([utf8.encode(name), utf8.encode(text)], (n, ns, t, ts) => m._bl_set_shared_text(n, ns, t, ts));
    }
    function take() {
        m._bl_get_fields();
        return {
            texts: texts(results()),
            colors: Array.from({ length: colorCount }, (_, i) => m._bl_get_color(i) >>> 0),
        };
    }
    const message = ([text, caption]) => ({ text: fromUtf8.decode(text), caption: fromUtf8.decode(caption) });

    return {
        fieldTable,
        // The ad of a first start, before the default ad is read.
        initialAd() {
            m._bl_reset_fields();
            return take();
        },
        encodeAdFile(ad) {
            put(ad);
            m._bl_encode_ad_file();
            return results()[0];
        },
        // Load Ad's reading of a file of fileSize bytes, of which bytes are the start (-1: it could
        // not be read): the ad it leaves and what the seller is told.
        applyAdFile(ad, bytes, fileSize, name) {
            put(ad);
            withBytes([bytes, utf8.encode(name)],
                      (at, n, nameAt, nameSize) => m._bl_apply_ad_file(at, n, fileSize, nameAt, nameSize));
            const told = results();
            return { ad: take(), message: told.length ? message(told) : null };
        },
        clearForNewAd(ad) {
            put(ad);
            m._bl_clear_for_new_ad();
            return take();
        },
        // Generate Ad: the ad's bytes, the clipboard text, the notices met on the way and what the
        // checks find in the template and in the ad (none without check); or the message that
        // refused the template.
        generate(ad, templateBytes, { check = true } = {}) {
            put(ad);
            const notices = withBytes([templateBytes], (at, n) => m._bl_generate(at, n, check));
            const out = results();
            if (notices < 0)
                return { refused: message(out) };
            const findings = [];
            for (let i = 2 + 2 * notices; i + 5 < out.length; i += 6) {
                const [where, line, column, rule, text, warning] = texts(out.slice(i, i + 6));
                findings.push({ where, line: Number(line), column: Number(column), rule, message: text,
                                warning: warning === '1' });
            }
            return {
                ad: out[0],
                clipboard: fromUtf8.decode(out[1]),
                notices: Array.from({ length: notices }, (_, k) => message(out.slice(2 + 2 * k, 4 + 2 * k))),
                findings,
            };
        },
        // Text typed into the description, its line breaks as the window's memo gives them.
        memoLines(text) {
            withBytes([utf8.encode(text)], (at, n) => m._bl_memo_lines(at, n));
            return fromUtf8.decode(results()[0]);
        },
        message(id, argument = '') {
            withBytes([utf8.encode(argument)], (at, n) => m._bl_message(id, at, n));
            return message(results());
        },
        // The part of the program's folder that a template path names, or null (ProgramTemplate.h).
        programFolderPart(templatePath) {
            withBytes([utf8.encode(templatePath)], (at, n) => m._bl_program_folder_part(at, n));
            const part = results();
            return part.length ? fromUtf8.decode(part[0]) : null;
        },
        // Windows-1252 bytes as text, every byte one character.
        decode(bytes) {
            withBytes([bytes], (at, n) => m._bl_decode(at, n));
            return fromUtf8.decode(results()[0]);
        },
    };
}
