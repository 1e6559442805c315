// The web edition's four benchmarks, each beside a baseline run in the same rounds:
//  1. expansion of a 16 MiB template by the page's core (WebAssembly under Node.js) against the
//     native bidloom-cli, whole processes and the expansion alone;
//  2. opening the page from the file system to ready (the form filled with the default ad) in
//     headless Chromium, against opening an empty page; and the page's own files gzipped;
//  3. a key in the lamp sample's title, to the preview updated with the ad of it, against the
//     browser showing the same ad in the same frame without the page's work;
//  4. long tasks on the page's thread while a 400 KB description is typed into, against typing
//     into a plain text area.
// 3 and 4 with the page opened from the file system (its preview in the page's origin) and served
// from a web site on loopback (its preview in an origin of its own).
// Each run's times go beside the summary (bench/web/last-run-rounds.csv), and the summary says
// the cores and the load it ran at (bench/conditions.py's sentence and rule for a busy machine).
// usage: node bench/web/bench.mjs [--runs N]   (after tools/dev build and tools/dev web)
import { execFileSync, spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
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
// The conditions as bench/conditions.py takes them: the cores and load now, and at the end its
// sentence for them and whether the machine was quiet.
const conditions = (code, input = '') => JSON.parse(execFileSync('python3', ['-c',
    `import json, sys\nsys.path.insert(0, ${JSON.stringify(path.join(top, 'bench'))})\n` +
    `from conditions import Conditions\nfrom datetime import datetime\nc = Conditions()\n${code}`], { input }));
const before = conditions('print(json.dumps({"started": c.started.isoformat(), "load": c.load_before}))');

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
    '"expansion" is the expansion alone, the ad written to its file: the core\'s own timing in Node.js (the ' +
    'template written into the core\'s memory, expanded, and the ad written to the file from where the core ' +
    'made it), and bidloom-cli\'s time less its time for a one-line template. The outputs of every run compared ' +
    'byte for byte.');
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
        if (!readFileSync(path.join(work, 'native.htm')).equals(readFileSync(path.join(work, 'wasm.htm'))))
            throw new Error(`${kind}: the ads differ`);
    }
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
        if (location.protocol !== 'about:' && !localStorage.getItem('bidloom.defaultAd'))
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

// The page served from a web site: a static host on loopback.
const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.svg': 'image/svg+xml',
                '.webmanifest': 'application/manifest+json', '.png': 'image/png', '.jpg': 'image/jpeg' };
const server = createServer((request, response) => {
    const file = path.join(webDir, decodeURIComponent(new URL(request.url, 'http://localhost').pathname));
    try {
        const body = readFileSync(file);
        response.writeHead(200, { 'content-type': types[path.extname(file)] ?? 'application/octet-stream' });
        response.end(body);
    } catch {
        response.writeHead(404);
        response.end();
    }
});
await new Promise(resolve => server.listen(0, '127.0.0.1', resolve));
const where = {
    'from the file system': pathToFileURL(path.join(webDir, 'index.html')).href,
    served: `http://127.0.0.1:${server.address().port}/index.html`,
};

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

const keyRows = [];
const taskRows = [];
for (const [opened, url] of Object.entries(where)) {
    const { context, page } = await freshPage();
    await page.goto(url);
    await page.waitForSelector('body[data-ready=true]');
    const served = opened === 'served';
    await page.click('#tab-Item');
    await page.focus('#EdItemTitle');
    await page.keyboard.press('End');
    await page.waitForTimeout(1000);
    // The preview updated: from the file system its frame's load event of a new srcdoc; served,
    // the frame's message that it shows the ad it was sent.
    const armShown = served
        ? () => new Promise(resolve => {
            const on = ({ data }) => {
                if (data?.bidloomPreview && data.kind === 'shown') {
                    removeEventListener('message', on);
                    resolve(performance.now());
                }
            };
            addEventListener('message', on);
        })
        : () => new Promise(resolve => document.getElementById('preview').addEventListener(
            'load', () => resolve(performance.now()), { once: true }));
    await page.evaluate(`window.armShown = ${armShown}`);
    // From the key's own time stamp to the preview updated with the ad it made.
    const keystroke = key => page.evaluate(() => {
        window.shown = new Promise(resolve => {
            let keyAt = 0;
            document.getElementById('EdItemTitle').addEventListener('keydown', event => { keyAt = event.timeStamp; },
                                                                    { once: true });
            window.armShown().then(at => resolve(at - keyAt));
        });
    }).then(() => page.keyboard.press(key)).then(() => page.evaluate(() => window.shown));
    // The same ad shown in the same frame without the page's work: as a new srcdoc, or served,
    // sent to the frame's document as the page sends it.
    const frame = await (await page.$('#preview')).contentFrame();
    const showOnly = async () => {
        const ad = served ? await frame.evaluate(() => document.documentElement.outerHTML) : null;
        return page.evaluate(ad => {
            const preview = document.getElementById('preview');
            const start = performance.now();
            const shown = window.armShown();
            if (ad !== null) {
                preview.contentWindow.postMessage({ bidloomAd: ad }, '*');
            } else {
                const text = preview.srcdoc;
                preview.srcdoc = '';
                preview.srcdoc = text;
            }
            return shown.then(at => at - start);
        }, ad);
    };
    const keys = [];
    const shows = [];
    for (let i = 0; i < Math.max(runs, 20) * 2; ++i) {
        keys.push(await keystroke(i % 2 ? 'Backspace' : 'x'));
        shows.push(await showOnly());
    }
    const pageTasks = await typing(page, '#EdDescription');
    await context.close();
    keep(`key ${opened}`, 'key to preview', keys);
    keep(`key ${opened}`, 'shown in the frame', shows);
    keep(`typing ${opened}`, 'long task on the page', pageTasks);
    keyRows.push({ opened, keys, shows });
    taskRows.push({ opened, tasks: pageTasks });
}
const { context: plainContext } = await freshPage();
const plain = path.join(work, 'plain.html');
writeFileSync(plain, '<!DOCTYPE html><html lang="en"><head><meta charset="utf-8"><title>plain</title></head>' +
                     '<body><textarea id="area" rows="8" cols="60"></textarea></body></html>');
