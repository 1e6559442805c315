// The web edition opened from the file system in Firefox (Debian's firefox-esr, headless, driven
// through its own WebDriver BiDi endpoint, since Playwright drives only its own Firefox): the
// page comes up with the window's initial values, and Generate Ad shows the desktop's ad.
//   BIDLOOM_WEB_DIR (build/web), BIDLOOM_CLI (build/dev/program/bidloom-cli), FIREFOX
// Run with node --experimental-websocket (Node.js 20).

import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { clipboardText, runCli, top, webDir } from '../web/desktop.mjs';

let firefox;
let profile;
let socket;
const waiting = new Map();
const logged = [];
let lastId = 0;

function send(method, params) {
    return new Promise((resolve, reject) => {
        const id = ++lastId;
        waiting.set(id, message => (message.type === 'error' ? reject(new Error(message.message)) : resolve(message.result)));
        socket.send(JSON.stringify({ id, method, params }));
    });
}

const freePort = () => new Promise(resolve => {
    const server = createServer().listen(0, '127.0.0.1', () => {
        const { port } = server.address();
        server.close(() => resolve(port));
    });
});

before(async () => {
    profile = mkdtempSync(path.join(os.tmpdir(), 'bidloom-firefox-'));
    const port = await freePort();
    firefox = spawn(process.env.FIREFOX ?? 'firefox-esr',
                    ['--headless', '--no-remote', '--profile', profile, `--remote-debugging-port=${port}`, 'about:blank'],
                    { stdio: 'ignore' });
    for (let tries = 0; !socket; ++tries) {
        await new Promise(resolve => setTimeout(resolve, 250));
        const attempt = new WebSocket(`ws://127.0.0.1:${port}/session`);
        const opened = await new Promise(resolve => {
            attempt.onopen = () => resolve(true);
            attempt.onerror = () => resolve(false);
        });
        if (opened)
            socket = attempt;
        else if (tries > 80)
            throw new Error('Firefox did not open its WebDriver BiDi endpoint');
    }
    socket.onmessage = event => {
        const message = JSON.parse(event.data);
        if (message.id && waiting.has(message.id)) {
            waiting.get(message.id)(message);
            waiting.delete(message.id);
        } else if (message.method === 'log.entryAdded') {
            logged.push(`${message.params.level}: ${message.params.text}`);
        }
    };
    await send('session.new', { capabilities: {} });
    await send('session.subscribe', { events: ['log.entryAdded'] });
});

after(() => {
    socket?.close();
    firefox?.kill();
    rmSync(profile, { recursive: true, force: true });
});

test('Firefox opens the page from the file system and generates the desktop\'s ad', async () => {
    const { contexts } = await send('browsingContext.getTree', {});
    const context = contexts[0].context;
    await send('browsingContext.navigate', { context, url: pathToFileURL(path.join(webDir, 'index.html')).href, wait: 'complete' });
    const evaluate = async expression => {
        const { result } = await send('script.evaluate', { expression, target: { context }, awaitPromise: true });
        return result.value;
    };
    const until = async condition => {
        for (let i = 0; i < 100; ++i) {
            if (await evaluate(condition))
                return;
            await new Promise(resolve => setTimeout(resolve, 100));
        }
        throw new Error(`never: ${condition}`);
    };
    await until("document.body.dataset.ready === 'true'");
    assert.equal(await evaluate("document.getElementById('cbTitleSize').value"), '5');

    const title = 'Firefox: brass lamp, 10 kΩ dimmer — €25';
    await evaluate(`(() => {
        const type = (id, text) => {
            const input = document.getElementById(id);
            input.value = text;
            input.dispatchEvent(new Event('input'));
        };
        type('EdItemTitle', ${JSON.stringify(title)});
        type('edTemplate', 'templates/classic.tem');
        document.getElementById('BtnGenAd').click();
    })()`);
    await until("document.body.dataset.generated === '1'");

    // The desktop's ad of the same fields: an ad file holding the title and the template.
    const adFile = path.join(profile, 'title.bdl');
    const pieces = Array.from({ length: 20 }, (_, k) => ({ 0: 'Firefox: brass lamp, 10 k&#937; dimmer \x97 \x8025',
                                                           8: '5', 9: '4', 11: '3', 12: '3', 14: '3', 16: '3', 17: '3',
                                                           18: '0 0 0 0 0 0 0 16777215 ', 19: 'templates/classic.tem' })[k] ?? '');
    writeFileSync(adFile, Buffer.from(`G${pieces.map(piece => `${piece}\0`).join('')}`, 'latin1'));
    const desktop = runCli(['generate', adFile, '-t', path.join(top, 'templates', 'classic.tem')]);
    assert.equal(await evaluate("document.getElementById('preview').srcdoc"), clipboardText(desktop));
    assert.deepEqual(logged, []);
});
