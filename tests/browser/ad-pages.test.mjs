// Every shipped template, expanded by the shipped bidloom-cli with every shipped sample ad, loaded
// in headless Chromium as a seller's browser loads out.htm, at the widths of a small and a common
// phone, a tablet and a desktop: no console error, every text of the ad in the page exactly, no
// sideways scrolling, pictures within the window, and nothing that runs. An ad whose pictures are
// https addresses, as a real listing's are, passes "bidloom-cli check --ad" with every template.

import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { cpSync, mkdirSync, readFileSync, readdirSync } from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { launchChromium } from './chromium.mjs';

const programDir = path.resolve(process.env.BIDLOOM_PROGRAM_DIR ?? 'build/dev/program');
const artefactDir = path.resolve(process.env.BIDLOOM_ARTEFACT_DIR ?? 'build/dev/browser');
const cli = path.join(programDir, 'bidloom-cli');
const viewportWidths = [320, 375, 768, 1280];
const screenshotWidth = 375;
const testAds = path.resolve(path.dirname(new URL(import.meta.url).pathname), 'ads');
// The pictures of the https ad are served from the samples' files: nothing leaves the machine.
const picturesHost = 'https://pictures.example/';

const filesIn = (folder, pattern) =>
    readdirSync(path.join(programDir, folder)).filter((name) => pattern.test(name)).sort();
const templates = filesIn('templates', /\.tem$/);
const samples = filesIn('samples', /\.(bdl|lwk)$/).map((name) => path.join(programDir, 'samples', name));
const httpsAd = path.join(testAds, 'https-pictures.bdl');

// The fields as the program reads them: one KEY=value line each, \r \n \\ written out.
function fieldsOf(sample) {
    const out = execFileSync(cli, ['show', sample], { encoding: 'utf8' });
    const fields = new Map();
    for (const line of out.split('\n').filter(Boolean)) {
        const at = line.indexOf('=');
        const value = line.slice(at + 1).replace(/\\(.)/g,
            (_, c) => ({ r: '\r', n: '\n', '\\': '\\' })[c]);
        fields.set(line.slice(0, at), value);
    }
    return fields;
}

// Node's TextDecoder takes windows-1252 for Latin-1 and loses the euro sign with the rest of
// 0x80 to 0x9F; the five bytes Windows leaves undefined stand for themselves, as in the program.
const cp1252High = '\u20AC\u0081\u201A\u0192\u201E\u2026\u2020\u2021\u02C6\u2030\u0160\u2039' +
                   '\u0152\u008D\u017D\u008F\u0090\u2018\u2019\u201C\u201D\u2022\u2013\u2014' +
                   '\u02DC\u2122\u0161\u203A\u0153\u009D\u017E\u0178';
const fromCp1252 = (bytes) => Array.from(bytes, (byte) =>
    byte >= 0x80 && byte < 0xA0 ? cp1252High[byte - 0x80] : String.fromCharCode(byte)).join('');

// The program writes a character Windows-1252 cannot hold as a reference such as &#937;, and
// shows it as that character again; the page's text is compared in the same terms.
const cp1252 = new Set(fromCp1252(Array.from({ length: 256 }, (_, i) => i)));
const foldReferences = (text) => text.replace(/&#(\d+);/g, (reference, digits) => {
    const character = String.fromCodePoint(Number(digits));
    return cp1252.has(character) ? reference : character;
});

// Where the expansion put each text: in the page's text, or inside a tag (an address, a font).
function placedAsText(html, value) {
    const shown = [];
    for (let at = html.indexOf(value); at !== -1; at = html.indexOf(value, at + 1)) {
        const before = html.slice(0, at);
        const inTag = before.lastIndexOf('<') > before.lastIndexOf('>');
        const rawText = /<(style|script|title)\b[^>]*>(?:(?!<\/\1)[\s\S])*$/i.test(before);
        if (!inTag && !rawText)
            shown.push(at);
    }
    return shown.length > 0;
}

const normalised = (text) => text.replace(/\s+/g, ' ').trim();

let browser;
before(async () => {
    mkdirSync(artefactDir, { recursive: true });
    // The pages sit beside a samples folder, as out.htm does beside the program's.
    cpSync(path.join(programDir, 'samples'), path.join(artefactDir, 'samples'),
           { recursive: true });
    browser = await launchChromium();
});
after(async () => browser?.close());

test('the program ships templates and sample ads with é, € and Ω in their texts', () => {
    assert.ok(templates.length > 0, `no templates in ${programDir}`);
    assert.ok(samples.length > 0, `no sample ads in ${programDir}`);
    for (const sample of [...samples, httpsAd]) {
        const texts = [...fieldsOf(sample)].filter(([key]) => key.endsWith('.TEXT'))
                          .map(([, value]) => value).join(' ');
        for (const character of ['é', '€', 'Ω'])
            assert.ok(texts.includes(character), `${sample} has no ${character}`);
    }
});

