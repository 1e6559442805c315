// Puts the page together: node web/tools/build-page.mjs BIDLOOM_CORE_JS OUT_DIR DESIGN_PRINTER_JS,
// run from the top
// of the tree. The field rows come from the window's design table, the template names from the
// gallery page, the help from help/help.htm with the web's own sections in place of the
// desktop's; the scripts are bundled by esbuild into classic scripts, which a page opened from
// the file system may load.
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { cpSync, existsSync, mkdirSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { basename, dirname, join, relative } from 'node:path';
import { readDesign, pageRows } from './design-table.mjs';
import { adaptHelp } from './adapt-help.mjs';
import { kPreviewScript } from '../src/preview.mjs';

const [corePath, outDir, designPrinter] = process.argv.slice(2);
if (!corePath || !outDir || !designPrinter) {
    console.error('usage: build-page.mjs BIDLOOM_CORE_JS OUT_DIR DESIGN_PRINTER_JS');
    process.exit(2);
}
const esbuild = process.env.ESBUILD || 'esbuild';
const generated = `${outDir}.gen`;
rmSync(outDir, { recursive: true, force: true });
rmSync(generated, { recursive: true, force: true });
mkdirSync(join(generated, 'page'), { recursive: true });
mkdirSync(join(outDir, 'templates', 'gallery'), { recursive: true });
const put = (name, content) => writeFileSync(join(outDir, name), content);
const putGenerated = (name, value) => writeFileSync(join(generated, 'page', name), JSON.stringify(value));

// Nothing may be fetched but the page's own files; pictures only as the ad names them. The
// preview inherits this policy, and runs no script but the one that shows and measures the ad,
// allowed here by its hash (and there by its nonce): none of the ad's (web/src/preview.mjs).
const previewHash = createHash('sha256').update(kPreviewScript).digest('base64');
const csp = [
    "default-src 'none'",
    `script-src 'self' 'wasm-unsafe-eval' 'sha256-${previewHash}'`,
    "worker-src 'self' blob:",
    "style-src 'self' 'unsafe-inline'",
    "img-src 'self' data: blob: https:",
    "manifest-src 'self'",
    "connect-src 'none'",
    "font-src 'none'",
    "media-src 'none'",
    "object-src 'none'",
    "frame-src 'none'",
    "form-action 'none'",
    "base-uri 'none'",
].join('; ');

const escape = text => text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');

// The field rows and the command row, from the window's design table.
putGenerated('design.json', pageRows(readDesign(designPrinter)));

// The shipped templates as the gallery page names and describes them.
const gallery = readFileSync('templates/gallery.htm', 'utf8');
const named = new Map();
for (const [, id, name, file, about] of gallery.matchAll(
         /<section id="([\w-]+)">\s*<h2>(.*?) <code>([\w.-]+)<\/code><\/h2>\s*<p>([\s\S]*?)<\/p>/g))
    named.set(file, { name, about: about.replace(/<[^>]+>/g, '').replace(/\s+/g, ' '), picture: `${id}-phone.png` });
const templates = readdirSync('templates').filter(file => file.endsWith('.tem')).sort();
const templateList = templates.map(file => ({ file, ...(named.get(file) ?? { name: file, about: '' }) }))
                         .sort((a, b) => (named.has(a.file) ? [...named.keys()].indexOf(a.file) : 1e9) -
                                         (named.has(b.file) ? [...named.keys()].indexOf(b.file) : 1e9));
for (const t of templateList) {
    const bytes = readFileSync(join('templates', t.file));
    put(join('templates', t.file), bytes);
    // As a script, so that a page opened from the file system can load it when it is chosen.
    put(join('templates', `${t.file}.js`), `bidloomTemplate(${JSON.stringify(t.file)}, "${bytes.toString('base64')}");\n`);
    if (t.picture && existsSync(join('templates', 'gallery', t.picture)))
        cpSync(join('templates', 'gallery', t.picture), join(outDir, 'templates', 'gallery', t.picture));
    else
        delete t.picture;
}
putGenerated('templates.json', templateList);
// The gallery page itself, which the help page links to, with all its pictures.
cpSync('templates/gallery.htm', join(outDir, 'templates', 'gallery.htm'));
cpSync(join('templates', 'gallery'), join(outDir, 'templates', 'gallery'), { recursive: true });

// The worker, as the text of a classic script: the page starts it from a blob, which a page
// opened from the file system may do where it may not start one from a file.
const bundle = (entry, extra = []) => execFileSync(esbuild, [entry, '--bundle', '--format=iife',
    '--target=chrome100,firefox102,safari16', '--charset=utf8', '--log-level=warning', ...extra],
    { env: { ...process.env, NODE_PATH: generated }, maxBuffer: 1 << 26 }).toString();
putGenerated('worker-source.json', bundle('web/src/worker.mjs', ['--minify']));
put('bidloom.js', bundle('web/src/app.mjs', ['--minify']));

// The core's glue and its module in one classic script: bidloomCoreScript() gives the core's
// factory, already handed the module's bytes. The worker is started from the function's text.
const glue = readFileSync(corePath, 'utf8');
const wasm = readFileSync(corePath.replace(/\.js$/, '.wasm')).toString('base64');
put('bidloom-core.js', `function bidloomCoreScript() {
${glue}
const wasm = atob("${wasm}");
const wasmBinary = new Uint8Array(wasm.length);
for (let i = 0; i < wasm.length; ++i)
    wasmBinary[i] = wasm.charCodeAt(i);
return () => BidloomCore({ wasmBinary });
}
`);

// The licence, its hard-wrapped paragraphs joined, as the window's License page shows it.
const licence = readFileSync('LICENSE', 'utf8').trim().split(/\n\s*\n/)
                    .map(paragraph => `    <p>${escape(paragraph.replace(/\s*\n\s*/g, ' '))}</p>`).join('\n');
put('index.html', readFileSync('web/index.html', 'utf8').replace('@CSP@', csp).replace('@LICENSE@', licence));
cpSync('web/bidloom.css', join(outDir, 'bidloom.css'));
cpSync('resources/icon.svg', join(outDir, 'icon.svg'));
cpSync('web/bidloom.webmanifest', join(outDir, 'bidloom.webmanifest'));
cpSync('samples', join(outDir, 'samples'), { recursive: true });
put('help.htm', adaptHelp(readFileSync('help/help.htm', 'utf8'), 'web/help'));

// The service worker keeps every file of the page, under a name that changes with any of them.
const files = [];
const walk = dir => {
    for (const name of readdirSync(dir).sort()) {
        const path = join(dir, name);
        if (statSync(path).isDirectory())
            walk(path);
        else
            files.push(relative(outDir, path));
    }
};
walk(outDir);
const version = createHash('sha256');
for (const file of files)
    version.update(file).update(readFileSync(join(outDir, file)));
put('sw.js', readFileSync('web/sw.js', 'utf8')
                 .replace('@VERSION@', version.digest('hex').slice(0, 16))
                 .replace('@FILES@', JSON.stringify(['./', ...files])));
console.log(`${relative(process.cwd(), outDir) || outDir}/index.html`);
