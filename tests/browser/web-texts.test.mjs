// The web edition's page "Texts" in headless Chromium, opened from the file system: the seller's
// shared texts added, edited, renamed and removed, kept across a reload, exported as one file
// and imported again, a bad file refused whole; and the ad made with them byte for byte as
// `bidloom-cli generate --texts` makes it.
//   BIDLOOM_WEB_DIR (build/web), BIDLOOM_CLI (build/dev/program/bidloom-cli), CHROMIUM

import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { launchChromium } from './chromium.mjs';
import { runCli, webDir } from '../web/desktop.mjs';

const pageUrl = pathToFileURL(path.join(webDir, 'index.html')).href;

let browser;
let work;
before(async () => {
    work = mkdtempSync(path.join(os.tmpdir(), 'bidloom-web-texts-'));
    browser = await launchChromium();
});
after(async () => {
    await browser?.close();
    rmSync(work, { recursive: true, force: true });
});

async function openPage(context) {
    const page = await context.newPage();
    const errors = [];
    page.on('console', message => message.type() === 'error' && errors.push(message.text()));
    page.on('pageerror', error => errors.push(String(error)));
    await page.goto(pageUrl);
    await page.waitForSelector('body[data-ready=true]');
    return { page, errors };
}

// The status line once it says something matching.
async function told(page, pattern) {
    await page.waitForFunction(source => new RegExp(source).test(document.getElementById('status').textContent),
                               pattern.source);
    return page.textContent('#status');
}

const listed = page => page.$$eval('#texts-list option', options => options.map(o => o.value));

async function addText(page, name, text) {
    await page.fill('#text-name', name);
    await page.fill('#text-body', text);
    await page.click('#text-add');
}

async function download(page, button) {
    const [file] = await Promise.all([page.waitForEvent('download'), page.click(button)]);
    return readFileSync(await file.path());
}

// The page's Save Ad of the fields as they stand, as a file in the test's folder.
async function savedAd(page, name) {
    await page.click('#btnSaveAd');
    await page.fill('#save-name', name);
    const [saved] = await Promise.all([page.waitForEvent('download'), page.click('#save-ok')]);
    const file = path.join(work, name);
    await saved.saveAs(file);
    return file;
}

// The desktop's ad of the page's fields, with these texts in a folder of files.
function desktopAd(adFile, template, texts) {
    const folder = mkdtempSync(path.join(work, 'texts-'));
    for (const [name, text] of Object.entries(texts))
        writeFileSync(path.join(folder, `${name}.htm`), text);
    return runCli(['generate', adFile, '-t', template, '--texts', folder]);
}