for (const template of templates) {
    describe(template, () => {
        test('check --ad is clean for an ad with https pictures', () => {
            const templatePath = path.join(programDir, 'templates', template);
            const check = spawnSync(cli, ['check', templatePath, '--ad', httpsAd], { encoding: 'utf8' });
            // The warnings kept on purpose, as tests/support/ShippedTemplates.h has them: this
            // ad has no summary of the seller's own, so the templates place no summary block and
            // the marketplace cuts its own; the showcase's line of thanks is set in the smallest
            // size.
            const kept = line => line.includes(': summary-missing: warning: ') ||
                (template === 'showcase.tem' && line.includes(': small-font: warning: '));
            const findings = check.stdout.split('\n').filter(line => !kept(line)).join('\n');
            assert.equal(findings + check.stderr, '', 'findings');
            assert.equal(check.status, 0);
        });
        for (const sample of [...samples, httpsAd]) {
            test(path.basename(sample), async () => {
                const name = `${path.parse(template).name}-${path.parse(sample).name}`;
                const page = path.join(artefactDir, `${name}.htm`);
                execFileSync(cli, ['generate', sample,
                                   '-t', path.join(programDir, 'templates', template),
                                   '-o', page]);

                const tab = await browser.newPage({ viewport: { width: screenshotWidth, height: 800 } });
                const errors = [];
                tab.on('console', (message) => {
                    if (message.type() === 'error')
                        errors.push(message.text());
                });
                tab.on('pageerror', (error) => errors.push(error.message));
                const network = [];
                await tab.route(/^(?!file:|data:)/, (route) => {
                    const url = route.request().url();
                    if (url.startsWith(picturesHost)) {
                        return route.fulfill({ contentType: 'image/jpeg', body: readFileSync(
                            path.join(programDir, 'samples', url.slice(picturesHost.length))) });
                    }
                    network.push(url);
                    return route.abort();
                });
                await tab.goto(pathToFileURL(page).href, { waitUntil: 'load' });
                await tab.screenshot({ path: path.join(artefactDir, `${name}.png`), fullPage: true });

                const layouts = [];
                for (const width of viewportWidths) {
                    await tab.setViewportSize({ width, height: 800 });
                    layouts.push(await tab.evaluate((width) => ({
                        width,
                        scrollWidth: document.documentElement.scrollWidth,
                        pictures: [...document.images].map((image) => {
                            const box = image.getBoundingClientRect();
                            return { src: image.getAttribute('src'), left: box.left, right: box.right };
                        }),
                    }), width));
                }

                const seen = await tab.evaluate(() => ({
                    charset: document.characterSet,
                    text: document.body?.textContent ?? '',
                    pictures: [...document.images].map((image) => ({ src: image.getAttribute('src'),
                        loaded: image.complete && image.naturalWidth > 0 })),
                    active: [...document.querySelectorAll('*')].flatMap((element) => {
                        const found = [];
                        if (/^(script|iframe|object|embed|applet|frame)$/i.test(element.localName))
                            found.push(`<${element.localName}>`);
                        for (const attribute of element.attributes) {
                            if (/^on/i.test(attribute.name) ||
                                /^\s*javascript:/i.test(attribute.value))
                                found.push(`${element.localName} ${attribute.name}`);
                        }
                        return found;
                    }),
                }));
                await tab.close();

                assert.deepEqual(errors, [], 'console errors');
                assert.deepEqual(network, [], 'the page reached for the network');
                assert.deepEqual(seen.active, [], 'script in the page');

                const html = foldReferences(fromCp1252(readFileSync(page)));
                const pageText = normalised(seen.text);
                const fields = fieldsOf(sample);
                assert.ok(placedAsText(html, fields.get('ITEM.TITLE.TEXT')),
                          'the title is not in the page\'s text');
                for (const [key, value] of fields) {
                    const placed = key === 'ITEM.DESCRIPTION.TEXT' ? value.replace(/\r/g, '<br>')
                                                                   : value;
                    if (!key.endsWith('.TEXT') || value === '' || !placedAsText(html, placed))
                        continue;
                    for (const line of value.split(/\r\n|\r|\n/).map(normalised).filter(Boolean))
                        assert.ok(pageText.includes(line),
                                  `${key}: "${line}" is not in the page's text ` +
                                  `(read as ${seen.charset}): "${pageText}"`);
                }

                for (const picture of seen.pictures)
                    assert.ok(picture.loaded, `${picture.src} did not load`);
                for (const layout of layouts) {
                    assert.ok(layout.scrollWidth <= layout.width,
                              `the page is ${layout.scrollWidth} pixels wide in a ` +
                              `${layout.width}-pixel window: it scrolls sideways`);
                    for (const picture of layout.pictures) {
                        assert.ok(picture.left >= 0 && picture.right <= layout.width,
                                  `${picture.src} spans ${picture.left} to ${picture.right} ` +
                                  `in a ${layout.width}-pixel window`);
                    }
                }
            });
        }
    });
}
