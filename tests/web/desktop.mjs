// What the desktop program gives, for the web edition's tests to compare with.
import { execFileSync } from 'node:child_process';
import path from 'node:path';

export const top = path.resolve(path.dirname(new URL(import.meta.url).pathname), '../..');
export const cli = path.resolve(process.env.BIDLOOM_CLI ?? path.join(top, 'build/dev/program/bidloom-cli'));
export const webDir = path.resolve(process.env.BIDLOOM_WEB_DIR ?? path.join(top, 'build/web'));

export const runCli = (args, options = {}) =>
    execFileSync(cli, args, { maxBuffer: 1 << 28, stdio: ['ignore', 'pipe', 'pipe'], ...options });

// The desktop puts the clipboard's bytes on the clipboard each as its character. The tests' own
// reading of the command line's bytes: 0x80 to 0x9F as Windows maps them (its five undefined
// bytes to U+0081 and so on), every other byte its Latin-1 character. (Node.js's decoder for
// "windows-1252" is Latin-1 alone.)
const kUpperControls = [
    0x20ac, 0x0081, 0x201a, 0x0192, 0x201e, 0x2026, 0x2020, 0x2021, 0x02c6, 0x2030, 0x0160, 0x2039,
    0x0152, 0x008d, 0x017d, 0x008f, 0x0090, 0x2018, 0x2019, 0x201c, 0x201d, 0x2022, 0x2013, 0x2014,
    0x02dc, 0x2122, 0x0161, 0x203a, 0x0153, 0x009d, 0x017e, 0x0178,
];
export const clipboardText = bytes =>
    Array.from(bytes, b => String.fromCharCode(b >= 0x80 && b < 0xa0 ? kUpperControls[b - 0x80] : b)).join('');

// The fields as bidloom-cli show prints them, by template key.
export function shownFields(adFile) {
    const fields = new Map();
    for (const line of runCli(['show', adFile], { encoding: 'utf8' }).split('\n').filter(Boolean)) {
        const at = line.indexOf('=');
        fields.set(line.slice(0, at), line.slice(at + 1).replace(/\\(.)/g, (_, c) => ({ r: '\r', n: '\n', '\\': '\\' })[c]));
    }
    return fields;
}
