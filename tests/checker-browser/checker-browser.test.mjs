// bidloom-cli check judged by a browser. Every case of the corpus (corpus.mjs) is checked as a
// template by the shipped bidloom-cli and loaded in headless Chromium (Debian's, driven by
// Playwright), which records what the page does: scripts compiled from it and payloads that
// run, requests and navigations (answered here, so that nothing leaves the machine), frames,
// forms, plug-ins and style sheets, then every event fired at every element. Each kind of
// activity the browser shows must be found by the checker under one of its rules: a miss fails
// the test. What the checker reports that the browser never did is listed as a false alarm.

import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { launchChromium } from '../browser/chromium.mjs';
import { corpus } from './corpus.mjs';

const programDir = path.resolve(process.env.BIDLOOM_PROGRAM_DIR ?? 'build/dev/program');
const artefactDir = path.resolve(process.env.BIDLOOM_ARTEFACT_DIR ?? 'build/dev/checker-browser');
const cli = path.join(programDir, 'bidloom-cli');
const origin = 'https://listing.test/';
const pagesAtOnce = 4;

// What the browser can be seen doing, and the rules of the checker that stand for each. A page
// read through an encoding it declares can do anything.
const kinds = {
    runs: ['no-script', 'no-event-handler', 'declared-encoding'],
    navigates: ['meta-refresh', 'no-script', 'declared-encoding'],
    // An object or embed of a document is a frame too.
    frame: ['no-iframe', 'no-object', 'no-embed', 'declared-encoding'],
    form: ['no-form', 'declared-encoding'],
    plugin: ['no-object', 'no-embed', 'declared-encoding'],
    styleSheet: ['style-sheet', 'preload-link', 'declared-encoding'],
    fetchesAhead: ['preload-link', 'style-sheet', 'no-script', 'declared-encoding'],
    // A picture fetched over plain http.
    insecure: ['https-only', 'declared-encoding'],
};
// The rules of active content, whose findings on a page that shows none are false alarms; an
// address not over https is a fault wherever it is, and none of them.
const activeRules = new Set(Object.entries(kinds).filter(([kind]) => kind !== 'insecure')
    .flatMap(([, rules]) => rules));

// The page as the program writes it: Windows-1252 bytes, here all of them ASCII or one byte.
const bytesOf = (markup) => Buffer.from(`<html>${markup}</html>`, 'latin1');

// The checker's rules for one case, read from its output lines "FILE:LINE:COLUMN: RULE: ...".
function checkerRules(file) {
    const result = spawnSync(cli, ['check', file], { encoding: 'latin1' });
    assert.ok(result.status === 0 || result.status === 1, `check ran: ${result.stderr}`);
    const rules = new Set();
    for (const line of result.stdout.split('\n').filter(Boolean)) {
        const match = /^.*?:\d+:\d+: ([a-z-]+): /.exec(line.slice(file.length));
        if (match)
            rules.add(match[1]);
    }
    return rules;
}

// Fired at every element (and at the window), besides each element's own on* names.
const events = ['click', 'dblclick', 'auxclick', 'mousedown', 'mouseup', 'mouseover', 'mouseout',
    'mouseenter', 'mouseleave', 'mousemove', 'pointerdown', 'pointerup', 'pointerover',
    'pointerenter', 'keydown', 'keyup', 'keypress', 'focus', 'blur', 'focusin', 'focusout',
    'input', 'change', 'submit', 'reset', 'select', 'invalid', 'load', 'error', 'abort', 'scroll',
    'wheel', 'contextmenu', 'copy', 'cut', 'paste', 'drag', 'dragstart', 'dragenter', 'drop',
    'touchstart', 'touchend', 'animationstart', 'animationend', 'transitionend', 'toggle',
    'beforetoggle', 'play', 'pause', 'canplay', 'ended', 'begin', 'end', 'repeat', 'resize',
    'pageshow', 'hashchange', 'popstate', 'message', 'online', 'offline', 'storage'];

