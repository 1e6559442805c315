// What the page keeps in the browser: the fields as they are typed, the default ad (the desktop's
// Bidloom.bdl) and the seller's own template. Storage may be full or refused (a private window);
// then the page goes on without it and says so once.

const kDraft = 'bidloom.fields';
const kDefaultAd = 'bidloom.defaultAd';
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

export function loadDraft() {
    const text = read(kDraft);
    if (!text)
        return null;
    try {
        const draft = JSON.parse(text);
        return Array.isArray(draft.texts) && Array.isArray(draft.colors) ? draft : null;
    } catch {
        return null;
    }
}

export const saveDraft = ad => write(kDraft, JSON.stringify(ad));
export const forgetDraft = () => write(kDraft, null);

export function loadDefaultAd() {
    const text = read(kDefaultAd);
    return text === null ? null : fromBase64(text);
}

export const saveDefaultAd = bytes => write(kDefaultAd, toBase64(bytes));
export const forgetDefaultAd = () => write(kDefaultAd, null);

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
