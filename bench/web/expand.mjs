// Expands a template with the page's core (WebAssembly, under Node.js) for an ad file, as
// Generate Ad does but without the checks, and writes the ad: the counterpart of
// "bidloom-cli generate AD -t TEMPLATE -o OUT". Prints the milliseconds the expansion took, the
// ad written to its file from where the core made it, as bidloom-cli's time includes its writing.
// usage: node bench/web/expand.mjs WEB_DIR AD_FILE TEMPLATE OUT
import { readFileSync, writeFileSync } from 'node:fs';
import { loadCore } from '../../tests/web/load-core.mjs';

const [webDir, adFile, template, out] = process.argv.slice(2);
const core = await loadCore(webDir);
const bytes = readFileSync(adFile);
const ad = core.applyAdFile(core.initialAd(), bytes, bytes.length, adFile).ad;
const templ = readFileSync(template);
const start = performance.now();
writeFileSync(out, core.generate(ad, templ, { check: false }).ad);
const took = performance.now() - start;
console.log(took.toFixed(3));
