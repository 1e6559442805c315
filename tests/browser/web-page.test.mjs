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

            // Save Ad: the desktop's bytes for these fields, the sample's with the new template,
            // under a name the title offers.
            await page.click('#btnSaveAd');
            assert.equal(await value(page, 'save-name'), 'Vintage brass desk lamp from a Paris café.bdl');
            await page.fill('#save-name', 'lamp-cards');
            const [saved] = await Promise.all([page.waitForEvent('download'), page.click('#save-ok')]);
            assert.equal(saved.suggestedFilename(), 'lamp-cards.bdl');
            const expected = Buffer.from(readFileSync(lamp).toString('latin1')
                .replace('templates/classic.tem\0', 'templates/cards.tem\0'), 'latin1');
            assert.ok(readFileSync(await saved.path()).equals(expected), 'the saved ad file differs from the desktop\'s');

            // Saved as Bidloom.bdl, it is a file in the downloads like any other name.
            await page.click('#btnSaveAd');
            await page.fill('#save-name', 'Bidloom.bdl');
            const [named] = await Promise.all([page.waitForEvent('download'), page.click('#save-ok')]);
            assert.equal(named.suggestedFilename(), 'Bidloom.bdl');
            assert.ok(readFileSync(await named.path()).equals(expected), 'Bidloom.bdl differs from the desktop\'s');
            assert.ok(await page.locator('#download-default').isHidden(), 'Save Ad kept a default ad');

            // Kept as the default ad, its own command, it fills the fields when the page opens again.
            await page.click('#keep-default');
            await page.waitForSelector('#download-default:visible');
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

// Opened from the file system, the preview keeps the page's origin and runs no script at all;
// served, it has an origin of its own where only the page's measuring script runs. Either way no
// script of the ad runs: neither its own nor its handlers, whatever they would reach.
for (const served of [false, true]) {
    test(`no script of the ad runs in the preview, ${served ? 'served' : 'from the file system'}`, async () => {
        const ran = "parent.postMessage('ran', '*'); parent.document.body.dataset.ran = 1";
        // A script of the page's own origin, as the page's policy allows its own files.
        const ownScript = path.join(work, 'ran.js');
        writeFileSync(ownScript, ran);
        const host = served ? await serve((request, response) => {
            if (request.url !== '/ran.js')
                return false;
            response.writeHead(200, { 'content-type': 'text/javascript' });
            response.end(ran);
            return true;
        }) : null;
        const context = await browser.newContext({ viewport: { width: 1280, height: 900 } });
        try {
            const page = await context.newPage();
            await page.goto(host ? host.url : pageUrl);
            await page.waitForSelector('body[data-ready=true]');
            await page.evaluate(() => {
                window.heard = [];
                addEventListener('message', event => window.heard.push(event.data));
            });
            await page.click('#tab-Item');
            await page.fill('#EdItemTitle', `<img src="x.png" onerror="${ran}"><script>${ran}</script>` +
                            `<script src="${served ? 'ran.js' : pathToFileURL(ownScript).href}"></script>` +
                            `<a id="run" href="javascript:${ran}">run</a>`);
            await page.click('#tab-Preferences');
            await page.fill('#edTemplate', 'templates/plain.tem');
            await page.click('#BtnGenAd');
            await page.waitForSelector('body[data-generated="1"]');
            await page.frameLocator('#preview').locator('#run').click();
            await page.waitForTimeout(300);
            assert.equal(await page.evaluate(() => document.body.dataset.ran), undefined);
            const heard = await page.evaluate(() => window.heard);
            assert.ok(!heard.includes('ran'), 'a script of the ad ran');
            // The ad's scripts are in the preview, not run.
            assert.ok(await page.frameLocator('#preview').locator('script:not([nonce])').count() >= 2);
            const sandbox = (await page.getAttribute('#preview', 'sandbox')).split(' ');
            if (served) {
                // The frame runs the page's script, which measures the ad, in an origin of its own.
                assert.deepEqual(sandbox, ['allow-scripts']);
                assert.ok(heard.some(data => data?.bidloomPreview), 'the preview measured nothing');
            } else {
                assert.deepEqual(sandbox, ['allow-same-origin']);
            }
        } finally {
            await context.close();
            host?.server.close();
        }
    });
}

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

