// The web edition in headless Chromium, used as a seller uses it, opened from the file system at
// a phone's width and at a desktop's: Load Ad of a sample, a template from the gallery, Generate,
// Copy (the clipboard read back), Download out.htm, Save Ad (a file and the default ad), a reload
// that brings the default ad back, New Ad, a legacy file, a file over the size limit. Every
// result is compared with what the desktop gives; the page asks for nothing but its own files and
// logs no error. No script of an ad runs in its preview; the page works by keyboard alone at
// 320 px; served, it opens again offline.
//   BIDLOOM_WEB_DIR (build/web), BIDLOOM_CLI (build/dev/program/bidloom-cli), CHROMIUM

import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { accessSync, constants, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { chromium } from 'playwright-core';
import { clipboardText, runCli, shownFields, top, webDir } from '../web/desktop.mjs';

function findChromium() {
    if (process.env.CHROMIUM)
        return process.env.CHROMIUM;
    for (const dir of (process.env.PATH ?? '').split(path.delimiter)) {
        for (const name of ['chromium', 'chromium-browser']) {
            try {
                accessSync(path.join(dir, name), constants.X_OK);
                return path.join(dir, name);
            } catch {
                // not in this folder
            }
        }
    }
    throw new Error('no chromium on PATH; set CHROMIUM to the browser to use');
}

const pageUrl = pathToFileURL(path.join(webDir, 'index.html')).href;
const ownFiles = pathToFileURL(webDir).href + '/';
const lamp = path.join(top, 'samples', 'lamp.bdl');
const records = path.join(top, 'samples', 'records.lwk');

let browser;
let work;
before(async () => {
    work = mkdtempSync(path.join(os.tmpdir(), 'bidloom-web-page-'));
    browser = await chromium.launch({
        executablePath: findChromium(),
        // Chromium refuses to start as root inside its sandbox; every other user keeps it.
        chromiumSandbox: process.getuid?.() !== 0,
        args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
               '--disable-component-update', '--disable-sync'],
    });
});
after(async () => {
    await browser?.close();
    rmSync(work, { recursive: true, force: true });
});

// A page that records what it asks for and what it logs.
async function openPage(context) {
    const page = await context.newPage();
    const record = { requests: [], errors: [] };
    page.on('request', request => record.requests.push(request.url()));
    page.on('console', message => message.type() === 'error' && record.errors.push(message.text()));
    page.on('pageerror', error => record.errors.push(String(error)));
    await page.goto(pageUrl);
    await page.waitForSelector('body[data-ready=true]');
    return { page, record };
}

// Answers the message box the command shows; returns its caption and text.
async function answer(page, button) {
    const dialog = page.locator('#message[open]');
    await dialog.waitFor();
    const told = { caption: await page.textContent('#message-caption'), text: await page.textContent('#message-text') };
    await dialog.getByRole('button', { name: button, exact: true }).click();
    await page.waitForFunction(() => !document.getElementById('message').open);
    return told;
}

async function loadAd(page, file, clear) {
    await page.click('#btnLoadAd');
    const chooser = page.waitForEvent('filechooser');
    const question = await answer(page, clear ? 'Yes' : 'No');
    assert.deepEqual(question, {
        caption: 'Warning!',
        text: 'You are about to clear all the text fields.  Are you sure you want to proceed?',
    });
    await (await chooser).setFiles(file);
}

const value = (page, id) => page.inputValue(`#${id}`);
const desktopAd = (adFile, template, ...more) => runCli(['generate', adFile, '-t', template, ...more]);