const plainPage = await plainContext.newPage();
await plainPage.goto(pathToFileURL(plain).href);
const plainTasks = await typing(plainPage, '#area');
await plainContext.close();
await browser.close();
server.close();
keep('typing', 'long task on a plain text area', plainTasks);
const keysCount = keyRows[0].keys.length;
say('');
say('## A key in the lamp sample\'s title: from the key to the preview updated');
say('');
say(`${keysCount} keys (x and Backspace in turn) with the classic template, each followed by the same ad put ` +
    'into the same frame directly: what showing it costs the browser alone. From the key event\'s time stamp to ' +
    'the preview updated: from the file system, the frame\'s load event of its new srcdoc; served, the frame\'s ' +
    'message that it shows the ad (its pictures in, laid out). Goal: a median under 50 ms and a 95th percentile ' +
    'under 100 ms.');
say('');
say('| page | what | median ms | 95th percentile ms | ratio of the medians |');
say('|---|---|---|---|---|');
for (const { opened, keys, shows } of keyRows) {
    say(`| ${opened} | key to preview | ${fmt(median(keys))} | ${fmt(p95(keys))} | ${fmt(median(keys) / median(shows), 2)} |`);
    say(`| ${opened} | the same ad shown in the frame | ${fmt(median(shows))} | ${fmt(p95(shows))} | 1.00 |`);
}
const over = tasks => tasks.filter(d => d > 50);
say('');
say('## Typing into a 400 KB description: long tasks on the page\'s thread');
say('');
say(`40 keys 80 ms apart at the end of a description of ${description.length.toLocaleString('en')} characters in ` +
    'paragraphs of 450, and 1.5 s after them (when the preview of the large ad is laid out, once the keys ' +
    'pause); the page against a plain page holding the same text in a text area. Served, the preview has an ' +
    'origin of its own, which the browser lays out in a process of its own; opened from the file system it keeps ' +
    'the page\'s origin (for the pictures beside the page) and is laid out on the page\'s thread. ' +
    'Goal: no long task over 50 ms.');
say('');
say('| page | long tasks (over 50 ms) | longest ms |');
say('|---|---|---|');
for (const { opened, tasks } of taskRows)
    say(`| Bidloom, ${opened} | ${over(tasks).length} | ${fmt(Math.max(0, ...tasks))} |`);
say(`| plain text area | ${over(plainTasks).length} | ${fmt(Math.max(0, ...plainTasks))} |`);
rmSync(work, { recursive: true, force: true });
const after = conditions('c.started = datetime.fromisoformat(sys.stdin.readline().strip())\n' +
                         'c.load_before = sys.stdin.readline().strip()\nc.finish()\n' +
                         'print(json.dumps({"line": c.line(), "quiet": c.quiet()}))', `${before.started}\n${before.load}\n`);
lines.unshift(`Made by \`node bench/web/bench.mjs\`, ${after.line}. Each run's times: \`bench/web/last-run-rounds.csv\`.` +
              (after.quiet ? '' : ' The machine was busy (load above a quarter of its cores): the times wait for a ' +
                                  'run on a quiet machine; the file sizes stand.'), '');
writeFileSync(path.join(top, 'bench/web/last-run.md'), `${lines.join('\n')}\n`);
writeFileSync(path.join(top, 'bench/web/last-run-rounds.csv'),
              `bench,what,round,ms\n${rounds.map(r => r.join(',')).join('\n')}\n`);
