// The window's design table (kDesign in mainform/Design.h) as the page's rows: the page shows the
// window's captions, hints and screen-reader names from the one place they are written. The
// table is printed by web/tools/PrintDesign.cpp, built by emscripten with the core; the page's
// build runs it under Node.js. Prints the rows as JSON: the pages with their rows, and the
// command row.
import { execFileSync } from 'node:child_process';

// The design as the printer tells it: the pages' names and the controls.
export function readDesign(printer) {
    const { pageNames, licencePage, commandRow, controls } =
        JSON.parse(execFileSync(process.execPath, [printer], { encoding: 'utf8' }));
    // A row without its names would give the page an unnamed control: the build stops instead.
    for (const c of controls) {
        if (!c.name || (c.kind !== 'label' && c.kind !== 'button' && !c.accessibleName) ||
            (c.kind === 'color' && !c.field) || (c.kind === 'button' && (!c.caption || !c.handler)))
            throw new Error(`a row of kDesign without its names: ${JSON.stringify(c)}`);
    }
    if (pageNames.length < 4 || !(licencePage < pageNames.length) || commandRow !== pageNames.length ||
        !controls.some(c => c.hint))
        throw new Error('the design table printed without its pages or hints');
    return { pageNames, licencePage, commandRow, controls };
}

// The window's pages as rows: the controls that share a line of the design, left to right,
// with the caption of the label beside the first and, for the others, the caption of the column
// heading above them.
export function pageRows({ pageNames, licencePage, commandRow, controls }) {
    const overlaps = (a, b) => a.x < b.x + b.w && b.x < a.x + a.w;
    const pages = [];
    // Every page of fields; the licence page is the page's own.
    for (let page = 0; page < pageNames.length; ++page) {
        if (page === licencePage)
            continue;
        const labels = controls.filter(c => c.page === page && c.kind === 'label');
        const inputs = controls.filter(c => c.page === page && c.kind !== 'label');
        if (!inputs.length)
            continue;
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
    const commands = controls.filter(c => c.page === commandRow)
                         .map(({ name, caption, hint, handler }) => ({ name, caption, hint, handler }));
    return { pages, commands, licencePage: pageNames[licencePage] };
}

if (import.meta.url === `file://${process.argv[1]}`)
    process.stdout.write(JSON.stringify(pageRows(readDesign(process.argv[2])), null, 1) + '\n');
