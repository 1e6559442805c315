// The web edition's four benchmarks, each beside a baseline run in the same rounds:
//  1. expansion of a 16 MiB template by the page's core (WebAssembly under Node.js) against the
//     native bidloom-cli, whole processes and the expansion alone;
//  2. opening the page from the file system to ready (the form filled with the default ad) in
//     headless Chromium, against opening an empty page; and the page's own files gzipped;
//  3. a key in the lamp sample's title, to the preview updated with the ad of it, against the
//     browser showing the same ad in the same frame without the page's work;
//  4. long tasks on the page's thread while a 400 KB description is typed into, against typing
//     into a plain text area.
// Each run's times go beside the summary (bench/web/last-run-rounds.csv), and the summary says
// the cores and the load it ran at.
// usage: node bench/web/bench.mjs [--runs N]   (after tools/dev build and tools/dev web)
import { spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { gzipSync } from 'node:zlib';
import { chromium } from '../../tests/browser/node_modules/playwright-core/index.mjs';
import { cli, top, webDir } from '../../tests/web/desktop.mjs';

const runsAt = process.argv.indexOf('--runs');
const runs = runsAt > 0 ? Number(process.argv[runsAt + 1]) : 7;
const work = mkdtempSync(path.join(os.tmpdir(), 'bidloom-web-bench-'));
const lamp = path.join(top, 'samples', 'lamp.bdl');
const median = list => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];
const fmt = (n, digits = 1) => n.toFixed(digits);
const lines = [];
const say = line => {
    lines.push(line);
    console.log(line);
};
const rounds = [];
const keep = (bench, what, list) => list.forEach((ms, round) => rounds.push([bench, what, round, ms.toFixed(3)]));
const cores = os.availableParallelism?.() ?? os.cpus().length;
const loadBefore = os.loadavg().map(n => n.toFixed(2)).join(' ');
const started = new Date().toISOString().slice(0, 16);

function timed(command, args) {
    const start = process.hrtime.bigint();
    const run = spawnSync(command, args, { maxBuffer: 1 << 20 });
    const ms = Number(process.hrtime.bigint() - start) / 1e6;
    if (run.status !== 0)
        throw new Error(`${command} ${args.join(' ')}: ${run.stderr}`);
    return { ms, stdout: run.stdout.toString() };
}

// 1. Expansion.
function template(unit, size) {
    const copies = Math.ceil(size / unit.length);
    return Buffer.concat([Buffer.from('<html>'), Buffer.from(unit.repeat(copies)).subarray(0, size - 13),
                          Buffer.from('</html>')]);
}
const kinds = {
    // One placeholder and one condition in every KiB or so.
    literal: `${'<p>Quality item, carefully packed, sent the day after payment. '.repeat(15)}</p>\n` +
             '{ITEM.TITLE.TEXT}{IF ITEM.SUBTITLE.TEXT}<i>{ITEM.SUBTITLE.TEXT}</i>{ENDIF}\n',
    // A placeholder in every 64 bytes or so, a third of them conditional.
    dense: '<td>{ITEM.TITLE.TEXT}</td><td>{ITEM.TITLE.COLOR}</td>{IF IMAGE2.TEXT}<img>{ENDIF}<b>{ITEM.TITLE.SIZE}</b>\n',
};
const tiny = path.join(work, 'tiny.tem');
writeFileSync(tiny, '<html>{ITEM.TITLE.TEXT}</html>');
say(`## Expansion of a 16 MiB template: the page's core (WebAssembly, Node.js ${process.version}) and bidloom-cli`);
say('');
say(`Median of ${runs} runs each, taken in turns. "Process" is the whole command, start-up included; ` +
    '"expansion" is the expansion alone: the core\'s own timing in Node.js, and bidloom-cli\'s time less ' +
    'its time for a one-line template. Outputs compared byte for byte.');
say('');
say('| template | bidloom-cli process ms | wasm process ms | process ratio | bidloom-cli expansion ms | wasm expansion ms | expansion ratio |');
say('|---|---|---|---|---|---|---|');
for (const [kind, unit] of Object.entries(kinds)) {
    const templ = path.join(work, `${kind}.tem`);
    writeFileSync(templ, template(unit, 16 << 20));
    const native = [];
    const nativeFloor = [];
    const wasm = [];
    const wasmInside = [];
    for (let i = 0; i < runs; ++i) {
        native.push(timed(cli, ['generate', lamp, '-t', templ, '-o', path.join(work, 'native.htm')]).ms);
        nativeFloor.push(timed(cli, ['generate', lamp, '-t', tiny, '-o', path.join(work, 'tiny.htm')]).ms);
        const run = timed(process.execPath, [path.join(top, 'bench/web/expand.mjs'), webDir, lamp, templ,
                                             path.join(work, 'wasm.htm')]);
        wasm.push(run.ms);
        wasmInside.push(Number(run.stdout));
    }
    if (!readFileSync(path.join(work, 'native.htm')).equals(readFileSync(path.join(work, 'wasm.htm'))))
        throw new Error(`${kind}: the ads differ`);
    keep(`expansion ${kind}`, 'bidloom-cli process', native);
    keep(`expansion ${kind}`, 'bidloom-cli one-line template', nativeFloor);
    keep(`expansion ${kind}`, 'wasm process', wasm);
    keep(`expansion ${kind}`, 'wasm expansion', wasmInside);
    const nativeExpansion = median(native) - median(nativeFloor);
    say(`| ${kind} | ${fmt(median(native))} | ${fmt(median(wasm))} | ${fmt(median(wasm) / median(native), 2)} | ` +
        `${fmt(nativeExpansion)} | ${fmt(median(wasmInside))} | ${fmt(median(wasmInside) / nativeExpansion, 2)} |`);
}

