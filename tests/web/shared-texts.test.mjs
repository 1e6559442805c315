// The page's core with shared texts against bidloom-cli generate --texts: each text of the table
// in a template that names it, as the page keeps it and as a folder of files holds it, must give
// the same ad bytes.
//   BIDLOOM_WEB_DIR (build/web), BIDLOOM_CLI (build/dev/program/bidloom-cli)

import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { cli, webDir } from './desktop.mjs';
import { loadCore } from './load-core.mjs';

const kTemplate = '<html><h1>{ITEM.TITLE.TEXT}</h1>{IF TEXT t}<div>{TEXT t}</div>{ENDIF}|{TEXT t}|' +
                  '{IF TEXT none}[none]{ENDIF}</html>';
const texts = {
    'plain text': '<p>Ships in 2 days.</p>',
    'characters beyond Windows-1252': 'Safe \u2713, \u03a9, \u{1F600}',
    'characters of Windows-1252 above ASCII': '\u20ac5, \u00e9t\u00e9, \u201cquoted\u201d',
    'line breaks of every kind': 'one\r\ntwo\nthree\rfour',
    'braces, never read as placeholders': '{ITEM.TITLE.TEXT} {IF x}{ENDIF} {',
    'a byte order mark first': '\ufeffmarked',
    'empty, which {IF TEXT} takes as none': '',
    'references as typed': '&#937; &amp; &lt;b&gt;',
};

let core;
let work;
before(async () => {
    core = await loadCore(webDir);
    work = mkdtempSync(path.join(os.tmpdir(), 'bidloom-web-texts-'));
});
after(() => rmSync(work, { recursive: true, force: true }));

for (const [what, text] of Object.entries(texts)) {
    test(`a shared text: ${what}`, () => {
        const ad = core.initialAd();
        const field = name => core.fieldTable.texts.findIndex(f => f.name === name);
        ad.texts[field('edTemplate')] = 'x.tem';
        ad.texts[field('EdItemTitle')] = 'Brass lamp \u2713';
        const folder = mkdtempSync(path.join(work, 'texts-'));
        writeFileSync(path.join(folder, 't.htm'), text);
        const adFile = path.join(folder, 'ad.bdl');
        writeFileSync(adFile, core.encodeAdFile(ad));
        const templatePath = path.join(folder, 'x.tem');
        writeFileSync(templatePath, kTemplate);

        const web = core.generate({ ...ad, sharedTexts: { t: text } }, Buffer.from(kTemplate), { check: false });
        const desktop = spawnSync(cli, ['generate', adFile, '-t', templatePath, '--texts', folder]);
        assert.equal(desktop.status, 0, String(desktop.stderr));
        assert.ok(Buffer.from(web.ad).equals(desktop.stdout),
                  `the page's:\n${Buffer.from(web.ad).toString('latin1')}\nthe desktop's:\n${desktop.stdout.toString('latin1')}`);
    });
}

test('a text the page does not keep refuses the ad, as a folder without it does', () => {
    const web = core.generate({ ...core.initialAd(), sharedTexts: {} }, Buffer.from('<html>{TEXT gone}</html>'));
    assert.equal(web.refused?.text, 'No shared text is named "gone"');
});
