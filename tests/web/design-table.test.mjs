// The page's rows come from the window's design table as web/tools/PrintDesign.cpp prints it: a
// row without its names or hints stops the build, never an empty hint on the page.
//   BIDLOOM_DESIGN_PRINTER (build/web-wasm/web/bidloom_print_design.js)
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { pageRows, readDesign } from '../../web/tools/design-table.mjs';

const printer = process.env.BIDLOOM_DESIGN_PRINTER;

test('every field of the page has the window\'s hint and screen-reader name', () => {
    const { pages, commands } = pageRows(readDesign(printer));
    assert.deepEqual(pages.map(p => p.name), ['Item', 'Preferences', 'Options', 'Summary']);
    const controls = pages.flatMap(p => p.rows.flatMap(r => r.controls));
    assert.equal(controls.filter(c => c.kind === 'field').length, 21);
    const summary = pages[3].rows;
    assert.deepEqual(summary.map(r => [r.label, r.controls.map(c => c.name)]), [['Summary', ['EdSummary']]]);
    for (const c of controls.filter(c => c.kind === 'field' || c.kind === 'button'))
        assert.ok(c.hint, `${c.name} has its hint`);
    for (const c of controls.filter(c => c.kind !== 'button'))
        assert.ok(c.accessibleName, `${c.name} has its screen-reader name`);
    assert.deepEqual(commands.map(c => c.caption),
                     ['New Ad', 'Load Ad', 'Save Ad', 'Generate Ad', 'View Ad', 'Close', '&Help']);
});

test('a design printed without its names or hints stops the build', () => {
    const work = mkdtempSync(path.join(os.tmpdir(), 'bidloom-design-'));
    try {
        const label = { kind: 'label', page: 0, place: { x: 0, y: 0, w: 9, h: 9 }, name: 'Label1', hint: '',
                        caption: 'Title' };
        const field = { kind: 'field', page: 0, place: { x: 9, y: 0, w: 9, h: 9 }, name: 'EdItemTitle', hint: 'Enter',
                        accessibleName: 'Title' };
        const faulty = {
            'no hints at all': [label, { ...field, hint: '' }],
            'a field without its screen-reader name': [label, { ...field, accessibleName: '' }],
            'a button without its handler': [label, field, { kind: 'button', page: 4, place: label.place,
                                                             name: 'btnNewAd', hint: 'x', caption: 'New Ad' }],
        };
        for (const [name, controls] of Object.entries(faulty)) {
            const fake = path.join(work, 'print.js');
            writeFileSync(fake, `process.stdout.write(${JSON.stringify(JSON.stringify(
                { pageNames: ['Item', 'Preferences', 'Options', 'License'], licencePage: 3, commandRow: 4,
                  controls }))})`);
            assert.throws(() => readDesign(fake), /kDesign|design table/, name);
        }
    } finally {
        rmSync(work, { recursive: true, force: true });
    }
});
