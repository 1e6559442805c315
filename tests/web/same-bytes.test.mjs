// The page's core, compiled to WebAssembly, against the desktop's bidloom-cli: every sample ad
// with every shipped template, and a few hundred seeded random ads and templates (conditions,
// over-long names, bytes and typed characters beyond Windows-1252, CR and LF in descriptions).
// out.htm, the clipboard text and the saved ad file must be the same bytes.
//   BIDLOOM_WEB_DIR (build/web), BIDLOOM_CLI (build/dev/program/bidloom-cli), BIDLOOM_SEED,
//   BIDLOOM_RANDOM_ADS (300)

import { before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { clipboardText, cli, runCli, top, webDir } from './desktop.mjs';
import { loadCore } from './load-core.mjs';

const seed = Number(process.env.BIDLOOM_SEED ?? 20261218);
const randomAds = Number(process.env.BIDLOOM_RANDOM_ADS ?? 300);
const run = runCli;

// Where two byte strings part, with the bytes around it.
function assertSameBytes(actual, expected, what) {
    const a = Buffer.from(actual);
    if (a.equals(expected))
        return;
    let at = 0;
    while (at < a.length && at < expected.length && a[at] === expected[at])
        ++at;
    const around = bytes => JSON.stringify(bytes.subarray(Math.max(0, at - 40), at + 40).toString('latin1'));
    assert.fail(`${what} differs at byte ${at} of ${a.length} (the desktop's: ${expected.length}):\n` +
                `  page:    ${around(a)}\n  desktop: ${around(expected)}`);
}

const templateDir = path.join(top, 'templates');
const templates = readdirSync(templateDir).filter(name => name.endsWith('.tem')).sort();
const samples = readdirSync(path.join(top, 'samples')).filter(name => /\.(bdl|lwk)$/.test(name)).sort();

let core;
let work;
let keys; // the template keys, as bidloom-cli show names them
before(async () => {
    core = await loadCore(webDir);
    work = mkdtempSync(path.join(os.tmpdir(), 'bidloom-web-'));
    keys = run(['show', path.join(top, 'samples', 'lamp.bdl')], { encoding: 'utf8' })
               .split('\n').filter(Boolean).map(line => line.slice(0, line.indexOf('='))).filter(k => k !== 'TEMPLATE');
    process.on('exit', () => rmSync(work, { recursive: true, force: true }));
});

// The page's Load Ad of the file, as the page opens it: the fields start at the window's.
function webLoad(bytes) {
    const loaded = core.applyAdFile(core.initialAd(), bytes, bytes.length, 'ad.bdl');
    assert.equal(loaded.message, null);
    return loaded.ad;
}

function assertSameAd(ad, adFile, templatePath, what) {
    const templ = readFileSync(templatePath);
    const web = core.generate(ad, templ);
    const desktop = spawnSync(cli, ['generate', adFile, '-t', templatePath], { maxBuffer: 1 << 28 });
    assert.equal(desktop.status, 0, `${what}: ${desktop.stderr}`);
    assertSameBytes(web.ad, desktop.stdout, `${what}: out.htm`);
    // The notices, one line each on the command line's standard error.
    const told = desktop.stderr.toString('latin1').split('\n').filter(Boolean);
    assert.deepEqual(web.notices.map(n => n.text), told, `${what}: the notices differ`);
    const clipboard = run(['generate', adFile, '-t', templatePath, '--clipboard']);
    assert.equal(web.clipboard, clipboardText(clipboard), `${what}: the clipboard text differs`);
}

describe('every sample ad with every template', () => {
    for (const sample of samples) {
        test(sample, () => {
            const file = path.join(top, 'samples', sample);
            const ad = webLoad(readFileSync(file));
            for (const template of templates)
                assertSameAd(ad, file, path.join(templateDir, template), `${sample} with ${template}`);
            // Saved and loaded again by the desktop, the ad is the same ad; an ad file saved by
            // the desktop (the samples are) comes back byte for byte.
            const saved = Buffer.from(core.encodeAdFile(ad));
            const savedFile = path.join(work, `saved-${sample}.bdl`);
            writeFileSync(savedFile, saved);
            if (sample.endsWith('.bdl'))
                assertSameBytes(saved, readFileSync(file), `${sample}: the saved ad file`);
            assert.equal(run(['show', savedFile], { encoding: 'utf8' }), run(['show', file], { encoding: 'utf8' }));
        });
    }
});

// mulberry32: the same runs for the same seed.
function random(seedValue) {
    let a = seedValue >>> 0;
    return () => {
        a = (a + 0x6d2b79f5) >>> 0;
        let t = a;
        t = Math.imul(t ^ (t >>> 15), t | 1);
        t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
        return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
    };
}

function shapes(next) {
    const pick = list => list[Math.floor(next() * list.length)];
    const int = n => Math.floor(next() * n);
    // Bytes of a field in an ad file: any but NUL, the code page's upper half, references,
    // markup, line breaks of every kind, control bytes (in a template too, as templates from
    // public listings carry them).
    const fieldBytes = (max = 40, controls = true) => {
        const parts = [];
        for (let n = int(max); n > 0; --n) {
            parts.push(pick([
                () => Buffer.from([0x20 + int(0x5f)]),
                () => Buffer.from([0x80 + int(0x80)]),
                () => Buffer.from(pick(['\r\n', '\r', '\n', '\t', ' '])),
                () => Buffer.from(pick(['&#937;', '&#8364;', '&#128512;', '&#65;', '&amp;', '&#0937;', '&#x3A9;'])),
                () => Buffer.from(pick(['<b>', '</b>', '{', '}', '{ITEM.TITLE.TEXT}', '"', "'"])),
                () => Buffer.from(controls ? [1 + int(31)] : [0x7e]),
            ])());
        }
        return Buffer.concat(parts);
    };
    // Text as a seller types it: any character, those beyond the code page too.
    const typed = (max = 30) => {
        let text = '';
        for (let n = int(max); n > 0; --n) {
            text += pick([
                () => String.fromCharCode(0x20 + int(0x5f)),
                () => String.fromCharCode(0xa0 + int(0x60)),
                () => pick(['€', '—', '‘', 'Ω', 'Ж', '中', '😀', '\u2028', '\u00ad', '\ufeff', 'Ł', 'œ']),
                () => pick(['\n', '\r\n', '\r']),
                () => pick(['&#937;', '&amp;', '<i>', '{', '}']),
            ])();
        }
        return text;
    };
    const template = () => {
        const parts = [Buffer.from('<html>')];
        for (let n = 1 + int(25); n > 0; --n) {
            parts.push(pick([
                () => Buffer.from(`{${pick(keys)}}`),
                () => Buffer.from(`{IF ${pick(keys)}}`),
                () => Buffer.from('{ENDIF}'),
                () => Buffer.from(`{${pick(['NO.SUCH.KEY', 'if ITEM.TITLE.TEXT', 'IF', 'ENDIF ', ''])}}`),
                () => fieldBytes(20),
                () => Buffer.from(`{${'N'.repeat(50000 + int(3))}}`), // a name at or over the limit
            ])());
        }
        if (next() < 0.15)
            parts.push(Buffer.from('{ITEM.TITLE')); // a placeholder still open at the end
        parts.push(Buffer.from(next() < 0.9 ? '</html>' : ''));
        return Buffer.concat(parts);
    };
    return { pick, int, fieldBytes, typed, template };
}

// An ad file as Save Ad writes one, from its 20 pieces; the colours piece as numbers.
function adFile(pieces) {
    return Buffer.concat([Buffer.from('G'), ...pieces.flatMap(piece => [piece, Buffer.from([0])])]);
}
const colorsPiece = colors => Buffer.from(colors.map(c => `${c | 0} `).join(''));
// The description is piece 10 of an ad file; the desktop's memo gives its line breaks back as
// CR LF.
const kDescriptionPiece = 10;
const crlf = bytes => Buffer.from(bytes.toString('latin1').replace(/\r\n|\r|\n/g, '\r\n'), 'latin1');

// Numbers no Save Ad writes, beyond 32 and 64 bits: the page's core, built with a 32-bit long,
// reads them as bidloom-cli does with a 64-bit one.
test('colour numbers beyond 32 bits read as bidloom-cli reads them', () => {
    const numbers = '4294967295 2147483648 99999999999 -99999999999 100000000000000000000 ' +
                    '18446744073709551617 -4294967297 000000000000000000000004294967298 ';
    const pieces = Array.from({ length: 20 }, (_, k) =>
        k === 18 ? Buffer.from(numbers) : k === 19 ? Buffer.from('t.tem') : Buffer.from(`text ${k}`));
    const file = path.join(work, 'wide-colours.bdl');
    writeFileSync(file, adFile(pieces));
    const templatePath = path.join(work, 'colours.tem');
    writeFileSync(templatePath, '<html>{ITEM.TITLE.COLOR} {ITEM.SUBTITLE.COLOR} {ITEM.DESCRIPTION.COLOR} ' +
                  '{HOMEPAGE.COLOR} {AUCTIONID.COLOR} {NAME.FONT.COLOR} {EMAIL.FONT.COLOR} {BACKGROUND.COLOR}</html>');
    assertSameAd(webLoad(adFile(pieces)), file, templatePath, 'wide colours');
});

// The page's colour inputs and the colours it keeps between visits go through the core's colour
// rules: a kept number read as an ad file's colour, shown in the input as the ad shows it.
test('the colour inputs and the kept colours read as bidloom-cli reads an ad file\'s colours', () => {
    const templatePath = path.join(work, 'title-colour.tem');
    writeFileSync(templatePath, '<html>{ITEM.TITLE.COLOR}</html>');
    const cases = ['0', '255', '16777215', '-1', '-2147483648', '4294967301', '99999999999', ' +65280', '0012'];
    for (const number of cases) {
        const pieces = Array.from({ length: 20 }, (_, k) =>
            k === 18 ? Buffer.from(`${number} 0 0 0 0 0 0 0 `) : k === 19 ? Buffer.from('t.tem') : Buffer.from(`text ${k}`));
        const file = path.join(work, 'one-colour.bdl');
        writeFileSync(file, adFile(pieces));
        const shown = run(['generate', file, '-t', templatePath]).toString('latin1').replace(/<\/?html>/g, '');
        const kept = core.readColor(number);
        assert.equal(kept, webLoad(adFile(pieces)).colors[0], `${number}: kept as Load Ad reads it`);
        assert.equal(core.colorInput(kept).toUpperCase(), `#${shown}`, `${number}: the input's colour`);
        assert.equal(core.colorOfInput(`#${shown.toLowerCase()}`), kept & 0xffffff, `${number}: back from the input`);
    }
    for (const none of ['', 'x', ' - 1', '+'])
        assert.equal(core.readColor(none), null, `"${none}" holds no colour number`);
});

describe(`${randomAds} random ads and templates (seed ${seed})`, () => {
    test('ad files: out.htm, clipboard and the saved file', () => {
        const next = random(seed);
        const { int, fieldBytes, template, pick } = shapes(next);
        for (let i = 0; i < randomAds; ++i) {
            const colors = Array.from({ length: 8 }, () => pick([0, 0xffffff, int(0x1000000), int(0x100000000) | 0]));
            const pieces = Array.from({ length: 20 }, (_, k) =>
                k === 18 ? colorsPiece(colors) : k === 19 ? Buffer.from('t.tem') : fieldBytes(k === kDescriptionPiece ? 200 : 30));
            const bytes = adFile(pieces);
            const file = path.join(work, `random-${i}.bdl`);
            writeFileSync(file, bytes);
            const templatePath = path.join(work, `random-${i}.tem`);
            writeFileSync(templatePath, template());
            const ad = webLoad(bytes);
            assertSameAd(ad, file, templatePath, `ad ${i}`);
            const expected = adFile(pieces.map((piece, k) => (k === kDescriptionPiece ? crlf(piece) : piece)));
            assertSameBytes(core.encodeAdFile(ad), expected, `ad ${i}: the saved ad file`);
        }
    });

    test('typed ads: the same ad as bidloom-cli batch makes of the same text, and as it makes of the saved file', () => {
        const next = random(seed ^ 0x5eed);
        const { typed, template } = shapes(next);
        const textKeys = keys.filter(k => k.endsWith('.TEXT') && k !== 'ADFONT.TEXT');
        const rows = Math.max(20, Math.floor(randomAds / 3));
        const ads = [];
        for (let i = 0; i < rows; ++i) {
            const values = new Map();
            // batch reads a cell that begins with U+FEFF as UTF-8 with a byte order mark and
            // drops it; the window and the page keep it, so no cell begins with one here.
            for (const key of textKeys)
                values.set(key, typed(key === 'ITEM.DESCRIPTION.TEXT' ? 120 : 25).replace(/^\ufeff/, 'x'));
            ads.push(values);
        }
        // The keys' fields, found by typing a mark into each field in turn.
        const fieldOfKey = new Map();
        const probe = Buffer.from(keys.map(k => `[${k}={${k}}]`).join(''));
        core.fieldTable.texts.forEach((_, f) => {
            const ad = core.initialAd();
            ad.texts[f] = 'MARK';
            const out = Buffer.from(core.generate(ad, probe).ad).toString('latin1');
            for (const [, key] of out.matchAll(/\[([A-Z0-9.]+)=MARK\]/g))
                fieldOfKey.set(key, f);
        });
        const csvCell = text => `"${text.replace(/"/g, '""')}"`;
        const csv = [['FILE', ...textKeys].join(','),
                     ...ads.map((values, i) => [`${i}.htm`, ...textKeys.map(k => csvCell(values.get(k)))].join(','))].join('\r\n');
        const csvFile = path.join(work, 'typed.csv');
        writeFileSync(csvFile, csv);
        for (let t = 0; t < 3; ++t) {
            const templ = template();
            const templatePath = path.join(work, `typed-${t}.tem`);
            writeFileSync(templatePath, templ);
            const outDir = path.join(work, `typed-${t}`);
            run(['batch', csvFile, '-t', templatePath, '-o', outDir], { stdio: ['ignore', 'ignore', 'ignore'] });
            ads.forEach((values, i) => {
                const ad = core.initialAd();
                // Typed into the page: the description's line breaks as its memo gives them.
                for (const [key, text] of values) {
                    const f = fieldOfKey.get(key);
                    ad.texts[f] = core.fieldTable.texts[f].kind === 'Memo' ? core.memoLines(text) : text;
                }
                const web = core.generate(ad, templ);
                assertSameBytes(web.ad, readFileSync(path.join(outDir, `${i}.htm`)), `typed ad ${i} with template ${t}: out.htm`);
                // Saved by the page and loaded by the desktop, it is the same ad.
                if (t === 0) {
                    const saved = path.join(work, `typed-${i}.bdl`);
                    writeFileSync(saved, core.encodeAdFile(ad));
                    assertSameBytes(web.ad, run(['generate', saved, '-t', templatePath]), `typed ad ${i}, saved: out.htm`);
                }
            });
        }
    });
});

// The one rule of what counts as a template (core/template/TemplateBytes.h), as bidloom-cli and
// the window keep it: the same refusal, naming the same byte, or the same ad.
test('a template is refused exactly where bidloom-cli refuses it', () => {
    const mib = Buffer.alloc((1 << 20) - 7, 'x');
    const cases = {
        'a template': [Buffer.from('<html>{ITEM.TITLE.TEXT}</html>'), -1],
        'tab, LF, FF, CR and the upper half': [Buffer.from('<html>\t\n\f\r\x80\xff{ITEM.TITLE.TEXT}</html>', 'latin1'), -1],
        'a stray DEL in a comment': [Buffer.from('<html><!-- \x7f -->{ITEM.TITLE.TEXT}</html>', 'latin1'), -1],
        'stray SOH, BS, VT, SUB and ESC': [Buffer.from('<html>\x01\x08\x0b\x1a\x1b{ITEM.TITLE.TEXT}</html>', 'latin1'), -1],
        'a NUL': [Buffer.from('<html>\0{ITEM.TITLE.TEXT}</html>', 'latin1'), 6],
        'a picture (PNG)': [Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 0x0d]), 8],
        'a program (ELF)': [Buffer.from('\x7fELF\x02\x01\x01\0\0\0', 'latin1'), 7],
        'a NUL at the last byte looked at': [Buffer.concat([Buffer.from('<html>'), mib, Buffer.from('\0</html>', 'latin1')]), (1 << 20) - 1],
        'a NUL past the bytes looked at': [Buffer.concat([Buffer.from('<html>'), mib, Buffer.from('x\0</html>', 'latin1')]), -1],
    };
    const adFile = path.join(top, 'samples', 'lamp.bdl');
    const ad = webLoad(readFileSync(adFile));
    for (const [name, [bytes, nulAt]] of Object.entries(cases)) {
        const templatePath = path.join(work, 'bytes.tem');
        writeFileSync(templatePath, bytes);
        ad.texts[core.fieldTable.texts.findIndex(f => f.name === 'edTemplate')] = templatePath;
        const web = core.generate(ad, bytes, { check: false });
        const desktop = spawnSync(cli, ['generate', adFile, '-t', templatePath], { maxBuffer: 1 << 28 });
        assert.equal(desktop.status, nulAt < 0 ? 0 : 1, name);
        if (nulAt < 0) {
            assert.equal(web.refused, undefined, name);
            assertSameBytes(web.ad, desktop.stdout, name);
        } else {
            assert.deepEqual(web.refused, { text: desktop.stderr.toString('utf8').trimEnd(), caption: 'Error!' }, name);
            assert.match(web.refused.text, new RegExp(`holds a NUL byte at offset ${nulAt},`), name);
        }
    }
});

test('Load Ad tells what the window tells of a file it cannot use, and keeps the fields', () => {
    const ad = core.initialAd();
    ad.texts[0] = 'kept';
    const cases = [
        [Buffer.from('G\0'), 4_000_001, { text: '"big.bdl" is too large for an ad file', caption: 'Error!' }],
        [Buffer.alloc(50_000, 0x41), 50_000, { text: "Save file is corrupted. Can't continue to load.", caption: 'Oops!' }],
        [Buffer.alloc(0), -1, { text: 'Unable to open "big.bdl"', caption: 'Error!' }],
    ];
    for (const [bytes, size, message] of cases) {
        const loaded = core.applyAdFile(ad, bytes, size, 'big.bdl');
        assert.deepEqual(loaded.message, message);
        assert.equal(loaded.ad.texts[0], 'kept');
    }
});