// 2 and 3 in Chromium.
const browser = await chromium.launch({
    executablePath: process.env.CHROMIUM ??
        (process.env.PATH ?? '').split(path.delimiter).map(dir => path.join(dir, 'chromium')).find(existsSync),
    chromiumSandbox: process.getuid?.() !== 0,
    args: ['--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update'],
});
const defaultAd = readFileSync(lamp).toString('base64');
const blank = path.join(work, 'blank.html');
writeFileSync(blank, '<!DOCTYPE html><html lang="en"><head><meta charset="utf-8"><title>blank</title></head><body></body></html>');

async function freshPage() {
    const context = await browser.newContext({ viewport: { width: 1280, height: 900 } });
    await context.addInitScript(ad => {
        if (location.protocol === 'file:' && !localStorage.getItem('bidloom.defaultAd'))
            localStorage.setItem('bidloom.defaultAd', ad);
    }, defaultAd);
    return { context, page: await context.newPage() };
}

const ready = [];
const blankLoad = [];
for (let i = 0; i < runs + 1; ++i) {
    const { context, page } = await freshPage();
    await page.goto(pathToFileURL(path.join(webDir, 'index.html')).href);
    await page.waitForSelector('body[data-ready=true]');
    const title = await page.inputValue('#EdItemTitle');
    if (!title.startsWith('Vintage brass desk lamp'))
        throw new Error(`the default ad did not fill the form: "${title}"`);
    const t = await page.evaluate(() => performance.getEntriesByName('bidloom-ready')[0].startTime);
    await page.goto(pathToFileURL(blank).href);
    const b = await page.evaluate(() => new Promise(resolve => {
        const done = () => resolve(performance.getEntriesByType('navigation')[0].loadEventStart);
        document.readyState === 'complete' ? setTimeout(done) : addEventListener('load', () => setTimeout(done));
    }));
    if (i > 0) { // the first round warms the browser's own caches
        ready.push(t);
        blankLoad.push(b);
    }
    await context.close();
}
keep('page', 'ready', ready);
keep('page', 'empty page loaded', blankLoad);
const pageFiles = ['index.html', 'bidloom.css', 'bidloom.js', 'bidloom-core.js', 'icon.svg'];
const sizes = pageFiles.map(file => [file, readFileSync(path.join(webDir, file)).length,
                                     gzipSync(readFileSync(path.join(webDir, file)), { level: 9 }).length]);
const total = sizes.reduce((sum, [, , gz]) => sum + gz, 0);
say('');
say('## Opening the page from the file system to ready, in headless Chromium');
say('');
say(`Median of ${runs} fresh browser contexts (after one that warms the browser), the default ad in the browser's ` +
    'storage: from the start of navigation to the form filled with it, and for an empty page to its load event.');
say('');
say('| page | ms | ratio to the empty page |');
say('|---|---|---|');
say(`| Bidloom, ready | ${fmt(median(ready))} | ${fmt(median(ready) / median(blankLoad), 2)} |`);
say(`| empty page, loaded | ${fmt(median(blankLoad))} | 1.00 |`);
say('');
say(`The page's own files (templates, their pictures, the samples and the help page load only when used): ` +
    `${sizes.map(([file, raw, gz]) => `${file} ${(raw / 1024).toFixed(1)} KiB (${(gz / 1024).toFixed(1)} gzipped)`).join(', ')}; ` +
    `together ${(total / 1024).toFixed(1)} KiB gzipped.`);

const { context, page } = await freshPage();
await page.goto(pathToFileURL(path.join(webDir, 'index.html')).href);
await page.waitForSelector('body[data-ready=true]');
await page.evaluate(() => new Promise(resolve => {
    const frame = document.getElementById('preview');
    frame.srcdoc ? resolve() : frame.addEventListener('load', resolve, { once: true });
}));
await page.click('#tab-Item');
await page.focus('#EdItemTitle');
await page.keyboard.press('End');
// From the key's own time stamp to the preview's load event of the ad it made.
const keystroke = key => page.evaluate(() => {
    window.shown = new Promise(resolve => {
        let keyAt = 0;
        document.getElementById('EdItemTitle').addEventListener('keydown', event => { keyAt = event.timeStamp; },
                                                                { once: true });
        document.getElementById('preview').addEventListener('load', () => resolve(performance.now() - keyAt),
                                                            { once: true });
    });
}).then(() => page.keyboard.press(key)).then(() => page.evaluate(() => window.shown));
const showOnly = () => page.evaluate(() => new Promise(resolve => {
    const frame = document.getElementById('preview');
    const ad = frame.srcdoc;
    frame.srcdoc = '';
    const start = performance.now();
    frame.addEventListener('load', () => resolve(performance.now() - start), { once: true });
    frame.srcdoc = ad;
}));
const keys = [];
const shows = [];
for (let i = 0; i < Math.max(runs, 20) * 2; ++i) {
    keys.push(await keystroke(i % 2 ? 'Backspace' : 'x'));
    shows.push(await showOnly());
}
const p95 = list => [...list].sort((a, b) => a - b)[Math.ceil(list.length * 0.95) - 1];

