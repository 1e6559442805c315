// Generate Ad off the page's thread: a template of megabytes, or a huge paste into a field, must
// not freeze the page while it is expanded and checked.
import { bindCore } from './core.mjs';

let core = null;
const ready = self.BidloomCore().then(module => { core = bindCore(module); });

self.onmessage = async ({ data: { id, ad, template } }) => {
    try {
        await ready;
        const result = core.generate(ad, template);
        self.postMessage({ id, result }, result.ad ? [result.ad.buffer] : []);
    } catch (error) {
        self.postMessage({ id, error: String(error) });
    }
};
