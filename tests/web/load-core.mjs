// The page's core as the page loads it: build/web/bidloom-core.js, run as a classic script, here
// under Node.js.
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import vm from 'node:vm';
import { bindCore } from '../../web/src/core.mjs';

export async function loadCore(webDir) {
    const script = readFileSync(path.join(webDir, 'bidloom-core.js'), 'utf8');
    // The glue looks for require under Node.js, as a CommonJS module has it. It runs in this
    // realm, as in a page, so that its results are objects and arrays of the caller's own kind and
    // it takes the caller's byte arrays for its strings.
    const wrapped = vm.runInThisContext(`(function (require, __dirname, __filename) {\n${script}\nreturn bidloomCoreScript; })`,
                                        { filename: 'bidloom-core.js' });
    const bidloomCoreScript = wrapped(createRequire(import.meta.url), webDir, path.join(webDir, 'bidloom-core.js'));
    return bindCore(await bidloomCoreScript()());
}
