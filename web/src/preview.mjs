// The preview: the ad in a frame, and what the frame measures of it (its width and the ad's), for
// the report of sideways scrolling. No script of the ad runs there.
//
// Served from a web site, the frame has an origin of its own (sandbox "allow-scripts" without
// "allow-same-origin"), which the browser lays out in a process of its own, away from the page's
// thread: a large ad takes it a tenth of a second. The frame holds one document for good, whose
// one script (ours, allowed by its nonce there and by its hash in the page's policy,
// web/tools/build-page.mjs) puts each ad the page sends into it and sends back the widths; the
// document's policy lets no other script run, and markup parsed by DOMParser runs none of its
// scripts. One document, so that the pictures of the ad are not fetched again at every key, as
// they would be for a new document of a new opaque origin.
//
// Opened from the file system, the frame keeps the page's origin (sandbox "allow-same-origin",
// no script at all) and shows each ad as its srcdoc: a document of another origin may not show
// the files beside the page, the pictures an ad names there as out.htm shows them. The page
// measures the frame itself.

// Runs in the frame: each ad from the page replaces the document's element, and once its pictures
// are in and it is laid out, the widths go back ("shown"), and whenever the frame changes width
// ("resized"); "ready" first. Every message carries the nonce.
export const kPreviewScript =
    '(()=>{const n=document.currentScript.nonce;let at=0;' +
    'const tell=kind=>{const v=document.documentElement;parent.postMessage({bidloomPreview:n,kind,' +
    'width:v.clientWidth,wide:Math.max(v.scrollWidth,document.body?document.body.scrollWidth:0)},"*")};' +
    'addEventListener("message",e=>{if(e.source!==parent||typeof e.data?.bidloomAd!=="string")return;' +
    'const mine=++at;const d=new DOMParser().parseFromString(e.data.bidloomAd,"text/html");' +
    'document.documentElement.replaceWith(document.adoptNode(d.documentElement));' +
    'Promise.all([...document.images].filter(i=>!i.complete).map(i=>new Promise(r=>{' +
    'i.addEventListener("load",r);i.addEventListener("error",r)})))' +
    '.then(()=>requestAnimationFrame(()=>mine===at&&tell("shown")))});' +
    'addEventListener("resize",()=>tell("resized"));' +
    'parent.postMessage({bidloomPreview:n,kind:"ready"},"*")})()';

// The frame's one document, with its policy and its script.
export function previewShell(nonce) {
    return `<meta http-equiv="Content-Security-Policy" content="script-src 'nonce-${nonce}'">` +
           `<script nonce="${nonce}">${kPreviewScript}</script>`;
}

// What a message says when it comes from the frame, from an opaque origin, with the nonce; else
// null.
export function previewMessage(event, frame, nonce) {
    const data = event.data;
    if (event.source !== frame.contentWindow || event.origin !== 'null' || data?.bidloomPreview !== nonce)
        return null;
    if (data.kind === 'ready')
        return { kind: 'ready' };
    const { kind, width, wide } = data;
    return (kind === 'shown' || kind === 'resized') && Number.isFinite(width) && Number.isFinite(wide)
        ? { kind, width, wide } : null;
}

// The frame as a preview for a page opened with this protocol: show(ad) puts an ad in it ('' for
// none); measured(widths) is called with each measurement of the ad shown; remeasure() asks for
// one now, where the page can take it itself (the frame of its own origin measures itself when
// its width changes).
export function attachPreview(frame, protocol, measured) {
    const ownOrigin = protocol !== 'file:';
    frame.sandbox.value = ownOrigin ? 'allow-scripts' : 'allow-same-origin';
    let shown = '';
    if (!ownOrigin) {
        const measureHere = () => {
            const view = frame.contentDocument?.documentElement;
            if (view && shown)
                measured({ width: view.clientWidth, wide: Math.max(view.scrollWidth, frame.contentDocument.body?.scrollWidth ?? 0) });
        };
        frame.addEventListener('load', measureHere);
        return {
            get shown() {
                return shown;
            },
            show(ad) {
                shown = ad;
                frame.srcdoc = ad;
            },
            remeasure: measureHere,
        };
    }

    const nonce = btoa(String.fromCharCode(...crypto.getRandomValues(new Uint8Array(16))));
    let ready = false;
    let ownLoad = false;
    const send = () => {
        if (ready)
            frame.contentWindow.postMessage({ bidloomAd: shown }, '*');
    };
    // The document, again whenever something else took the frame's place (a refresh the ad asks
    // for): the frame loads nothing else of its own.
    const putShell = () => {
        ready = false;
        ownLoad = true;
        frame.srcdoc = previewShell(nonce);
    };
    frame.addEventListener('load', () => {
        if (!ownLoad)
            putShell();
        ownLoad = false;
    });
    addEventListener('message', event => {
        const told = previewMessage(event, frame, nonce);
        if (told?.kind === 'ready') {
            ready = true;
            send();
        } else if (told && shown) {
            measured({ width: told.width, wide: told.wide });
        }
    });
    putShell();
    return {
        get shown() {
            return shown;
        },
        show(ad) {
            shown = ad;
            send();
        },
        remeasure() {},
    };
}
