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

    // Each maker's parameters by name, from its own definition, so that a call's arguments are
    // read by what they are, whatever their order.
    const makers = new Map();
    tokens.forEach((t, k) => {
        if (t.name === 'ControlDesign' && tokens[k - 1]?.name === 'constexpr' && tokens[k + 1]?.name &&
            tokens[k + 2]?.punct === '(') {
            const params = readList(tokens, k + 3, ')').items;
            makers.set(tokens[k + 1].name, params.map(param => {
                const beforeDefault = param.slice(0, param.findIndex(p => p.punct === '=') >>> 0);
                return beforeDefault.filter(p => p.name).pop().name;
            }));
        }
    });

    const controls = [];
    for (const row of rows) {
        const maker = row[0]?.name;
        const args = row[1]?.list;
        if (!args)
            continue; // the notice, written as a brace list: the licence page is the page's own
        const params = makers.get(maker);
        if (!params)
            throw new Error(`unknown row maker ${maker}`);
        const arg = Object.fromEntries(params.map((name, i) => [name, args[i]]));
        const common = { page: arg.page ? pageOf(arg.page) : 3, place: placeOf(arg.place),
                         name: stringOf(arg.name), hint: stringOf(arg.hint) ?? '' };
        switch (maker) {
        case 'label':
            controls.push({ kind: 'label', ...common, caption: stringOf(arg.caption) });
            break;
        case 'field':
            controls.push({ kind: 'field', ...common, name: nameOf(arg.field),
                            accessibleName: stringOf(arg.accessibleName) });
            break;
        case 'colorButton':
            controls.push({ kind: 'color', ...common, field: nameOf(arg.field),
                            accessibleName: stringOf(arg.accessibleName) });
            break;
        case 'button':
            controls.push({ kind: 'button', ...common, handler: nameOf(arg.handler),
                            caption: stringOf(arg.caption) });
            break;
        default:
            break; // the licence page's pictures and mail link
        }
    }
    // A row read wrongly would give the page an unnamed control: the build stops instead.
    for (const c of controls) {
        if (!c.name || (c.kind !== 'label' && c.kind !== 'button' && !c.accessibleName) ||
            (c.kind === 'color' && !c.field))
            throw new Error(`a row of kDesign read without its names: ${JSON.stringify(c)}`);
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
