// Generate Ad off the page's thread: a template of megabytes, or a huge paste into a field, must
// not freeze the page while it is expanded and checked. The ad comes back with its text for the
// preview, decoded by the core as it expands it, unless it is too large to show.
import { bindCore } from './core.mjs';

let core = null;
const ready = self.BidloomCore().then(module => { core = bindCore(module); });

self.onmessage = async ({ data: { id, ad, typed, template, previewLimit } }) => {
    try {
        await ready;
        // The description as typed: its line breaks made the memo's here, not at every key.
        if (typed !== null)
            ad.texts[typed] = core.memoLines(ad.texts[typed]);
        const result = core.generate(ad, template, { previewLimit });
        // The ad lies in the core's memory, which cannot go to the page: the one copy it needs,
        // handed over whole.
        if (result.ad)
            result.ad = result.ad.slice();
        // The ad's characters as pasted, counted here: a long ad's would hold the page up.
        if (result.clipboard !== undefined)
            result.characters = [...result.clipboard].length;
        self.postMessage({ id, result }, result.ad ? [result.ad.buffer] : []);
    } catch (error) {
        self.postMessage({ id, error: String(error?.message ?? error) });
    }
};