test('the shared texts are kept, and the ad takes them as the desktop does', async () => {
    const context = await browser.newContext({ viewport: { width: 1280, height: 900 }, acceptDownloads: true });
    const { page, errors } = await openPage(context);
    const template = path.join(work, 'texts.tem');
    writeFileSync(template, '<html><h1>{ITEM.TITLE.TEXT}</h1>{TEXT shipping}' +
                            '{IF TEXT returns}<p>{TEXT returns}</p>{ENDIF}{IF TEXT old}[old]{ENDIF}</html>');
    await page.click('#tab-Preferences');
    await page.click('#btnTemplate');
    await page.setInputFiles('#own-template', template);
    await page.click('#tab-Item');
    await page.fill('#EdItemTitle', 'Brass lamp');
    await page.click('#tab-Texts');
    assert.deepEqual(await listed(page), []);

    // Added, with characters beyond Windows-1252 and lines of their own.
    await addText(page, 'shipping', 'Ships in 2 days \u2713\n<b>\u20ac5</b>');
    await told(page, /"shipping" is kept/);
    await addText(page, 'retour', '30 days');
    await addText(page, 'old', 'gone soon');
    assert.deepEqual(await listed(page), ['old', 'retour', 'shipping']);

    // Refused, and nothing changed.
    await addText(page, 'Shipping', 'x');
    assert.match(await told(page, /only in case/), /"Shipping" differs from the shared text "shipping" only in case/);
    await addText(page, 'ship ping', 'x');
    await told(page, /"ship ping" is no name for a shared text/);
    assert.deepEqual(await listed(page), ['old', 'retour', 'shipping']);

    // Edited: typed, then another chosen, which keeps what was typed.
    await page.selectOption('#texts-list', 'shipping');
    assert.equal(await page.inputValue('#text-body'), 'Ships in 2 days \u2713\n<b>\u20ac5</b>');
    await page.locator('#text-body').press('End');
    await page.locator('#text-body').pressSequentially(' today');
    await page.selectOption('#texts-list', 'retour');
    assert.equal(await page.inputValue('#text-body'), '30 days');

    // Renamed, and removed once asked.
    await page.fill('#text-name', 'returns');
    await page.click('#text-rename');
    await told(page, /"retour" is now "returns"/);
    await page.selectOption('#texts-list', 'old');
    await page.click('#text-remove');
    await page.locator('#message[open]').getByRole('button', { name: 'Yes', exact: true }).click();
    await told(page, /"old" is removed/);
    assert.deepEqual(await listed(page), ['returns', 'shipping']);

    // A reload keeps them.
    await page.reload();
    await page.waitForSelector('body[data-ready=true]');
    await page.click('#tab-Texts');
    assert.deepEqual(await listed(page), ['returns', 'shipping']);
    await page.selectOption('#texts-list', 'shipping');
    const shipping = 'Ships in 2 days \u2713\n<b>\u20ac5</b> today';
    assert.equal(await page.inputValue('#text-body'), shipping);

    // The ad, byte for byte the desktop's with the same texts in its folder.
    const texts = { shipping, returns: '30 days' };
    const outHtm = await download(page, '#download-out');
    const adFile = await savedAd(page, 'lamp.bdl');
    const desktop = desktopAd(adFile, template, texts);
    assert.ok(outHtm.equals(desktop), `the page's ad:\n${outHtm}\nthe desktop's:\n${desktop}`);
    assert.ok(outHtm.includes('&#10003;') && outHtm.includes(Buffer.from([0x80])), 'the ad\'s Windows-1252');

    // Exported as one file a person can read, and imported back whole.
    const exported = await download(page, '#texts-export');
    const file = exported.toString('utf8');
    assert.match(file, /^Bidloom shared texts\nboundary: (\S+)\n--\1 returns\n30 days\n--\1 shipping\nShips in 2 days \u2713\n<b>\u20ac5<\/b> today\n--\1--\n$/);
    const backup = path.join(work, 'bidloom-texts.txt');
    writeFileSync(backup, exported);

    const bad = {
        'cut short': file.slice(0, file.length - 12),
        'two names that differ only in case': file.replace(' returns\n', ' Shipping\n'),
        'a name outside the set': file.replace(' returns\n', ' ret urns\n'),
        'no such file': 'Some notes\nof mine\n',
    };
    for (const [why, content] of Object.entries(bad)) {
        const badFile = path.join(work, 'bad.txt');
        writeFileSync(badFile, content);
        await page.evaluate(() => { document.getElementById('status').textContent = ''; });
        await page.setInputFiles('#texts-import', badFile);
        assert.match(await told(page, /Nothing is imported/), /^"bad\.txt" .+\. Nothing is imported\.$/, why);
        assert.deepEqual(await listed(page), ['returns', 'shipping'], why);
    }
    const notUtf8 = path.join(work, 'latin1.txt');
    writeFileSync(notUtf8, Buffer.concat([exported.subarray(0, 40), Buffer.from([0xe9]), exported.subarray(40)]));
    await page.setInputFiles('#texts-import', notUtf8);
    await told(page, /no UTF-8\. Nothing is imported/);

    // The backup, imported into a page that lost its texts, gives them all back.
    await page.selectOption('#texts-list', 'returns');
    await page.click('#text-remove');
    await page.locator('#message[open]').getByRole('button', { name: 'Yes', exact: true }).click();
    await told(page, /"returns" is removed/);
    await page.setInputFiles('#texts-import', backup);
    await told(page, /2 shared texts imported/);
    assert.deepEqual(await listed(page), ['returns', 'shipping']);
    assert.ok((await download(page, '#download-out')).equals(desktop));
    assert.deepEqual(errors, []);
    await context.close();
});

test('an ad that names a text the page does not keep says which', async () => {
    const context = await browser.newContext({ viewport: { width: 1280, height: 900 } });
    const { page } = await openPage(context);
    const template = path.join(work, 'missing.tem');
    writeFileSync(template, '<html>{TEXT safety}</html>');
    await page.click('#tab-Preferences');
    await page.click('#btnTemplate');
    await page.setInputFiles('#own-template', template);
    assert.match(await told(page, /safety/), /No shared text is named "safety"/);
    await context.close();
});
