// The help page for the web: the desktop's help.htm, with the parts whose words fit only the
// desktop replaced by the web's own. Each file of the folder replaces one part, named on its
// first line: <!-- replaces section ID -->, <!-- replaces row CAPTION --> or
// <!-- replaces intro -->.
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';

function span(page, kind, name) {
    let start;
    let end;
    if (kind === 'section') {
        start = page.indexOf(`<h2 id="${name}">`);
        end = page.indexOf('<h2 ', start + 1);
        if (end < 0)
            end = page.indexOf('</body>', start); // the last section
    } else if (kind === 'row') {
        start = page.indexOf(`<tr><td>${name}</td>`);
        end = page.indexOf('</tr>', start) + '</tr>\n'.length;
    } else if (kind === 'intro') {
        start = page.indexOf('</h1>') + '</h1>\n'.length;
        end = page.indexOf('<nav>');
    }
    if (start < 0 || end < start)
        throw new Error(`help.htm has no ${kind} ${name ?? ''}`);
    return [start, end];
}

export function adaptHelp(page, folder) {
    for (const file of readdirSync(folder).sort()) {
        const text = readFileSync(join(folder, file), 'utf8');
        const [, kind, name] = /^<!-- replaces (section|row|intro) ?(.*?) -->\n/.exec(text) ?? [];
        if (!kind)
            throw new Error(`${file} does not say what it replaces`);
        const [start, end] = span(page, kind, name || undefined);
        page = page.slice(0, start) + text.slice(text.indexOf('\n') + 1) + page.slice(end);
    }
    return page.replace('<title>Bidloom Help</title>', '<title>Bidloom Help: the web edition</title>');
}
