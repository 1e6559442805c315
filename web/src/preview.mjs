// The preview: the ad in a frame, and what the frame measures of it (its width and the ad's), for
// the report of sideways scrolling. No script of the ad runs there.
//
// Served from a web site, the frame has an origin of its own (sandbox "allow-scripts" without
// "allow-same-origin"), which the browser lays out in a process of its own, away from the page's
// thread: a large ad takes it a tenth of a second. One script runs there, ours, which posts the
// widths to the page; a policy at the head of the document lets no other run, whatever the ad
// holds, and the page's own policy allows that one by its hash (web/tools/build-page.mjs).
//
// Opened from the file system, the frame keeps the page's origin (sandbox "allow-same-origin",
// no script at all): a document of another origin may not show the files beside the page, the
// pictures an ad names there as out.htm shows them. The page measures the frame itself.

// Posts the frame's width and the ad's, with the nonce it was given, when the ad is laid out and
// whenever the frame changes width.
export const kMeasureScript =
    '(()=>{const n=document.currentScript.nonce;const s=()=>{const v=document.documentElement;' +
    'parent.postMessage({bidloomPreview:n,width:v.clientWidth,' +
    'wide:Math.max(v.scrollWidth,document.body?document.body.scrollWidth:0)},"*")};' +
    'addEventListener("load",s);addEventListener("resize",s)})()';

// The ad as the frame of its own origin shows it, measured by our script alone. What stands
// before the ad's first tag goes into its head (a document of srcdoc is never in quirks mode, so
// the ad's doctype after it changes nothing).
export function previewDocument(ad, nonce) {
    return `<meta http-equiv="Content-Security-Policy" content="script-src 'nonce-${nonce}'">` +
           `<script nonce="${nonce}">${kMeasureScript}</script>${ad}`;
}

// The measurement a message carries when it comes from the frame, from an opaque origin, with
// the nonce; else null.
export function previewMeasurement(event, frame, nonce) {
    const data = event.data;
    if (event.source !== frame.contentWindow || event.origin !== 'null' || data?.bidloomPreview !== nonce)
        return null;
    const { width, wide } = data;
    return Number.isFinite(width) && Number.isFinite(wide) ? { width, wide } : null;
}

// The frame as a preview for a page opened with this protocol: show(ad) puts an ad in it ('' for
// none); measured(widths) is called with each measurement of the ad shown; remeasure() asks for
// one now, where the page can take it itself (the frame of its own origin measures itself when
// its width changes).
export function attachPreview(frame, protocol, measured) {
    const ownOrigin = protocol !== 'file:';
    frame.sandbox.value = ownOrigin ? 'allow-scripts' : 'allow-same-origin';
    let shown = '';
    const measureHere = () => {
        const view = frame.contentDocument?.documentElement;
        if (view && shown)
            measured({ width: view.clientWidth, wide: Math.max(view.scrollWidth, frame.contentDocument.body?.scrollWidth ?? 0) });
    };
    let nonce = null;
    if (ownOrigin) {
        const bytes = crypto.getRandomValues(new Uint8Array(16));
        nonce = btoa(String.fromCharCode(...bytes));
        addEventListener('message', event => {
            const widths = previewMeasurement(event, frame, nonce);
            if (widths && shown)
                measured(widths);
        });
    } else {
        frame.addEventListener('load', measureHere);
    }
    return {
        get shown() {
            return shown;
        },
        show(ad) {
            shown = ad;
            frame.srcdoc = ad && ownOrigin ? previewDocument(ad, nonce) : ad;
        },
        remeasure() {
            if (!ownOrigin)
                measureHere();
        },
    };
}
