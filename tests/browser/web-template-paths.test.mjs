// The web page finds a shipped template by the desktop's one rule, row for row of the table that
// the window's, the command line's and the shop run's test reads (tests/fixtures/template-paths.txt):
// its program folder is its shipped templates.
//   BIDLOOM_WEB_DIR (build/web), CHROMIUM

import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { launchChromium } from './chromium.mjs';
import { top, webDir } from '../web/desktop.mjs';

const rows = readFileSync(path.join(top, 'tests', 'fixtures', 'template-paths.txt'), 'utf8')
    .split('\n').filter(line => line && !line.startsWith('#')).map(line => line.split('\t'));

let browser;
before(async () => { browser = await launchChromium(); });
after(async () => { await browser?.close(); });

test('a template path finds the shipped template as the desktop finds it beside the program', async () => {
    const context = await browser.newContext({ viewport: { width: 1280, height: 900 } });
    const page = await context.newPage();
    await page.goto(pathToFileURL(path.join(webDir, 'index.html')).href);
    await page.waitForSelector('body[data-ready=true]');
    await page.click('#tab-Preferences');
    const made = () => page.textContent('#made');
    assert.ok(rows.length > 5);
    for (const [templatePath, expected] of rows) {
        // From an ad that names no template the page has, so that each row's ad is told apart.
        await page.fill('#edTemplate', 'no-such.tem');
        await page.waitForFunction(() => document.getElementById('made').textContent.includes('"no-such.tem"'));
        await page.fill('#edTemplate', templatePath);
        await page.waitForFunction(() => !document.getElementById('made').textContent.includes('"no-such.tem"'));
        const told = await made();
        assert.equal(told.startsWith('The ad is') ? 'found' : 'missing', expected, `${templatePath}: ${told}`);
        if (expected === 'missing')
            assert.equal(told, `Unable to find "${templatePath}"`);
    }
    await context.close();
});