for (const width of [375, 1280]) {
    describe(`the page at ${width} px`, () => {
        test('a seller makes, copies, downloads and saves an ad', async () => {
            const context = await browser.newContext({ viewport: { width, height: 900 }, acceptDownloads: true });
            await context.grantPermissions(['clipboard-read', 'clipboard-write']);
            const { page, record } = await openPage(context);

            // Every control has a name a screen reader speaks: a label, or a button's caption.
            const unnamed = await page.evaluate(() => [...document.querySelectorAll('input, textarea, button, a')]
                .filter(el => el.type !== 'file' || !el.hidden)
                .filter(el => !(el.labels?.length || el.textContent.trim() || el.getAttribute('aria-label')))
                .filter(el => !el.closest('[hidden]') && el.id !== 'copy-buffer')
                .map(el => el.id || el.outerHTML.slice(0, 60)));
            assert.deepEqual(unnamed, []);
            // The window's initial values.
            await page.click('#tab-Item');
            assert.equal(await value(page, 'cbTitleSize'), '5');
            assert.equal(await value(page, 'cbSubTitleSize'), '4');
            assert.equal(await value(page, 'cbDescriptionSize'), '3');
            assert.equal(await value(page, 'EdItemTitle'), '');

            await loadAd(page, lamp, true);
            const shown = shownFields(lamp);
            await page.waitForFunction(t => document.getElementById('EdItemTitle').value === t, shown.get('ITEM.TITLE.TEXT'));
            assert.equal(await value(page, 'EdItemSubTitle'), shown.get('ITEM.SUBTITLE.TEXT'));
            assert.equal((await value(page, 'EdDescription')).replace(/\n/g, '\r\n'), shown.get('ITEM.DESCRIPTION.TEXT'));

            // A template from the gallery, by its picture.
            await page.click('#tab-Preferences');
            await page.click('#btnTemplate');
            await page.getByRole('button', { name: 'Cards (cards.tem)' }).click();
            assert.equal(await value(page, 'edTemplate'), 'templates/cards.tem');
            const template = path.join(top, 'templates', 'cards.tem');

            await page.click('#BtnGenAd');
            await page.waitForSelector('body[data-generated="1"]');
            const preview = page.frameLocator('#preview');
            await preview.getByText(shown.get('ITEM.TITLE.TEXT').replace(/&#937;/g, 'Ω')).first().waitFor();
            assert.ok(await page.locator('#findings li').count() > 0, 'the checks find the samples\' http pictures');

            // View Ad: the same ad on the whole page, until Esc.
            await page.click('#BtnView');
            await page.waitForSelector('#view-dialog[open]');
            await page.frameLocator('#view').getByText(shown.get('ITEM.TITLE.TEXT').replace(/&#937;/g, 'Ω')).first().waitFor();
            await page.keyboard.press('Escape');
            await page.waitForSelector('#view-dialog:not([open])', { state: 'attached' });

            await page.click('#copy');
            await page.waitForFunction(() => /clipboard/.test(document.getElementById('status').textContent));
            assert.equal(await page.evaluate(() => navigator.clipboard.readText()),
                         clipboardText(desktopAd(lamp, template, '--clipboard')));

            const [outHtm] = await Promise.all([page.waitForEvent('download'), page.click('#download-out')]);
            assert.equal(outHtm.suggestedFilename(), 'out.htm');
            assert.ok(readFileSync(await outHtm.path()).equals(desktopAd(lamp, template)), 'out.htm differs from the desktop\'s');

            // Save Ad: the desktop's bytes for these fields, the sample's with the new template.
            await page.click('#btnSaveAd');
            await page.fill('#save-name', 'lamp-cards');
            const [saved] = await Promise.all([page.waitForEvent('download'), page.click('#save-ok')]);
            assert.equal(saved.suggestedFilename(), 'lamp-cards.bdl');
            const expected = Buffer.from(readFileSync(lamp).toString('latin1')
                .replace('templates/classic.tem\0', 'templates/cards.tem\0'), 'latin1');
            assert.ok(readFileSync(await saved.path()).equals(expected), 'the saved ad file differs from the desktop\'s');

            // Saved as the default ad, it fills the fields when the page opens again.
            await page.click('#btnSaveAd');
            await page.fill('#save-name', 'Bidloom.bdl');
            await page.click('#save-ok');
            await page.waitForSelector('#default-ad:not([hidden])');
            await page.reload();
            await page.waitForSelector('body[data-ready=true]');
            assert.equal(await value(page, 'EdItemTitle'), shown.get('ITEM.TITLE.TEXT').replace(/&#937;/g, 'Ω'));
            assert.equal(await value(page, 'edTemplate'), 'templates/cards.tem');
            const [kept] = await Promise.all([page.waitForEvent('download'), page.click('#download-default')]);
            assert.ok(readFileSync(await kept.path()).equals(expected), 'the default ad differs from what was saved');

            // What is typed survives a reload before any Save Ad.
            await page.click('#tab-Item');
            await page.fill('#EdItemTitle', 'Typed, not saved: €5');
            await page.reload();
            await page.waitForSelector('body[data-ready=true]');
            assert.equal(await value(page, 'EdItemTitle'), 'Typed, not saved: €5');

            // New Ad: the texts emptied, the sizes back, the template kept.
            await page.click('#btnNewAd');
            await answer(page, 'Yes');
            await page.waitForFunction(() => document.getElementById('EdItemTitle').value === '');
            assert.equal(await value(page, 'cbTitleSize'), '5');
            assert.equal(await value(page, 'edTemplate'), 'templates/cards.tem');

            // A legacy file, the fields not cleared first.
            await loadAd(page, records, false);
            const legacy = shownFields(records);
            await page.waitForFunction(t => document.getElementById('EdItemTitle').value === t, legacy.get('ITEM.TITLE.TEXT'));

            // A file over the size limit is refused with the desktop's message.
            const big = path.join(work, 'big.bdl');
            writeFileSync(big, Buffer.alloc(4_000_001, 0x41));
            await loadAd(page, big, false);
            assert.deepEqual(await answer(page, 'OK'), { caption: 'Error!', text: '"big.bdl" is too large for an ad file' });
            assert.equal(await value(page, 'EdItemTitle'), legacy.get('ITEM.TITLE.TEXT'));

            // A phone's width needs no sideways scrolling.
            assert.ok(await page.evaluate(() => document.documentElement.scrollWidth <= window.innerWidth),
                      'the page is wider than the window');
            await page.screenshot({ path: path.join(work, `page-${width}.png`), fullPage: true });
            await context.close();

            const foreign = record.requests.filter(url => !url.startsWith(ownFiles) && !url.startsWith('blob:'));
            assert.deepEqual(foreign, [], 'the page asked for more than its own files');
            assert.deepEqual(record.errors, []);
        });
    });
}

test('no script of the ad runs in the preview', async () => {
    const context = await browser.newContext({ viewport: { width: 1280, height: 900 } });
    const { page } = await openPage(context);
    await page.click('#tab-Item');
    await page.fill('#EdItemTitle', '<img src="x.png" onerror="parent.document.body.dataset.ran = 1">' +
                    '<script>parent.document.body.dataset.ran = 1</script>');
    await page.click('#tab-Preferences');
    await page.fill('#edTemplate', 'templates/plain.tem');
    await page.click('#BtnGenAd');
    await page.waitForSelector('body[data-generated="1"]');
    await page.waitForTimeout(300);
    assert.equal(await page.evaluate(() => document.body.dataset.ran), undefined);
    assert.ok((await page.getAttribute('#preview', 'srcdoc')).includes('<script>'));
    await context.close();
});

// Served over http from localhost (as from any static host, https elsewhere), the page keeps its
// files with its service worker and opens again with the server gone.
test('served, the page opens again offline', async () => {
    const { createServer } = await import('node:http');
    const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.svg': 'image/svg+xml',
                    '.webmanifest': 'application/manifest+json', '.png': 'image/png', '.jpg': 'image/jpeg' };
    const server = createServer((request, response) => {
        const file = path.join(webDir, decodeURIComponent(new URL(request.url, 'http://localhost').pathname));
        try {
            const body = readFileSync(file.endsWith('/') ? path.join(file, 'index.html') : file);
            response.writeHead(200, { 'content-type': types[path.extname(file)] ?? 'application/octet-stream' });
            response.end(body);
        } catch {
            response.writeHead(404);
            response.end();
        }
    });
    await new Promise(resolve => server.listen(0, '127.0.0.1', resolve));
    const address = `http://localhost:${server.address().port}/index.html`;
    const context = await browser.newContext({ viewport: { width: 375, height: 800 } });
    try {
        const page = await context.newPage();
        const errors = [];
        page.on('console', message => message.type() === 'error' && errors.push(message.text()));
        await page.goto(address);
        await page.waitForSelector('body[data-ready=true]');
        await page.evaluate(() => navigator.serviceWorker.ready);
        assert.equal(await page.evaluate(() => document.querySelector('link[rel=manifest]')?.getAttribute('href')),
                     'bidloom.webmanifest');
        await new Promise(resolve => server.close(resolve));
        await context.setOffline(true);
        await page.reload();
        await page.waitForSelector('body[data-ready=true]');
        await page.click('#tab-Preferences');
        await page.fill('#edTemplate', 'templates/classic.tem');
        await page.click('#BtnGenAd');
        await page.waitForSelector('body[data-generated="1"]');
        assert.deepEqual(errors, []);
    } finally {
        server.close();
        await context.close();
    }
});

test('by keyboard alone, at the narrowest phone', async () => {
    const context = await browser.newContext({ viewport: { width: 320, height: 700 } });
    const { page, record } = await openPage(context);
    assert.ok(await page.evaluate(() => document.documentElement.scrollWidth <= window.innerWidth),
              'the page is wider than the window');
    // The page tabs come first; the arrow keys move between them, Tab into the page shown.
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'tab-Item');
    await page.keyboard.press('ArrowRight');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'tab-Preferences');
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'EDName');
    await page.keyboard.type('Élise');
    // Through the page to Choose: the chooser opens and a template is picked by keys.
    while (await page.evaluate(() => document.activeElement.id) !== 'btnTemplate')
        await page.keyboard.press('Tab');
    await page.keyboard.press('Enter');
    await page.waitForSelector('#template-dialog[open]');
    await page.getByRole('button', { name: 'Classic (classic.tem)' }).focus();
    await page.keyboard.press('Enter');
    assert.equal(await page.inputValue('#edTemplate'), 'templates/classic.tem');
    while (await page.evaluate(() => document.activeElement.id) !== 'BtnGenAd')
        await page.keyboard.press('Tab');
    await page.keyboard.press('Enter');
    await page.waitForSelector('body[data-generated="1"]');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'result-title');
    assert.ok((await page.getAttribute('#preview', 'srcdoc')).includes('Élise'));
    assert.deepEqual(record.errors, []);
    await context.close();
});
