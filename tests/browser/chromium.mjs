// Debian's Chromium, headless, as the browser tests drive it.

import { accessSync, constants } from 'node:fs';
import path from 'node:path';
import { chromium } from 'playwright-core';

// A user's browser may lie elsewhere than Debian's, so it is looked for on PATH unless named.
export function findChromium() {
    if (process.env.CHROMIUM)
        return process.env.CHROMIUM;
    for (const dir of (process.env.PATH ?? '').split(path.delimiter)) {
        for (const name of ['chromium', 'chromium-browser']) {
            const candidate = path.join(dir, name);
            try {
                accessSync(candidate, constants.X_OK);
                return candidate;
            } catch {
                // not in this folder
            }
        }
    }
    throw new Error('no chromium on PATH; set CHROMIUM to the browser to use');
}

export function launchChromium() {
    return chromium.launch({
        executablePath: findChromium(),
        // Chromium refuses to start as root inside its sandbox; every other user keeps it.
        chromiumSandbox: process.getuid?.() !== 0,
        args: ['--disable-gpu', '--disable-quic', '--no-first-run',
               '--disable-background-networking', '--disable-component-update', '--disable-sync'],
    });
}