// Long tasks on the page's thread while a 400 KB description is typed into: 40 keys, 80 ms
// apart, at its end; against the same typing into a plain text area of the same text.
// Paragraphs of some 450 characters, as a description is written; one paragraph of 400 KB costs
// the browser's own editing of a text area some 45 ms a key.
const description = `${'Solid brass, rewired, a new switch and cord. '.repeat(10)}\n`.repeat(910);
const typing = async (target, selector) => {
    await target.evaluate(([id, text]) => {
        const area = document.querySelector(id);
        area.value = text;
        area.dispatchEvent(new Event('input', { bubbles: true }));
    }, [selector, description]);
    await target.waitForTimeout(3000);
    await target.focus(selector);
    await target.keyboard.press('Control+End');
    await target.evaluate(() => {
        window.longTasks = [];
        new PerformanceObserver(list => window.longTasks.push(...list.getEntries().map(e => e.duration)))
            .observe({ type: 'longtask' });
    });
    for (let i = 0; i < 40; ++i) {
        await target.keyboard.press(i % 2 ? 'Backspace' : 'x');
        await target.waitForTimeout(80);
    }
    await target.waitForTimeout(1500);
    return target.evaluate(() => window.longTasks);
};
await page.click('#tab-Item');
const pageTasks = await typing(page, '#EdDescription');
const plain = path.join(work, 'plain.html');
writeFileSync(plain, '<!DOCTYPE html><html lang="en"><head><meta charset="utf-8"><title>plain</title></head>' +
                     '<body><textarea id="area" rows="8" cols="60"></textarea></body></html>');
const plainPage = await context.newPage();
await plainPage.goto(pathToFileURL(plain).href);
const plainTasks = await typing(plainPage, '#area');
await context.close();
await browser.close();
keep('key', 'key to preview', keys);
keep('key', 'shown in the frame', shows);
keep('typing', 'long task on the page', pageTasks);
keep('typing', 'long task on a plain text area', plainTasks);
say('');
say('## A key in the lamp sample\'s title: from the key to the preview updated');
say('');
say(`${keys.length} keys (x and Backspace in turn) with the classic template, each followed by the same ad put ` +
    'into the same frame directly: what showing it costs the browser alone. From the key event\'s time stamp to ' +
    'the preview\'s load event.');
say('');
say('| what | median ms | 95th percentile ms | ratio of the medians |');
say('|---|---|---|---|');
say(`| key to preview | ${fmt(median(keys))} | ${fmt(p95(keys))} | ${fmt(median(keys) / median(shows), 2)} |`);
say(`| the same ad shown in the frame | ${fmt(median(shows))} | ${fmt(p95(shows))} | 1.00 |`);
const over = tasks => tasks.filter(d => d > 50);
say('');
say('## Typing into a 400 KB description: long tasks on the page\'s thread');
say('');
say(`40 keys 80 ms apart at the end of a description of ${description.length.toLocaleString('en')} characters in ` +
    'paragraphs of 450, and 1.5 s after them (when the preview of the large ad is laid out, once the keys ' +
    'pause); the page against a plain page holding the same text in a text area.');
say('');
say('| page | long tasks (over 50 ms) | longest ms |');
say('|---|---|---|');
say(`| Bidloom | ${over(pageTasks).length} | ${fmt(Math.max(0, ...pageTasks))} |`);
say(`| plain text area | ${over(plainTasks).length} | ${fmt(Math.max(0, ...plainTasks))} |`);
rmSync(work, { recursive: true, force: true });
const loadAfter = os.loadavg().map(n => n.toFixed(2)).join(' ');
const busy = Math.max(Number(loadBefore.split(' ')[0]), Number(loadAfter.split(' ')[0])) >= cores / 4;
lines.unshift(`Made by \`node bench/web/bench.mjs\`, ${started}+00:00, ${cores} cores usable (nproc) of ` +
              `${os.cpus()[0]?.model ?? 'unknown'}; load average (1, 5, 15 min) ${loadBefore} before and ` +
              `${loadAfter} after. Each run's times: \`bench/web/last-run-rounds.csv\`.` +
              (busy ? ' The machine was busy (load above a quarter of its cores): the times wait for a ' +
                      'run on a quiet machine; the file sizes stand.' : ''), '');
writeFileSync(path.join(top, 'bench/web/last-run.md'), `${lines.join('\n')}\n`);
writeFileSync(path.join(top, 'bench/web/last-run-rounds.csv'),
              `bench,what,round,ms\n${rounds.map(r => r.join(',')).join('\n')}\n`);
