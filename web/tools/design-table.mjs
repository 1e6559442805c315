// Reads the window's design table (kDesign in mainform/PagesLayout.cpp) and its page names, so
// that the page shows the window's captions, hints and screen-reader names from the one place
// they are written. Prints the table as JSON: the pages with their rows, and the command row.
import { readFileSync } from 'node:fs';

// The C++ tokens the table is written in: string literals (adjacent ones joined), names,
// numbers and punctuation. Comments are dropped.
function tokenize(source) {
    const tokens = [];
    const pattern =
        /\/\/[^\n]*|\/\*[\s\S]*?\*\/|"((?:[^"\\]|\\.)*)"|([A-Za-z_][A-Za-z0-9_:]*)|(-?\d+)|(\S)/g;
    for (const match of source.matchAll(pattern)) {
        if (match[1] !== undefined) {
            const text = JSON.parse(`"${match[1]}"`);
            const last = tokens[tokens.length - 1];
            if (last && last.string !== undefined)
                last.string += text;
            else
                tokens.push({ string: text });
        } else if (match[2] !== undefined) {
            tokens.push({ name: match[2] });
        } else if (match[3] !== undefined) {
            tokens.push({ number: Number(match[3]) });
        } else if (match[4] !== undefined) {
            tokens.push({ punct: match[4] });
        }
    }
    return tokens;
}

// The arguments of one call or brace list, each a list of tokens, nested lists as values.
function readList(tokens, at, close) {
    const items = [];
    let item = [];
    for (let i = at; i < tokens.length; ++i) {
        const t = tokens[i];
        if (t.punct === '(' || t.punct === '{') {
            const inner = readList(tokens, i + 1, t.punct === '(' ? ')' : '}');
            item.push({ list: inner.items });
            i = inner.end;
        } else if (t.punct === close) {
            if (item.length)
                items.push(item);
            return { items, end: i };
        } else if (t.punct === ',') {
            items.push(item);
            item = [];
        } else {
            item.push(t);
        }
    }
    throw new Error(`no "${close}" for the list at token ${at}`);
}

function startOf(tokens, ...names) {
    const i = tokens.findIndex((t, k) => names.includes(t.name) && tokens[k + 1]?.punct === '[');
    if (i < 0)
        throw new Error(`no table ${names.join(' or ')}`);
    return tokens.findIndex((t, k) => k > i && t.punct === '{');
}

const stringOf = item => item?.find(t => t.string !== undefined)?.string;
const nameOf = item => item?.filter(t => t.name).map(t => t.name.split('::').pop()).pop();
const placeOf = item => {
    const [x, y, w, h] = item[0].list.map(part => part[0].number);
    return { x, y, w, h };
};

export function readDesign(path) {
    const tokens = tokenize(readFileSync(path, 'utf8'));
    const rows = readList(tokens, startOf(tokens, 'kDesign') + 1, '}').items;
    // The tab sheets in the pages' order, each with its caption as its last text.
    const sheets = readList(tokens, startOf(tokens, 'kSheets', 'sheets') + 1, '}').items;
    const pageNames = sheets.map(sheet => sheet[0].list.map(stringOf).filter(Boolean).pop());
    const pageOf = item => {
        const name = nameOf(item);
        const known = { kItem: 0, kPreferences: 1, kOptions: 2, kCommandRow: 4 };
        if (!(name in known))
            throw new Error(`unknown page ${name}`);
        return known[name];
    };

    const controls = [];
    for (const row of rows) {
        const maker = row[0]?.name;
        const args = row[1]?.list;
        if (!args)
            continue; // the notice, written as a brace list: the licence page is the page's own
        const place = () => placeOf(args[1]);
        switch (maker) {
        case 'label':
            controls.push({ kind: 'label', page: pageOf(args[0]), place: place(),
                            name: stringOf(args[2]), caption: stringOf(args[3]) });
            break;
        case 'field':
            controls.push({ kind: 'field', page: pageOf(args[0]), place: place(),
                            name: nameOf(args[2]), hint: stringOf(args[3]),
                            accessibleName: stringOf(args[4]) });
            break;
        case 'colorButton':
            controls.push({ kind: 'color', page: pageOf(args[0]), place: place(),
                            field: nameOf(args[2]), name: stringOf(args[3]),
                            accessibleName: stringOf(args[4]), hint: stringOf(args[5]) ?? '' });
            break;
        case 'button':
            controls.push({ kind: 'button', page: pageOf(args[0]), place: place(),
                            handler: nameOf(args[2]), name: stringOf(args[3]),
                            caption: stringOf(args[4]), hint: stringOf(args[5]) });
            break;
        case 'picture':
        case 'link':
            break; // the licence page's pictures and mail link
        default:
            throw new Error(`unknown row maker ${maker}`);
        }
    }
    return { pageNames, controls };
}

// The window's pages as rows: the controls that share a line of the design, left to right,
// with the caption of the label beside the first and, for the others, the caption of the column
// heading above them.
export function pageRows({ pageNames, controls }) {
    const overlaps = (a, b) => a.x < b.x + b.w && b.x < a.x + a.w;
    const pages = [];
    for (let page = 0; page < 3; ++page) {
        const labels = controls.filter(c => c.page === page && c.kind === 'label');
        const inputs = controls.filter(c => c.page === page && c.kind !== 'label');
        const top = Math.min(...inputs.map(c => c.place.y));
        const headings = labels.filter(l => l.place.y + l.place.h <= top);
        const rows = [];
        for (const input of inputs) {
            let row = rows.find(r => Math.abs(r.y - input.place.y) <= 6);
            if (!row)
                rows.push(row = { y: input.place.y, controls: [] });
            row.controls.push(input);
        }
        for (const row of rows) {
            row.controls.sort((a, b) => a.place.x - b.place.x);
            for (const control of row.controls.slice(1).filter(c => c.kind !== 'button'))
                control.heading = headings.find(h => overlaps(h.place, control.place))?.caption;
            const first = row.controls[0];
            const label = labels.find(l => l.caption === first.accessibleName) ??
                labels.find(l => !headings.includes(l) && Math.abs(l.place.y - row.y) <= 6);
            row.label = label?.caption;
        }
        rows.sort((a, b) => a.y - b.y);
        pages.push({
            name: pageNames[page],
            rows: rows.map(r => ({
                label: r.label,
                controls: r.controls.map(({ place, page: _, ...rest }) => rest),
            })),
        });
    }
    const commands = controls.filter(c => c.page === 4)
                         .map(({ name, caption, hint, handler }) => ({ name, caption, hint, handler }));
    return { pages, commands, licencePage: pageNames[3] };
}

if (import.meta.url === `file://${process.argv[1]}`)
    process.stdout.write(JSON.stringify(pageRows(readDesign(process.argv[2])), null, 1) + '\n');