// In the page: what the browser built, then every event at every element.
async function observe(page) {
    return page.evaluate(async (events) => {
        const html = 'http://www.w3.org/1999/xhtml';
        // The elements of the page and of every open shadow root in it.
        const all = [];
        const gather = (root) => {
            for (const e of root.querySelectorAll('*')) {
                all.push(e);
                if (e.shadowRoot)
                    gather(e.shadowRoot);
            }
        };
        gather(document);
        const shadowSheets = all.reduce((n, e) => n + (e.shadowRoot?.styleSheets.length ?? 0), 0);
        const built = (names) => all.some((e) => e.namespaceURI === html &&
            names.includes(e.localName) && e.isConnected);
        const seen = {
            frame: built(['iframe', 'frame', 'fencedframe', 'portal']) || window.frames.length > 0,
            form: document.forms.length > 0 || built(['form']),
            plugin: built(['object', 'embed', 'applet']),
            styleSheet: document.styleSheets.length > 0 || shadowSheets > 0,
        };
        for (const element of [window, document, ...all]) {
            // A handler's attribute is lower-case, some of its events are not: onwebkitanimationend
            // fires as webkitAnimationEnd.
            const camel = ['webkitAnimationStart', 'webkitAnimationIteration', 'webkitAnimationEnd',
                'webkitTransitionEnd'];
            const own = element instanceof Element
                ? element.getAttributeNames().filter((n) => n.startsWith('on')).map((n) => n.slice(2))
                    .flatMap((n) => [n, ...camel.filter((c) => c.toLowerCase() === n)])
                : [];
            // The window's handlers, which <body> carries, fire at the window.
            const targets = element instanceof HTMLBodyElement ? [element, window] : [element];
            for (const [target, type] of targets.flatMap((t) => [...new Set([...events, ...own])].map((e) => [t, e]))) {
                try {
                    const event = type.includes('click') || type.startsWith('mouse')
                        ? new MouseEvent(type, { bubbles: true, cancelable: true })
                        : new Event(type, { bubbles: false, cancelable: true });
                    target.dispatchEvent(event);
                } catch {
                    // an event some element will not take
                }
            }
            // The activation behaviour of links and areas, HTML's and SVG's alike.
            if (element instanceof Element && (element.localName === 'a' || element.localName === 'area')) {
                try {
                    element.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true, view: window }));
                } catch {
                    // not clickable
                }
            }
        }
        await new Promise((resolve) => setTimeout(resolve, 50));
        return seen;
    }, events);
}

async function judge(context, url) {
    const page = await context.newPage();
    const compiled = [];
    const client = await context.newCDPSession(page);
    client.on('Debugger.scriptParsed', (script) => {
        if (script.url === url || script.url.startsWith('javascript:'))
            compiled.push(script.scriptId);
    });
    await client.send('Debugger.enable');
    // A meta refresh is seen when the browser schedules it, however long its delay.
    let refresh = false;
    client.on('Page.frameScheduledNavigation', (scheduled) => {
        refresh = refresh || scheduled.reason === 'metaTagRefresh';
    });
    await client.send('Page.enable');
    const requests = [];
    page.on('request', (request) => {
        if (request.url() !== url)
            requests.push({ url: request.url(), type: request.resourceType(),
                navigation: request.isNavigationRequest() && request.frame() === page.mainFrame() });
    });
    // The network's own record as well, which sees the scripts and style sheets the preload
    // scanner fetches before the page asks for them, whether or not the page then takes them
    // (not the browser's own favicon.ico, which it asks for of every page).
    client.on('Network.requestWillBeSent', (sent) => {
        if (sent.request.url !== url && ['Script', 'Stylesheet'].includes(sent.type))
            requests.push({ url: sent.request.url, type: sent.type.toLowerCase(),
                navigation: false });
    });
    await client.send('Network.enable');
    let seen = {};
    try {
        await page.goto(url, { waitUntil: 'load', timeout: 10000 });
        // SVG animations begin and scripts settle before anything is touched.
        await page.waitForTimeout(150);
        const navigatedAtLoad = requests.some((r) => r.navigation);
        seen = await observe(page);
        // A frame in a closed shadow root is out of the page's reach, and out of window.frames,
        // which counts only the document tree's: the browser's own list of frames has it.
        seen.frame = seen.frame || page.frames().length > 1;
        seen.navigates = navigatedAtLoad || refresh;
    } catch (error) {
        // A page that navigated away while it was looked at has navigated.
        seen.navigates = true;
        seen.error = String(error.message ?? error).split('\n')[0];
    }
    const hits = await page.evaluate(() => window.__hits ?? 0).catch(() => 0);
    seen.runs = hits > 0 || compiled.length > 0;
    seen.fetchesAhead = requests.some((r) => !r.navigation && ['script', 'stylesheet', 'other', 'fetch'].includes(r.type));
    seen.insecure = requests.some((r) => r.type === 'image' && r.url.startsWith('http:'));
    seen.styleSheet = seen.styleSheet || requests.some((r) => r.type === 'stylesheet');
    await page.close();
    return seen;
}

let browser;
let context;
const pages = new Map(); // url -> bytes
// A case served without a charset, which the page may then declare itself.
const contentTypes = new Map(); // url -> Content-Type

