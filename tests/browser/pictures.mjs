// Every picture of each page given, loaded in headless Chromium as a seller's browser loads
// out.htm: node tests/browser/pictures.mjs PAGE...
// Prints "PAGE: N pictures" for each page and every picture that did not load; the exit status
// is 1 when one did not.

import { pathToFileURL } from 'node:url';
import path from 'node:path';
import { launchChromium } from './chromium.mjs';

const pages = process.argv.slice(2);
const browser = await launchChromium();
let failed = 0;
try {
    const tab = await browser.newPage();
    for (const page of pages) {
        await tab.goto(pathToFileURL(path.resolve(page)).href, { waitUntil: 'load' });
        const pictures = await tab.evaluate(() => [...document.images].map((image) => ({
            src: image.currentSrc || image.getAttribute('src'),
            loaded: image.complete && image.naturalWidth > 0,
        })));
        console.log(`${page}: ${pictures.length} pictures`);
        for (const picture of pictures.filter((p) => !p.loaded)) {
            console.log(`${page}: not loaded: ${picture.src}`);
            failed += 1;
        }
    }
} finally {
    await browser.close();
}
process.exit(failed > 0 ? 1 : 0);
