// The page's core as the page loads it: build/web/bidloom-core.js, run as a classic script, here
// under Node.js.
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import vm from 'node:vm';
import { bindCore } from '../../web/src/core.mjs';

export async function loadCore(webDir) {
    const script = readFileSync(path.join(webDir, 'bidloom-core.js'), 'utf8');
    // The glue looks for require under Node.js, as a CommonJS module has it.
    const context = vm.createContext({ require: createRequire(import.meta.url), process, atob, console,
                                       __dirname: webDir, __filename: path.join(webDir, 'bidloom-core.js'),
                                       WebAssembly, setTimeout, clearTimeout, TextDecoder, URL, Buffer });
    vm.runInContext(script, context, { filename: 'bidloom-core.js' });
    const factory = vm.runInContext('bidloomCoreScript()', context);
    return bindCore(await factory());
}