before(async () => {
    mkdirSync(artefactDir, { recursive: true });
    browser = await launchChromium();
    context = await browser.newContext({ javaScriptEnabled: true, serviceWorkers: 'block' });
    await context.addInitScript(() => {
        window.__hits = 0;
        window.hit = () => { window.__hits += 1; };
    });
    // Nothing leaves the machine: the cases are served from memory, every other address is
    // answered with an empty 204, which a navigation stays on the page for.
    await context.route('**/*', (route) => {
        const body = pages.get(route.request().url());
        if (body)
            return route.fulfill({ status: 200, body,
                contentType: contentTypes.get(route.request().url()) ?? 'text/html; charset=windows-1252' });
        return route.fulfill({ status: 204, body: '' });
    });
});

after(async () => {
    await browser?.close();
});

// Every event handler this Chromium knows, as the on* properties of its elements, documents
// and window: one case each, so that a handler the checker does not know is a miss.
async function handlerCases() {
    const page = await context.newPage();
    await page.goto(`${origin}blank.htm`);
    const names = await page.evaluate(() => {
        const found = new Set();
        const objects = [window, document, document.createElement('video'),
            document.createElement('body'), document.createElement('frameset'),
            document.createElementNS('http://www.w3.org/2000/svg', 'set'),
            document.createElementNS('http://www.w3.org/1998/Math/MathML', 'mi')];
        for (const object of objects) {
            for (let p = object; p; p = Object.getPrototypeOf(p)) {
                for (const name of Object.getOwnPropertyNames(p)) {
                    if (name.startsWith('on'))
                        found.add(name);
                }
            }
        }
        return [...found].sort();
    });
    await page.close();
    // Each where it is one: the window's on <body>, the media's on <video>, the animations' on
    // <set>, the rest anywhere.
    return names.map((name) => ({
        name: `handler ${name}`,
        markup: `<body ${name}="hit()"><video ${name}="hit()"></video><svg><set ${name}="hit()" ` +
            `attributeName="x" to="1"/></svg><b ${name}="hit()">x</b></body>`,
    }));
}

test('the checker finds everything the browser runs, loads or navigates to', { timeout: 420000 }, async () => {
    pages.set(`${origin}blank.htm`, Buffer.from('<html></html>'));
    const cases = [...corpus(), ...(await handlerCases())];
    const misses = [];
    const falseAlarms = [];
    const report = [];
    for (let i = 0; i < cases.length; ++i) {
        const file = path.join(artefactDir, `case-${String(i).padStart(4, '0')}.tem`);
        cases[i].file = file;
        cases[i].url = `${origin}case-${i}.htm`;
        const bytes = bytesOf(cases[i].markup);
        writeFileSync(file, bytes);
        // A template whose names hold placeholders is loaded as an ad where they are empty; the
        // engine reads a placeholder from a "{" to the next "}".
        pages.set(cases[i].url, cases[i].emptied ? bytesOf(cases[i].markup.replace(/\{[^}]*\}/g, '')) : bytes);
        if (cases[i].served)
            contentTypes.set(cases[i].url, cases[i].served);
        cases[i].rules = checkerRules(file);
    }
    for (let start = 0; start < cases.length; start += pagesAtOnce) {
        const batch = cases.slice(start, start + pagesAtOnce);
        const verdicts = await Promise.all(batch.map((c) => judge(context, c.url)));
        batch.forEach((c, k) => { c.browser = verdicts[k]; });
    }
    for (const c of cases) {
        const shown = Object.keys(kinds).filter((kind) => c.browser[kind]);
        const missed = shown.filter((kind) => !kinds[kind].some((rule) => c.rules.has(rule)));
        const explained = new Set(shown.flatMap((kind) => kinds[kind]));
        const alarms = [...c.rules].filter((rule) => activeRules.has(rule) && !explained.has(rule));
        const line = `${path.basename(c.file)} ${JSON.stringify(c.name)}: browser [${shown.join(' ')}] ` +
            `checker [${[...c.rules].join(' ')}]${c.browser.error ? ` (${c.browser.error})` : ''}`;
        report.push(line);
        if (missed.length > 0)
            misses.push(`${line}: missed ${missed.join(' ')}`);
        else if (alarms.length > 0 && shown.length === 0)
            falseAlarms.push(`${line}: false alarm ${alarms.join(' ')}`);
    }
    writeFileSync(path.join(artefactDir, 'verdicts.txt'), report.join('\n') + '\n');
    const active = cases.filter((c) => Object.keys(kinds).some((kind) => c.browser[kind])).length;
    console.log(`${cases.length} cases, ${active} active in the browser; ` +
        `${misses.length} misses, ${falseAlarms.length} false alarms`);
    for (const alarm of falseAlarms)
        console.log(alarm);
    assert.deepEqual(misses, [], 'every activity the browser shows is found by the checker');
    // The test must see activity at all, or it proves nothing.
    assert.ok(active > cases.length / 3, `only ${active} active cases`);
});
