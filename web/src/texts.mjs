// The page "Texts": the seller's shared texts, which a template puts in by {TEXT NAME}, kept in
// the browser's storage as the desktop keeps them in a folder, by the same rules: a name of 1 to
// 64 letters, digits, "-" and "_", none that differs from another only in case, no text over
// 4,000,000 bytes or holding NUL. Every change is kept whole or not at all (one write of all the
// texts); a change the storage refuses changes nothing. Export gives every text in one file a
// person can read, and Import takes such a file back whole, or, when anything in it is wrong,
// not at all.
import * as storage from './storage.mjs';

export const kPageName = 'Texts';
export const kSizeLimit = 4000000;

const kNamePattern = /^[A-Za-z0-9_-]{1,64}$/;
const utf8 = new TextEncoder();

let texts = storage.loadSharedTexts(); // name -> text

// Every text by name, as the ad is made of them.
export const all = () => ({ ...texts });

const names = () => Object.keys(texts).sort((a, b) => (a < b ? -1 : a > b ? 1 : 0));
const sameIgnoringCase = (name, besides) =>
    Object.keys(texts).find(other => other !== besides && other.toLowerCase() === name.toLowerCase());

// Why a text cannot be kept under that name; nothing when it can.
function refusal(name, text) {
    if (!kNamePattern.test(name))
        return `"${name}" is no name for a shared text: 1 to 64 letters A-Z and a-z, digits, - and _. Nothing is saved.`;
    if (text.includes('\0'))
        return `The shared text "${name}" holds a NUL character, as a picture or a program does and no text. Nothing is saved.`;
    if (utf8.encode(text).length > kSizeLimit)
        return `The shared text "${name}" is larger than the ${kSizeLimit.toLocaleString('en')} bytes a shared text may hold. Nothing is saved.`;
    return null;
}

function taken(name, other) {
    return name === other
        ? `There is a shared text "${name}" already. Nothing is saved.`
        : `"${name}" differs from the shared text "${other}" only in case, which some systems take for one file. Nothing is saved.`;
}

const kFull = 'The browser would not keep the texts (its storage for this page is full or refused): nothing is changed.';

// Keeps the texts as they would be after a change, or tells why not and keeps them as they were.
function keep(next, say) {
    if (!storage.saveSharedTexts(next)) {
        say(kFull, 'error');
        return false;
    }
    texts = next;
    return true;
}

// ---- The file of every text ----------------------------------------------------------------
//
//   Bidloom shared texts
//   boundary: BOUNDARY
//   --BOUNDARY NAME
//   the text, as it stands, of any number of lines
//   --BOUNDARY NAME
//   ...
//   --BOUNDARY--
//
// UTF-8. A text runs from the line after its name up to the line break before the next
// "--BOUNDARY"; the boundary is chosen so that no text holds it.

const kHeading = 'Bidloom shared texts';

export function exportFile(kept) {
    const all = Object.values(kept).join('\n');
    let boundary;
    do
        boundary = `texts-${Math.random().toString(36).slice(2, 12)}`;
    while (all.includes(boundary));
    let file = `${kHeading}\nboundary: ${boundary}\n`;
    for (const name of Object.keys(kept).sort())
        file += `--${boundary} ${name}\n${kept[name]}\n`;
    return `${file}--${boundary}--\n`;
}

// The texts a file holds, or why it is none: { texts } or { error }.
export function parseExport(bytes) {
    let file;
    try {
        file = new TextDecoder('utf-8', { fatal: true, ignoreBOM: false }).decode(bytes);
    } catch {
        return { error: 'holds bytes that are no UTF-8' };
    }
    const head = /^Bidloom shared texts\r?\nboundary: ([A-Za-z0-9_-]{1,70})\r?\n/.exec(file);
    if (!head)
        return { error: `does not begin with the lines "${kHeading}" and "boundary: ..."` };
    const marker = `--${head[1]}`;
    const end = `\n${marker}--`;
    const close = file.lastIndexOf(end);
    if (close < 0 || !/^(\r?\n)?$/.test(file.slice(close + end.length)))
        return { error: `does not end with the line "${marker}--": it may have been cut short` };
    const body = `\n${file.slice(head[0].length, close)}`;
    const parts = body.split(`\n${marker} `);
    if (parts[0] !== '')
        return { error: `holds text before the first "${marker} NAME" line` };
    const found = {};
    for (const part of parts.slice(1)) {
        const eol = part.indexOf('\n');
        const name = (eol < 0 ? part : part.slice(0, eol)).replace(/\r$/, '');
        const text = eol < 0 ? '' : part.slice(eol + 1);
        const wrong = refusal(name, text);
        if (wrong)
            return { error: `has a text that cannot be kept: ${wrong.replace(/ Nothing is saved\.$/, '')}` };
        const same = Object.keys(found).find(other => other.toLowerCase() === name.toLowerCase());
        if (same !== undefined)
            return { error: `holds the texts "${same}" and "${name}", which differ only in case or not at all` };
        found[name] = text;
    }
    return { texts: found };
}

// ---- The page ------------------------------------------------------------------------------

