// Screenshots of pages in headless Chromium at a phone's width and a desktop's, one viewport
// each: node shoot.mjs OUT_DIR PAGE.htm... writes OUT_DIR/NAME-phone.png and NAME-desktop.png.
import { execFileSync } from 'node:child_process';
import { createRequire } from 'node:module';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

// Playwright as the browser test pins it; it drives the system's Chromium.
const require = createRequire(new URL('../../tests/browser/package.json', import.meta.url));
const { chromium } = require('playwright-core');

const [outDir, ...pages] = process.argv.slice(2);
// A phone's first screen, and a desktop's whole page.
const views = [
    { name: 'phone', width: 375, height: 720, fullPage: false },
    { name: 'desktop', width: 1280, height: 900, fullPage: true },
];

const browser = await chromium.launch({
    executablePath: process.env.CHROMIUM ?? execFileSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).trim(),
    chromiumSandbox: process.getuid?.() !== 0,
    args: ['--disable-gpu', '--no-first-run', '--disable-background-networking',
           '--disable-component-update', '--disable-sync', '--hide-scrollbars'],
});
for (const page of pages) {
    for (const view of views) {
        const tab = await browser.newPage({ viewport: { width: view.width, height: view.height } });
        await tab.route(/^(?!file:|data:)/, (route) => route.abort());
        await tab.goto(pathToFileURL(page).href, { waitUntil: 'load' });
        await tab.screenshot({
            path: path.join(outDir, `${path.parse(page).name}-${view.name}.png`),
            fullPage: view.fullPage,
        });
        await tab.close();
    }
}
await browser.close();