// ---- The page as a seller found it wanting, each mended --------------------------------------

// A static host for the page on localhost, which also answers what onRequest takes.
async function serve(onRequest = () => false) {
    const { createServer } = await import('node:http');
    const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.svg': 'image/svg+xml',
                    '.webmanifest': 'application/manifest+json', '.png': 'image/png', '.jpg': 'image/jpeg' };
    const server = createServer((request, response) => {
        if (onRequest(request, response))
            return;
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
    return { server, url: `http://localhost:${server.address().port}/index.html` };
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

const classic = path.join(top, 'templates', 'classic.tem');

describe('the page as a seller tries it', () => {
    test('the preview follows the typing, and Copy and Download at once give the ad of the fields now', async () => {
        const context = await browser.newContext({ viewport: { width: 1280, height: 900 }, acceptDownloads: true });
        await context.grantPermissions(['clipboard-read', 'clipboard-write']);
        const { page, record } = await openPage(context);
        await page.click('#tab-Item');
        await page.fill('#EdItemTitle', 'Brass lamp');
        await page.frameLocator('#preview').getByText('Brass lamp').first().waitFor();

        // Typed, then Copy before the preview has caught up.
        await page.locator('#EdItemTitle').pressSequentially(', rewired');
        await page.click('#copy');
        await page.waitForFunction(() => /clipboard/.test(document.getElementById('status').textContent));
        const copied = await page.evaluate(() => navigator.clipboard.readText());
        const file = await savedAd(page, 'live.bdl');
        assert.equal(copied, clipboardText(desktopAd(file, classic, '--clipboard')));
        await page.frameLocator('#preview').getByText('Brass lamp, rewired').first().waitFor();
        assert.equal(await page.textContent('#count-title .count'), '19');
        assert.equal(await page.textContent('#count-description .count'), [...copied].length.toLocaleString('en'));

        // And Download out.htm, right after a key in the description.
        await page.locator('#EdDescription').pressSequentially('Solid.\nBrass');
        const [outHtm] = await Promise.all([page.waitForEvent('download'), page.click('#download-out')]);
        const now = await savedAd(page, 'live-2.bdl');
        assert.ok(readFileSync(await outHtm.path()).equals(desktopAd(now, classic)), 'out.htm is not the ad of the fields');
        assert.ok((await page.getAttribute('#preview', 'srcdoc')).includes('Solid.<br>\nBrass'));
        assert.deepEqual(record.errors, []);
        await context.close();
    });

    test('a fresh page starts with the template the desktop\'s package names', async () => {
        const context = await browser.newContext({ viewport: { width: 1280, height: 900 } });
        const { page, record } = await openPage(context);
        assert.equal(await value(page, 'edTemplate'), 'templates/classic.tem');
        await page.click('#BtnGenAd');
        await page.waitForSelector('body[data-generated="1"]');
        assert.equal(await page.evaluate(() => document.getElementById('message').open), false);
        assert.deepEqual(record.errors, []);
        await context.close();
    });

    test('two tabs keep each their own fields, and say so', async () => {
        const context = await browser.newContext({ viewport: { width: 1280, height: 900 } });
        const { page: a } = await openPage(context);
        await a.click('#tab-Item');
        await a.fill('#EdDescription', 'typed in A');
        await a.waitForTimeout(400); // kept a moment after the last key
        // A new tab starts with the fields typed last.
        const { page: b } = await openPage(context);
        assert.equal(await value(b, 'EdDescription'), 'typed in A');
        await b.click('#tab-Item');
        await b.fill('#EdItemTitle', 'typed in B');
        await a.fill('#EdDescription', 'typed in A, and more');
        await a.waitForTimeout(400);
        await b.fill('#EdItemTitle', 'typed in B, and more');
        await b.waitForTimeout(400);
        const told = await a.textContent('#status');

        await a.reload();
        await a.waitForSelector('body[data-ready=true]');
        assert.equal(await value(a, 'EdDescription'), 'typed in A, and more');
        assert.equal(await value(a, 'EdItemTitle'), '');
        await b.reload();
        await b.waitForSelector('body[data-ready=true]');
        assert.equal(await value(b, 'EdItemTitle'), 'typed in B, and more');
        assert.equal(await value(b, 'EdDescription'), 'typed in A');
        assert.match(told, /another tab/);

        // Kept as the default ad, the fields open in a new tab, not a draft typed before.
        await b.fill('#EdItemTitle', 'kept as the default ad');
        await b.click('#keep-default');
        await a.close();
        await b.close();
        const { page: c } = await openPage(context);
        assert.equal(await value(c, 'EdItemTitle'), 'kept as the default ad');
        assert.equal(await value(c, 'EdDescription'), 'typed in A');
        await context.close();
    });

    test('every message is in view and read out, a full storage\'s too', async () => {
        const context = await browser.newContext({ viewport: { width: 375, height: 700 } });
        // The browser's storage full for the fields.
        await context.addInitScript(() => {
            const setItem = Storage.prototype.setItem;
            Storage.prototype.setItem = function (key, text) {
                if (String(key).startsWith('bidloom.fields'))
                    throw new DOMException('full', 'QuotaExceededError');
                return setItem.call(this, key, text);
            };
        });
        const { page } = await openPage(context);
        const status = page.locator('#status');
        const inView = async () => {
            const box = await status.boundingBox();
            return box !== null && box.y >= 0 && box.y + box.height <= 700 && await status.isVisible();
        };
        await page.click('#tab-Item');
        await page.fill('#EdItemTitle', 'not kept');
        await page.waitForFunction(() => /keeps no more of the fields/.test(document.getElementById('status').textContent));
        assert.ok(await inView(), 'the storage\'s message is out of view');
        // Read out as it changes.
        assert.equal(await status.getAttribute('role'), 'status');
        assert.equal(await status.getAttribute('aria-live'), 'polite');

        await page.click('#keep-default');
        assert.match(await status.textContent(), /Kept as the default ad/);
        assert.ok(await inView(), 'the default ad\'s message is out of view');
        await page.click('#forget-default');
        assert.match(await status.textContent(), /forgotten/);
        assert.ok(await inView(), 'the forgotten message is out of view');
        await context.close();
    });

    test('a template chosen at once after typing keeps what was typed', async () => {
        const context = await browser.newContext({ viewport: { width: 1280, height: 900 } });
        const { page } = await openPage(context);
        await page.click('#tab-Item');
        await page.fill('#EdDescription', 'typed just now');
        // Within the moment before the typed text is kept: the chooser opened and a picture
        // clicked at once.
        await page.evaluate(() => {
            document.getElementById('btnTemplate').click();
            document.querySelector('#gallery [aria-label="Cards (cards.tem)"]').click();
        });
        assert.equal(await page.evaluate(() => document.getElementById('template-dialog').open), false);
        assert.equal(await value(page, 'EdDescription'), 'typed just now');
        await page.reload();
        await page.waitForSelector('body[data-ready=true]');
        assert.equal(await value(page, 'EdDescription'), 'typed just now');
        assert.equal(await value(page, 'edTemplate'), 'templates/cards.tem');
        await context.close();
    });

    test('a template of the seller\'s own too large to keep is said so', async () => {
        const context = await browser.newContext({ viewport: { width: 1280, height: 900 } });
        const { page } = await openPage(context);
        const big = path.join(work, 'big.tem');
        writeFileSync(big, `<html>${'<!-- padding -->'.repeat(350_000)}{ITEM.TITLE.TEXT}</html>`);
        await page.click('#tab-Preferences');
        await page.click('#btnTemplate');
        await page.setInputFiles('#own-template', big);
        await page.waitForFunction(() => /would not keep "big.tem"/.test(document.getElementById('status').textContent));
        assert.ok(await page.locator('#status').isVisible());
        assert.equal(await value(page, 'edTemplate'), 'big.tem');
        await page.waitForFunction(() => /The ad is 5,600,0\d\d bytes/.test(document.getElementById('made').textContent));
        await context.close();
    });

    test('an ad too large to show is said so, and the page goes on answering', async () => {
        const context = await browser.newContext({ viewport: { width: 1280, height: 900 } });
        const { page, record } = await openPage(context);
        await page.evaluate(() => {
            window.longest = 0;
            new PerformanceObserver(list => list.getEntries().forEach(e => { window.longest = Math.max(window.longest, e.duration); }))
                .observe({ type: 'longtask' });
        });
        const wide = path.join(work, 'repeat.tem');
        writeFileSync(wide, `<html>${'<p>{ITEM.DESCRIPTION.TEXT}</p>\n'.repeat(30)}</html>`);
        await page.click('#tab-Preferences');
        await page.click('#btnTemplate');
        await page.setInputFiles('#own-template', wide);
        await page.click('#tab-Item');
        await page.fill('#EdDescription', 'Brass. '.repeat(60_000));
        await page.waitForSelector('#preview-too-large:visible');
        assert.match(await page.textContent('#preview-too-large'), /The ad is 12,600,\d{3} bytes, too large to show here/);
        // No freeze of seconds on the page's own thread, as a preview of it would be.
        assert.ok(await page.evaluate(() => window.longest) < 2000, 'the page stopped answering');

        // An ad of 2.5 GB: more than the page's memory may hold.
        const huge = path.join(work, 'huge.tem');
        writeFileSync(huge, `<html>${'{ITEM.DESCRIPTION.TEXT}'.repeat(6000)}</html>`);
        await page.click('#tab-Preferences');
        await page.click('#btnTemplate');
        await page.setInputFiles('#own-template', huge);
        await page.waitForFunction(() => /too large for the memory a page may use/.test(document.getElementById('made').textContent),
                                   null, { timeout: 60000 });
        await page.click('#BtnGenAd');
        assert.match((await answer(page, 'OK')).text, /too large for the memory a page may use/);
        assert.ok(await page.evaluate(() => window.longest) < 2000, 'the page stopped answering');
        // And the page makes ads again.
        await page.click('#btnTemplate');
        await page.getByRole('button', { name: 'Classic (classic.tem)' }).click();
        await page.waitForFunction(() => /^The ad is [\d,]+ bytes, made/.test(document.getElementById('made').textContent));
        assert.deepEqual(record.errors, []);
        await context.close();
    });

    test('a picture loaded as an ad file is said not to be one', async () => {
        const context = await browser.newContext({ viewport: { width: 1280, height: 900 } });
        const { page } = await openPage(context);
        await page.click('#tab-Item');
        await page.fill('#EdItemTitle', 'kept');
        await loadAd(page, path.join(top, 'samples', 'lamp.jpg'), false);
        assert.deepEqual(await answer(page, 'OK'),
                         { caption: 'Error!', text: '"lamp.jpg" is a picture, not an ad file: nothing is loaded' });
        assert.equal(await value(page, 'EdItemTitle'), 'kept');
        await context.close();
    });

    test('on a phone the commands are in reach and the address fields are the phone\'s', async () => {
        const context = await browser.newContext({ viewport: { width: 375, height: 667 }, isMobile: true, hasTouch: true });
        const { page } = await openPage(context);
        const commands = ['btnNewAd', 'btnLoadAd', 'btnSaveAd', 'BtnGenAd', 'BtnView', 'btnHelp'];
        const outOfReach = async () => {
            const out = [];
            for (const id of commands) {
                const box = await page.locator(`#${id}`).boundingBox();
                if (!box || box.y < 0 || box.y + box.height > 667 || box.x < 0 || box.x + box.width > 375)
                    out.push(id);
            }
            return out;
        };
        assert.deepEqual(await outOfReach(), []);
        await page.click('#tab-Item');
        await page.locator('#EdDescription').scrollIntoViewIfNeeded();
        await page.locator('#findings-title').scrollIntoViewIfNeeded();
        assert.deepEqual(await outOfReach(), []);

        const attributes = await page.evaluate(() => Object.fromEntries(
            ['EDName', 'EDEmail', 'EdHomePage', 'EdAuctionLink', 'EdImage1', 'EdImage2', 'EdBckgndImage', 'edTemplate']
                .map(id => { const el = document.getElementById(id); return [id, [el.type, el.spellcheck, el.autocomplete]]; })));
        assert.deepEqual(attributes, {
            EDName: ['text', true, 'name'],
            EDEmail: ['email', false, 'email'],
            EdHomePage: ['url', false, 'url'],
            EdAuctionLink: ['url', false, 'off'],
            EdImage1: ['url', false, 'off'],
            EdImage2: ['url', false, 'off'],
            EdBckgndImage: ['url', false, 'off'],
            edTemplate: ['text', false, 'off'],
        });
        assert.equal(await page.getAttribute('#ad', 'autocomplete'), null);
        assert.ok(await page.evaluate(() => document.documentElement.scrollWidth <= window.innerWidth));
        await page.screenshot({ path: path.join(work, 'phone-commands.png') });
        await context.close();
    });

    for (const served of [false, true]) {
        test(`the phone's width tells of sideways scrolling in the preview, ${served ? 'served' : 'from the file system'}`, async () => {
            const host = served ? await serve() : null;
            const context = await browser.newContext({ viewport: { width: 1280, height: 900 } });
            try {
                const page = await context.newPage();
                await page.goto(host ? host.url : pageUrl);
                await page.waitForSelector('body[data-ready=true]');
                const table = path.join(work, 'table.tem');
                writeFileSync(table, '<html><table width="700"><tr><td>{ITEM.TITLE.TEXT}</td></tr></table></html>');
                await page.click('#tab-Preferences');
                await page.click('#btnTemplate');
                await page.setInputFiles('#own-template', table);
                await page.click('#preview-phone');
                assert.equal(await page.getAttribute('#preview-phone', 'aria-pressed'), 'true');
                await page.waitForFunction(() => /At a phone's 375 px the ad scrolls sideways: it is 70\d px wide/
                    .test(document.getElementById('sideways').textContent));
                // A shipped template fits.
                await page.click('#btnTemplate');
                await page.getByRole('button', { name: 'Classic (classic.tem)' }).click();
                await page.waitForFunction(() => /At a phone's 375 px the ad fits/.test(document.getElementById('sideways').textContent));
                if (served) {
                    // A measurement from anywhere but the preview's frame is not taken, though it
                    // carries the preview's nonce.
                    await page.evaluate(() => {
                        const nonce = /nonce="([^"]+)"/.exec(document.getElementById('preview').srcdoc)[1];
                        postMessage({ bidloomPreview: nonce, kind: 'shown', width: 375, wide: 900 }, '*');
                        return new Promise(resolve => setTimeout(resolve, 200));
                    });
                    assert.match(await page.textContent('#sideways'), /At a phone's 375 px the ad fits/);
                }
                await page.click('#preview-desktop');
                await page.waitForFunction(() => /^At \d+ px the ad fits/.test(document.getElementById('sideways').textContent));
            } finally {
                await context.close();
                host?.server.close();
            }
        });
    }

    test('the checker\'s phone rules find on the page what check --ad finds', async () => {
        const context = await browser.newContext({ viewport: { width: 1280, height: 900 }, acceptDownloads: true });
        const { page, record } = await openPage(context);
        const templ = path.join(work, 'phone.tem');
        writeFileSync(templ, '<html><p style="font-size:11px">{ITEM.TITLE.TEXT}</p><table width="400"><tr><td>x</td>' +
            '</tr></table><font size="1">{ITEM.DESCRIPTION.TEXT}</font></html>');
        await page.click('#tab-Item');
        // 81 characters, each of them the Windows-1252 reference &#937; in the ad file.
        await page.fill('#EdItemTitle', '\u03a9'.repeat(81));
        await page.fill('#EdDescription', 'Solid brass. '.repeat(70));
        await page.click('#tab-Preferences');
        await page.click('#btnTemplate');
        await page.setInputFiles('#own-template', templ);
        await page.click('#BtnGenAd');
        await page.waitForSelector('body[data-generated="1"]');
        const phoneRules = ['mobile-summary', 'small-font', 'phone-width', 'summary-missing', 'title-length'];
        const listed = await page.locator('#findings li').evaluateAll(items => items.map(li =>
            `${li.querySelector('.where').textContent} ${li.querySelector('code').textContent}`));
        const onPage = listed.filter(f => !f.startsWith('Template') && phoneRules.includes(f.split(' ').pop()));

        const file = await savedAd(page, 'phone.bdl');
        let out;
        try {
            out = runCli(['check', templ, '--ad', file], { encoding: 'utf8' });
        } catch (failed) {
            out = String(failed.stdout);
        }
        const byCli = [];
        for (const line of out.split('\n').filter(Boolean)) {
            const inAd = line.startsWith(`${templ}[${file}]:`);
            const rest = inAd ? line.slice(`${templ}[${file}]:`.length)
                : line.startsWith(`${file}:`) ? line.slice(`${file}:`.length) : null;
            const [, row, column, rule] = /^(\d+):(\d+): ([a-z-]+): /.exec(rest ?? '') ?? [];
            if (rule && phoneRules.includes(rule))
                byCli.push(inAd ? `Ad ${row}:${column} ${rule}` : `Fields ${rule}`);
        }
        assert.deepEqual([...new Set(onPage.map(f => f.split(' ').pop()))].sort(),
                         ['phone-width', 'small-font', 'summary-missing', 'title-length']);
        assert.deepEqual(onPage.sort(), byCli.sort());
        assert.deepEqual(record.errors, []);
        await context.close();
    });

    test('an ad file\'s lone line breaks give the same ad before and after Save and Load', async () => {
        const context = await browser.newContext({ viewport: { width: 1280, height: 900 }, acceptDownloads: true });
        const { page } = await openPage(context);
        const lone = path.join(work, 'lone.bdl');
        writeFileSync(lone, Buffer.from(readFileSync(path.join(top, 'samples', 'kettle.bdl')).toString('latin1')
            .replace(/\r\n/, '\n').replace(/\r\n/, '\r'), 'latin1'));
        await loadAd(page, lone, true);
        const made = () => page.evaluate(() => document.body.dataset.made);
        const shown = () => page.waitForFunction(() => document.getElementById('preview').srcdoc.includes('Electric kettle'));
        await shown();
        const first = await page.getAttribute('#preview', 'srcdoc');
        assert.ok(first.includes('heating element and a limescale filter.<br>\nBoils'), 'a lone LF is no line break');
        const again = await savedAd(page, 'again.bdl');
        const before = await made();
        await loadAd(page, again, true);
        await page.waitForFunction(n => document.body.dataset.made !== n, before);
        await shown();
        assert.equal(await page.getAttribute('#preview', 'srcdoc'), first);
        const [outHtm] = await Promise.all([page.waitForEvent('download'), page.click('#download-out')]);
        assert.ok(readFileSync(await outHtm.path()).equals(desktopAd(lone, path.join(top, 'templates', 'plain.tem'))));
        await context.close();
    });

    test('the summary has its page, and Save and Load keep it, typed at once after the description', async () => {
        const context = await browser.newContext({ viewport: { width: 1280, height: 900 }, acceptDownloads: true });
        const { page, record } = await openPage(context);
        await loadAd(page, lamp, true);
        await page.click('#tab-Item');
        await page.fill('#EdDescription', 'A brass lamp\nrewired');
        // The summary typed within the moment before the description is kept.
        await page.click('#tab-Summary');
        await page.fill('#EdSummary', 'Brass lamp\n<ul><li>rewired</li></ul>');
        // Counted as the window counts it: the line break as <br> and a line feed.
        assert.equal(await page.textContent('#count-summary .count'), '40');
        assert.equal(await page.getAttribute('#EdSummary', 'title'),
                     'Type what a phone shows of the item; left empty, it is made from the description');
        const saved = await savedAd(page, 'summary.bdl');
        const bytes = readFileSync(saved);
        const pieces = bytes.subarray(1).toString('latin1').split('\0');
        assert.equal(pieces[10], 'A brass lamp\r\nrewired');
        assert.equal(pieces[20], 'Brass lamp\r\n<ul><li>rewired</li></ul>');
        assert.equal(pieces.length, 22); // the last NUL ends the summary
        assert.ok(runCli(['show', saved]).toString().includes('ITEM.SUMMARY.TEXT=Brass lamp\\r\\n<ul><li>rewired</li></ul>\n'));

        // A file without one loads with none; the saved one brings it back, and its ad is the desktop's.
        // A file is read in the background: each check waits for its fields to arrive.
        const summaryIs = text => page.waitForFunction(
            expected => document.getElementById('EdSummary').value === expected, text);
        await loadAd(page, lamp, false);
        await summaryIs('');
        assert.equal(await value(page, 'EdSummary'), '');
        assert.equal(await page.textContent('#count-summary .count'), '0');
        await loadAd(page, saved, false);
        await summaryIs('Brass lamp\n<ul><li>rewired</li></ul>');
        assert.equal(await value(page, 'EdSummary'), 'Brass lamp\n<ul><li>rewired</li></ul>');
        await page.waitForFunction(() => document.getElementById('preview').srcdoc.includes('typeof="Product"><span'));
        const [outHtm] = await Promise.all([page.waitForEvent('download'), page.click('#download-out')]);
        const template = path.join(top, 'templates', 'classic.tem');
        assert.ok(readFileSync(await outHtm.path()).equals(desktopAd(saved, template)));
        assert.deepEqual(record.errors, []);
        await context.close();
    });

    test('a draft kept by the page before it had the summary comes back, with no summary', async () => {
        const context = await browser.newContext({ viewport: { width: 1280, height: 900 } });
        const { page } = await openPage(context);
        await page.evaluate(() => {
            const texts = Array.from({ length: 20 }, () => '');
            texts[0] = 'Kept before';
            localStorage.setItem('bidloom.fields.earlier', JSON.stringify({
                at: Date.now() + 60_000, texts, colors: [0, 0, 0, 0, 0, 0, 0, 16777215] }));
        });
        // A new tab opens with the newest draft of any tab.
        const { page: other } = await openPage(context);
        assert.equal(await value(other, 'EdItemTitle'), 'Kept before');
        assert.equal(await value(other, 'EdSummary'), '');
        await context.close();
    });

    test('served, the preview\'s pictures are asked for without the page\'s address', async () => {
        const asked = [];
        const picture = readFileSync(path.join(top, 'samples', 'lamp.jpg'));
        const { server, url } = await serve((request, response) => {
            if (!request.url.startsWith('/picture.jpg'))
                return false;
            asked.push(request.headers.referer ?? null);
            response.writeHead(200, { 'content-type': 'image/jpeg' });
            response.end(picture);
            return true;
        });
        const context = await browser.newContext({ viewport: { width: 1280, height: 900 } });
        try {
            const page = await context.newPage();
            await page.goto(url);
            await page.waitForSelector('body[data-ready=true]');
            await page.click('#tab-Options');
            await page.fill('#EdImage1', 'picture.jpg');
            // The preview has an origin of its own: the picture is looked at from inside it.
            await page.frameLocator('#preview').locator('img[src="picture.jpg"]')
                .evaluate(img => img.complete || new Promise(resolve => img.addEventListener('load', resolve)));
            assert.ok(asked.length > 0, 'the picture was not asked for');
            assert.deepEqual(asked.filter(Boolean), []);
        } finally {
            await context.close();
            server.close();
        }
    });
});