// The page's controls. element makes them as the other pages are made; say tells the status
// line; ask shows a question and resolves to the button pressed; changed is called when the
// texts the ad is made of have changed; download hands a file to the browser.
export function buildPage({ element, say, ask, changed, download }) {
    const list = element('select', { id: 'texts-list', size: 8, 'aria-label': 'Shared texts' });
    const name = element('input', { id: 'text-name', spellcheck: false, autocomplete: 'off',
                                     title: 'The text\'s name: letters, digits, - and _' });
    const body = element('textarea', { id: 'text-body', rows: 10, spellcheck: false,
                                       title: 'The text, HTML as the ad takes it' });
    const button = (id, caption, hint, run) => {
        const made = element('button', { type: 'button', id, title: hint }, caption);
        made.addEventListener('click', run);
        return made;
    };
    const importFile = element('input', { type: 'file', id: 'texts-import', accept: '.txt,text/plain' });

    let shown = null; // the text in the editor
    let edited = false;

    function show(chosen) {
        shown = chosen && chosen in texts ? chosen : null;
        name.value = shown ?? '';
        body.value = shown ? texts[shown] : '';
        edited = false;
    }
    function relist(chosen) {
        list.replaceChildren(...names().map(n => element('option', { value: n }, n)));
        list.value = chosen ?? '';
        show(chosen);
    }
    // Keeps what was typed into the text shown; false when that could not be kept.
    function saveEdits() {
        if (!shown || !edited)
            return true;
        const wrong = refusal(shown, body.value);
        if (wrong) {
            say(wrong, 'error');
            return false;
        }
        if (!keep({ ...texts, [shown]: body.value }, say))
            return false;
        edited = false;
        changed();
        return true;
    }

    body.addEventListener('input', () => { edited = true; });
    list.addEventListener('change', () => {
        if (!saveEdits()) {
            list.value = shown ?? '';
            return;
        }
        show(list.value);
    });

    function add() {
        const wanted = name.value;
        const wrong = refusal(wanted, body.value);
        if (wrong)
            return say(wrong, 'error');
        const other = sameIgnoringCase(wanted);
        if (other !== undefined)
            return say(taken(wanted, other), 'error');
        if (!keep({ ...texts, [wanted]: body.value }, say))
            return;
        relist(wanted);
        changed();
        say(`The shared text "${wanted}" is kept.`);
    }
    function save() {
        if (!shown)
            return add();
        const wrong = refusal(shown, body.value);
        if (wrong)
            return say(wrong, 'error');
        if (!keep({ ...texts, [shown]: body.value }, say))
            return;
        edited = false;
        changed();
        say(`The shared text "${shown}" is kept.`);
    }
    function rename() {
        if (!shown)
            return say('Choose the text to rename in the list first.', 'error');
        const wanted = name.value;
        if (wanted === shown)
            return;
        if (!kNamePattern.test(wanted))
            return say(refusal(wanted, ''), 'error');
        const other = sameIgnoringCase(wanted, shown);
        if (other !== undefined)
            return say(taken(wanted, other), 'error');
        if (!saveEdits())
            return;
        const next = {};
        for (const [n, t] of Object.entries(texts))
            next[n === shown ? wanted : n] = t;
        const was = shown;
        if (!keep(next, say))
            return;
        relist(wanted);
        changed();
        say(`The shared text "${was}" is now "${wanted}".`);
    }
    async function remove() {
        if (!shown)
            return say('Choose the text to remove in the list first.', 'error');
        const gone = shown;
        const answer = await ask({ caption: 'Warning!',
                                   text: `Remove the shared text "${gone}"? Every ad that names it loses it.` },
                                 ['Yes', 'No']);
        if (answer !== 'Yes')
            return;
        const next = { ...texts };
        delete next[gone];
        if (!keep(next, say))
            return;
        relist(null);
        changed();
        say(`The shared text "${gone}" is removed.`);
    }
    function exportAll() {
        if (!saveEdits())
            return;
        download(utf8.encode(exportFile(texts)), 'bidloom-texts.txt', 'text/plain;charset=utf-8');
        say(`${Object.keys(texts).length} shared texts exported to bidloom-texts.txt.`);
    }
    async function importChosen() {
        const file = importFile.files[0];
        importFile.value = '';
        if (!file)
            return;
        const bytes = await file.arrayBuffer().then(b => new Uint8Array(b), () => null);
        const read = bytes ? parseExport(bytes) : { error: 'cannot be read' };
        if (read.error)
            return say(`"${file.name}" ${read.error}. Nothing is imported.`, 'error');
        if (!keep(read.texts, say))
            return;
        relist(null);
        changed();
        say(`${Object.keys(read.texts).length} shared texts imported from "${file.name}"; they replace the texts kept before.`);
    }
    importFile.addEventListener('change', importChosen);

    relist(null);
    return element('div', { className: 'texts' },
        element('p', { className: 'hint' },
                'Texts that every ad repeats (shipping, returns, payment, product safety), put into a template by ',
                element('code', {}, '{TEXT NAME}'), '. They stay in this browser.'),
        element('div', { className: 'row' }, list),
        element('div', { className: 'row' }, element('label', { for: 'text-name' }, 'Name'), name),
        element('div', { className: 'row' }, element('label', { for: 'text-body' }, 'Text'), body),
        element('div', { className: 'row' },
                button('text-add', 'Add', 'Add a text of the name and the text typed', add),
                button('text-rename', 'Rename', 'Give the chosen text the name typed', rename),
                button('text-save', 'Save', 'Keep the chosen text', save),
                button('text-remove', 'Remove', 'Remove the chosen text', remove)),
        element('div', { className: 'row' },
                button('texts-export', 'Export', 'Every text in one file, to keep or to move', exportAll),
                element('label', { for: 'texts-import' }, 'Import'), importFile));
}
