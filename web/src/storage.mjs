// What the page keeps in the browser: the fields as they are typed (each tab's own), the default
// ad (the desktop's Bidloom.bdl) and the seller's own template. Storage may be full or refused (a private window);
// then the page goes on without it and says so once.

const kDraft = 'bidloom.fields';
const kDefaultAd = 'bidloom.defaultAd';
const kDefaultAdAt = 'bidloom.defaultAdAt';
const kOwnTemplate = 'bidloom.ownTemplate';

function toBase64(bytes) {
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000)
        text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    return btoa(text);
}

export function fromBase64(text) {
    const raw = atob(text);
    const bytes = new Uint8Array(raw.length);
    for (let i = 0; i < raw.length; ++i)
        bytes[i] = raw.charCodeAt(i);
    return bytes;
}

function read(key) {
    try {
        return localStorage.getItem(key);
    } catch {
        return null;
    }
}

// False when the browser would not keep it.
function write(key, value) {
    try {
        if (value === null)
            localStorage.removeItem(key);
        else
            localStorage.setItem(key, value);
        return true;
    } catch {
        return false;
    }
}

// Each tab keeps its own fields, under its own name: two tabs never write over each other. A tab
// keeps its name across reloads (the session's storage is the tab's); a new tab starts with the
// fields typed last in any tab. The drafts of the newest tabs are kept, the older ones dropped.
const kDraftsKept = 12;
const kTab = 'bidloom.tab';
let tab = null;

function newTab() {
    tab = `${Date.now().toString(36)}${Math.random().toString(36).slice(2, 8)}`;
    try {
        sessionStorage.setItem(kTab, tab);
    } catch {
        // a tab without session storage has a name until it is closed
    }
}

const draftKey = name => `${kDraft}.${name}`;
function parseDraft(text) {
    try {
        const draft = JSON.parse(text);
        return Array.isArray(draft?.texts) && Array.isArray(draft.colors) ? draft : null;
    } catch {
        return null;
    }
}

// Every tab's draft: [key, when kept], the newest first, read from the start of each alone (a
// draft may hold megabytes). The one draft of the page's older versions counts as the oldest.
function drafts() {
    const found = [];
    try {
        for (let i = 0; i < localStorage.length; ++i) {
            const key = localStorage.key(i);
            if (key === kDraft || key.startsWith(`${kDraft}.`))
                found.push([key, Number(/^\{"at":(\d+)/.exec(localStorage.getItem(key))?.[1] ?? 0)]);
        }
    } catch {
        return [];
    }
    return found.sort((a, b) => b[1] - a[1]);
}

// This tab's fields after a reload; in a new tab, the fields typed last in any tab.
export function loadDraft() {
    try {
        tab = sessionStorage.getItem(kTab);
    } catch {
        tab = null;
    }
    if (tab) {
        const own = parseDraft(read(draftKey(tab)));
        if (own)
            return own;
    } else {
        newTab();
    }
    // Not one typed before the default ad was last kept: the page opens with that.
    const keptAt = Number(read(kDefaultAdAt) ?? 0);
    for (const [key, at] of drafts()) {
        if (at < keptAt)
            break;
        const draft = parseDraft(read(key));
        if (draft)
            return draft;
    }
    return null;
}

export function saveDraft(ad) {
    if (!tab)
        newTab();
    if (!write(draftKey(tab), JSON.stringify({ at: Date.now(), texts: ad.texts, colors: ad.colors })))
        return false;
    let count = 0;
    try {
        for (let i = 0; i < localStorage.length; ++i)
            count += localStorage.key(i).startsWith(kDraft) ? 1 : 0;
    } catch {
        return true;
    }
    if (count > kDraftsKept) {
        for (const [key] of drafts().slice(kDraftsKept))
            write(key, null);
    }
    return true;
}

export const forgetDraft = () => tab && write(draftKey(tab), null);

// Calls told when another tab keeps its fields. Should another tab write under this tab's name
// (a tab duplicated by the browser copies the session's storage), this tab takes a new one.
export function watchOtherTabs(told, ad) {
    window.addEventListener('storage', event => {
        if (!event.key?.startsWith(`${kDraft}.`))
            return;
        if (event.key === draftKey(tab)) {
            newTab();
            saveDraft(ad());
        }
        told();
    });
}

export function loadDefaultAd() {
    const text = read(kDefaultAd);
    return text === null ? null : fromBase64(text);
}

export const saveDefaultAd = bytes => write(kDefaultAd, toBase64(bytes)) && write(kDefaultAdAt, String(Date.now()));
export const forgetDefaultAd = () => write(kDefaultAd, null) && write(kDefaultAdAt, null);

export function loadOwnTemplate() {
    try {
        const kept = JSON.parse(read(kOwnTemplate) ?? 'null');
        return kept && { name: kept.name, bytes: fromBase64(kept.bytes) };
    } catch {
        return null;
    }
}

export const saveOwnTemplate = (name, bytes) =>
    write(kOwnTemplate, JSON.stringify({ name, bytes: toBase64(bytes) }));

// The seller's shared texts ({TEXT NAME}), all under one key: every change is one write, so a
// text is kept whole or not at all, and a rename never leaves it under both names or neither.
const kSharedTexts = 'bidloom.sharedTexts';

export function loadSharedTexts() {
    try {
        const kept = JSON.parse(read(kSharedTexts) ?? '{}');
        return kept && typeof kept === 'object' && !Array.isArray(kept) ? kept : {};
    } catch {
        return {};
    }
}

export const saveSharedTexts = texts => write(kSharedTexts, JSON.stringify(texts));
