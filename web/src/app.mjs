// The page: the window's four pages and its command row, on the core compiled to WebAssembly.
import design from 'page/design.json';
import templates from 'page/templates.json';
import workerSource from 'page/worker-source.json';
import { bindCore, MessageId } from './core.mjs';
import { attachPreview } from './preview.mjs';
import * as storage from './storage.mjs';
import * as sharedTexts from './texts.mjs';

const $ = id => document.getElementById(id);
let core = null;
let table = null;
// The ad: the only copy, read by every command when it runs. The controls show it.
let ad = null;
const controls = new Map(); // field name -> its control

// ---- Messages, as the window shows them in boxes -------------------------------------------

const messageQueue = [];
// Shows the message; resolves to the button pressed.
function showMessage({ text, caption }, buttons = ['OK']) {
    return new Promise(resolve => {
        messageQueue.push({ text, caption, buttons, resolve });
        if (messageQueue.length === 1)
            showNextMessage();
    });
}

function showNextMessage() {
    const { text, caption, buttons, resolve } = messageQueue[0];
    const dialog = $('message');
    $('message-caption').textContent = caption;
    $('message-text').textContent = text;
    const row = $('message-buttons');
    row.replaceChildren(...buttons.map(label => {
        const button = document.createElement('button');
        button.value = label;
        button.textContent = label;
        return button;
    }));
    dialog.addEventListener('close', () => {
        messageQueue.shift();
        resolve(dialog.returnValue || buttons[buttons.length - 1]);
        if (messageQueue.length)
            showNextMessage();
    }, { once: true });
    dialog.returnValue = '';
    dialog.showModal();
    row.firstChild.focus();
}

// ---- The pages ------------------------------------------------------------------------------

const fieldIndex = name => table.texts.findIndex(field => field.name === name);
const colorIndex = name => table.colors.indexOf(name);

function element(tag, properties = {}, ...children) {
    const node = document.createElement(tag);
    for (const [key, value] of Object.entries(properties)) {
        if (key.startsWith('aria-') || key === 'role' || key === 'for' || key === 'list')
            node.setAttribute(key, value);
        else
            node[key] = value;
    }
    node.append(...children);
    return node;
}

// A label that a screen reader reads as the window's name for the control, shown as the
// caption of its row or the heading of its column.
function labelFor(id, shown, spoken) {
    if (!spoken || spoken === shown)
        return element('label', { for: id }, shown);
    return element('label', { for: id },
                   element('span', { className: 'spoken' }, spoken),
                   element('span', { 'aria-hidden': 'true' }, shown));
}

function hintFor(id, hint, shown) {
    return element('span', { id: `${id}-hint`, className: shown ? 'hint' : 'spoken' }, hint);
}

// The fields that hold an address: the input type a phone shows its keyboard for, and what the
// browser may fill in. The template's path is a file's name, no word to be spelt.
const kAddresses = {
    EDEmail: { type: 'email', autocomplete: 'email' },
    EdHomePage: { type: 'url', autocomplete: 'url' },
    EdAuctionLink: { type: 'url' },
    EdImage1: { type: 'url' },
    EdImage2: { type: 'url' },
    EdBckgndImage: { type: 'url' },
    edTemplate: { type: 'text' },
};

function makeControl(control, first, rowLabel) {
    const cell = element('div', { className: first ? 'cell main' : 'cell side' });
    const id = control.name;
    let input;
    if (control.kind === 'button') {
        input = element('button', { type: 'button', id, textContent: control.caption, title: control.hint });
        input.addEventListener('click', chooseTemplate);
        cell.className = 'cell button';
        cell.append(input);
        return cell;
    }
    if (control.kind === 'color') {
        input = element('input', { type: 'color', id, title: control.hint });
        const index = colorIndex(control.field);
        input.addEventListener('input', () => {
            ad.colors[index] = core.colorOfInput(input.value);
            fieldsChanged();
        });
        controls.set(control.field, input);
    } else {
        const field = table.texts[fieldIndex(control.name)];
        if (field.kind === 'Memo') {
            input = element('textarea', { id, rows: 8 });
        } else {
            const address = kAddresses[control.name];
            input = element('input', { type: address?.type ?? 'text', id,
                                       spellcheck: field.kind === 'Edit' && !address });
            // A phone offers its keyboard for addresses, and the browser fills in the seller's
            // name and e-mail address; the other fields are the ad's own, not the browser's.
            input.setAttribute('autocomplete', address?.autocomplete ?? (control.name === 'EDName' ? 'name' : 'off'));
            if (address)
                input.setAttribute('autocapitalize', 'off');
            if (field.kind === 'SizeChoice')
                input.setAttribute('list', 'size-choices');
            else if (field.kind === 'FontChoice')
                input.setAttribute('list', 'font-choices');
            if (field.kind !== 'Edit')
                input.className = 'choice';
        }
        input.title = control.hint;
        const index = fieldIndex(control.name);
        input.addEventListener('input', () => {
            if (field.kind === 'Memo') {
                // Its line breaks are made the window's when the text is next used, not at every
                // key: a description of megabytes would slow typing down. One memo is pending at
                // a time: the other's text is taken first.
                if (typedMemo && typedMemo.index !== index)
                    takeTyped();
                typedMemo = { index, input };
            } else {
                ad.texts[index] = input.value;
            }
            fieldsChanged();
        });
        controls.set(control.name, input);
    }
    if (control.hint) {
        input.setAttribute('aria-describedby', `${id}-hint`);
    }
    cell.append(first ? labelFor(id, rowLabel, control.accessibleName)
                      : labelFor(id, control.heading ?? control.accessibleName, control.accessibleName),
                input);
    if (control.hint)
        cell.append(hintFor(id, control.hint, first));
    return cell;
}

function choices(id, items) {
    return element('datalist', { id }, ...items.map(item => element('option', { value: item })));
}

function buildPages() {
    const tabs = $('pages');
    const panels = $('panels');
    panels.append(choices('size-choices', table.sizeChoices), choices('font-choices', table.fontChoices));
    const pages = [...design.pages.map(page => page.name), sharedTexts.kPageName, design.licencePage];
    pages.forEach((name, i) => {
        const tab = element('button', {
            type: 'button', id: `tab-${name}`, role: 'tab', textContent: name,
            'aria-controls': `page-${name}`, 'aria-selected': 'false', tabIndex: -1,
        });
        tabs.append(tab);
        const panel = element('section', { id: `page-${name}`, role: 'tabpanel', 'aria-labelledby': tab.id,
                                           className: 'page', hidden: true });
        const page = design.pages[i];
        if (page) {
            for (const row of page.rows) {
                const line = element('div', { className: 'row' });
                row.controls.forEach((control, k) => line.append(makeControl(control, k === 0, row.label)));
                panel.append(line);
            }
        } else if (name === sharedTexts.kPageName) {
            panel.append(sharedTexts.buildPage({ element, say: status, ask: showMessage, changed: fieldsChanged,
                                                 download }));
        } else {
            panel.append($('licence-template').content.cloneNode(true));
        }
        panels.append(panel);
        tab.addEventListener('click', () => showPage(i));
    });
    tabs.addEventListener('keydown', event => {
        const at = pages.findIndex(name => $(`tab-${name}`) === document.activeElement);
        const step = { ArrowRight: 1, ArrowLeft: -1, Home: -at, End: pages.length - 1 - at }[event.key];
        if (at < 0 || step === undefined)
            return;
        event.preventDefault();
        const next = (at + step + pages.length) % pages.length;
        showPage(next);
        $(`tab-${pages[next]}`).focus();
    });
}

function showPage(index) {
    [...$('pages').children].forEach((tab, i) => {
        tab.setAttribute('aria-selected', String(i === index));
        tab.tabIndex = i === index ? 0 : -1;
        $(tab.getAttribute('aria-controls')).hidden = i !== index;
    });
}

// The controls show the ad.
function showAd() {
    table.texts.forEach((field, i) => {
        const input = controls.get(field.name);
        // A text area shows every line break as LF.
        if (input && input.value !== ad.texts[i].replace(/\r\n?/g, '\n'))
            input.value = ad.texts[i];
    });
    table.colors.forEach((name, i) => {
        const input = controls.get(name);
        if (input)
            input.value = core.colorInput(ad.colors[i]);
    });
}

// ---- Keeping what was typed -----------------------------------------------------------------

let typedMemo = null; // the description typed, before its line breaks are the window's
function takeTyped() {
    if (typedMemo) {
        ad.texts[typedMemo.index] = core.memoLines(typedMemo.input.value);
        typedMemo = null;
    }
}

let draftTimer = 0;
let draftRefusedTold = false;
function keepDraft() {
    takeTyped();
    clearTimeout(draftTimer);
    draftTimer = 0;
    if (storage.saveDraft(ad)) {
        draftRefusedTold = false;
    } else if (!draftRefusedTold) {
        draftRefusedTold = true;
        status('This browser keeps no more of the fields: what you type now is gone after a reload. ' +
               'Use Save Ad to keep it in a file.', 'warning');
    }
}

// The fields' state: one more at every change, so that an ad made of them is known to be current.
let fieldsVersion = 0;

let lastChangeAt = 0;
function fieldsChanged() {
    ++fieldsVersion;
    lastChangeAt = performance.now();
    // Kept a moment after the last key, so that a long text is not written at every key.
    clearTimeout(draftTimer);
    draftTimer = setTimeout(keepDraft, 300);
    showTitleCount();
    showSummaryCount();
    scheduleAd();
}

function adChanged() {
    showAd();
    fieldsChanged();
    keepDraft();
}

// ---- Messages on the page -------------------------------------------------------------------

// The status line stands below the commands, always in view, and is read out as it changes.
function status(text, kind = 'info') {
    const line = $('status');
    line.className = `status ${kind}`;
    // Said again when it is the same text again: a screen reader reads a change.
    line.textContent = '';
    line.textContent = text;
}

// ---- The commands ---------------------------------------------------------------------------

async function newAd() {
    takeTyped();
    const answer = await showMessage(core.message(MessageId.ClearFieldsQuestion), ['Yes', 'No']);
    if (answer === 'Yes') {
        ad = core.clearForNewAd(ad);
        adChanged();
    }
}

async function loadAd() {
    await newAd();
    const picker = $('load-file');
    picker.value = '';
    picker.click();
}

async function adFileChosen() {
    takeTyped();
    const file = $('load-file').files[0];
    if (!file)
        return;
    // No more than the limit is read, whatever the file's size.
    const head = await file.slice(0, table.adFileSizeLimit + 1).arrayBuffer().then(bytes => new Uint8Array(bytes),
                                                                                   () => null);
    const loaded = core.applyAdFile(ad, head ?? new Uint8Array(), head ? file.size : -1, file.name);
    ad = loaded.ad;
    adChanged();
    if (loaded.message)
        await showMessage(loaded.message);
}

// Save Ad offers a name made of the title, as a seller names the file of an item.
function nameFromTitle() {
    const title = ad.texts[fieldIndex('EdItemTitle')]
        .replace(/[\u0000-\u001f\u007f<>:"/\\|?*]+/g, ' ').replace(/\s+/g, ' ').trim().replace(/^\.+|\.+$/g, '');
    return title ? `${[...title].slice(0, 60).join('').trim()}.bdl` : 'ad.bdl';
}

function saveAd() {
    takeTyped();
    const dialog = $('save-dialog');
    $('save-name').value = nameFromTitle();
    dialog.returnValue = '';
    dialog.showModal();
    $('save-name').select();
}

function download(bytes, name, type) {
    const url = URL.createObjectURL(new Blob([bytes], { type }));
    const link = element('a', { href: url, download: name });
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 10000);
}

function saveChosen() {
    if ($('save-dialog').returnValue !== 'save')
        return;
    let name = $('save-name').value.trim().split(/[\\/]/).pop();
    if (!name)
        return;
    // As the save dialog's default extension does.
    if (!/\.[^.]+$/.test(name))
        name += '.bdl';
    download(core.encodeAdFile(ad), name, 'application/octet-stream');
    status(`Saved as ${name}, in your downloads.`);
}

// Keep as the default ad: the desktop's Save Ad to Bidloom.bdl, in this browser.
function keepDefaultAd() {
    takeTyped();
    if (storage.saveDefaultAd(core.encodeAdFile(ad))) {
        clearTimeout(draftTimer);
        draftTimer = 0;
        // The fields are the default ad now: the page opens with it.
        storage.forgetDraft();
        showDefaultAd();
        status('Kept as the default ad, in this browser: the page opens with it.');
    } else {
        status('This browser would not keep the default ad: use Save Ad to keep it in a file.', 'warning');
    }
}

function showDefaultAd() {
    const kept = storage.loadDefaultAd() !== null;
    $('download-default').hidden = !kept;
    $('forget-default').hidden = !kept;
    $('default-ad-state').textContent = kept
        ? 'A default ad is kept in this browser; it fills the fields each time the page opens.'
        : 'No default ad is kept in this browser.';
}

// ---- Templates ------------------------------------------------------------------------------

// What the desktop's package starts with: its default ad names the classic template.
const kFirstTemplate = 'templates/classic.tem';

let ownTemplate = storage.loadOwnTemplate(); // { name, bytes }
const shippedBytes = new Map();

// The shipped template that a template path names: the program folder's templates/NAME, by the
// desktop's rule (core/template/ProgramTemplate.h).
function shippedTemplate(path) {
    const part = core.programFolderPart(path);
    return templates.find(t => part === `templates/${t.file}`);
}

// The shipped templates come as scripts, which a page opened from the file system may load.
const arrivals = new Map(); // file -> the promise of its bytes
const arrive = new Map(); // file -> what takes them
window.bidloomTemplate = (file, base64) => {
    const bytes = storage.fromBase64(base64);
    shippedBytes.set(file, bytes);
    arrive.get(file)?.(bytes);
    arrive.delete(file);
};
function loadShipped(template) {
    if (shippedBytes.has(template.file))
        return Promise.resolve(shippedBytes.get(template.file));
    if (!arrivals.has(template.file)) {
        arrivals.set(template.file, new Promise((resolve, reject) => {
            arrive.set(template.file, resolve);
            const script = element('script', { src: `templates/${template.file}.js` });
            script.onerror = () => {
                arrivals.delete(template.file);
                arrive.delete(template.file);
                reject(new Error(template.file));
            };
            document.head.append(script);
        }));
    }
    return arrivals.get(template.file);
}

async function templateBytes(path) {
    if (ownTemplate && path === ownTemplate.name)
        return ownTemplate.bytes;
    const shipped = shippedTemplate(path);
    return shipped ? loadShipped(shipped) : null;
}

function setTemplatePath(path) {
    // What was typed a moment ago is the ad's before the fields are shown again.
    takeTyped();
    ad.texts[fieldIndex('edTemplate')] = path;
    adChanged();
}

function buildGallery() {
    const list = $('gallery');
    for (const template of templates) {
        const button = element('button', { type: 'button', className: 'template' },
                               element('img', { alt: '', width: 180, height: 320, loading: 'lazy' }),
                               element('span', { className: 'name' }, template.name),
                               element('span', { className: 'about' }, template.about));
        button.dataset.picture = `templates/gallery/${template.picture}`;
        button.setAttribute('aria-label', `${template.name} (${template.file})`);
        button.addEventListener('click', () => {
            setTemplatePath(`templates/${template.file}`);
            $('template-dialog').close();
        });
        list.append(element('li', {}, button));
    }
    $('own-template').addEventListener('change', async () => {
        const file = $('own-template').files[0];
        if (!file)
            return;
        const bytes = new Uint8Array(await file.arrayBuffer());
        ownTemplate = { name: file.name, bytes };
        const kept = storage.saveOwnTemplate(file.name, bytes);
        setTemplatePath(file.name);
        $('template-dialog').close();
        if (!kept)
            status(`This browser would not keep "${file.name}" (${(bytes.length / 1e6).toLocaleString('en', { maximumFractionDigits: 1 })} MB; ` +
                   'it keeps about 4 MB at most): it is used until the page is closed or reloaded, then choose it again.',
                   'warning');
    });
}

function chooseTemplate() {
    // The pictures load when the chooser first opens.
    for (const button of $('gallery').querySelectorAll('button[data-picture]')) {
        button.querySelector('img').src = button.dataset.picture;
        delete button.dataset.picture;
    }
    $('own-template').value = '';
    $('template-dialog').showModal();
}

// ---- The ad, made as the fields change ------------------------------------------------------

// An ad larger than this is made, copied and downloaded, but not shown in the preview: the
// browser would take many seconds to lay it out, on the page's own thread.
const kPreviewLimit = 8_000_000;
// The marketplace's limits: a title of 80 characters, a phone's summary of 800, a description
// of 500,000.
const kTitleLimit = 80;
const kSummaryLimit = 800;
const kDescriptionLimit = 500_000;

let worker = null;
const pending = new Map();
let nextRequest = 0;

function startWorker() {
    try {
        const url = URL.createObjectURL(new Blob([`self.BidloomCore = (${self.bidloomCoreScript})();\n${workerSource}`],
                                                 { type: 'text/javascript' }));
        worker = new Worker(url);
        URL.revokeObjectURL(url);
        worker.onmessage = ({ data }) => {
            const request = pending.get(data.id);
            pending.delete(data.id);
            if (data.error) {
                // The core stops for good when its memory runs out: a new worker takes over.
                restartWorker();
                request.resolve({ failed: data.error });
            } else {
                request.resolve(data.result);
            }
        };
        worker.onerror = event => {
            event.preventDefault();
            restartWorker();
        };
    } catch {
        worker = null;
    }
}

function restartWorker() {
    worker?.terminate();
    worker = null;
    for (const request of pending.values())
        request.resolve({ failed: 'the page\'s worker stopped' });
    pending.clear();
    startWorker();
}

// Generates off the page's thread; without a worker (a browser that refuses one), on it.
function generateOffThread(fields, typed, template) {
    if (!worker) {
        try {
            if (typed !== null)
                fields.texts[typed] = core.memoLines(fields.texts[typed]);
            const result = core.generate(fields, template, { previewLimit: kPreviewLimit });
            if (result.ad)
                result.ad = result.ad.slice();
            if (result.clipboard !== undefined)
                result.characters = [...result.clipboard].length;
            return Promise.resolve(result);
        } catch (error) {
            return Promise.resolve({ failed: String(error?.message ?? error) });
        }
    }
    return new Promise(resolve => {
        const id = nextRequest++;
        pending.set(id, { resolve });
        worker.postMessage({ id, ad: fields, typed, template, previewLimit: kPreviewLimit });
    });
}

// What the seller is told of an ad that could not be made: the template's refusal, or the
// page's memory run out.
function problemOf(outcome) {
    if (outcome.problem)
        return outcome.problem;
    if (outcome.refused)
        return outcome.refused;
    if (outcome.failed)
        return { caption: 'Error!',
                 text: 'This ad is too large for the memory a page may use in this browser, so it was not made. ' +
                       'Make the description or the template shorter, or make the ad with Bidloom on the desktop.' };
    return null;
}

// The ad of the fields as they stand at this moment: made once for each state of them. Copy,
// Download and Generate Ad wait for it, so that none of them gives an ad of older fields.
let latest = null; // { version, promise }
let shownVersion = -1;
function currentAd() {
    if (latest && latest.version === fieldsVersion)
        return latest.promise;
    const fields = { texts: [...ad.texts], colors: [...ad.colors], sharedTexts: sharedTexts.all() };
    let typed = null;
    if (typedMemo) {
        typed = typedMemo.index;
        fields.texts[typed] = typedMemo.input.value;
    }
    const path = fields.texts[fieldIndex('edTemplate')];
    const version = fieldsVersion;
    const started = performance.now();
    const promise = templateBytes(path).catch(() => null).then(bytes => bytes
        ? generateOffThread(fields, typed, bytes)
        : { problem: core.message(MessageId.UnableToFind, path) });
    latest = { version, promise };
    promise.then(outcome => {
        lastDuration = performance.now() - started;
        if (version > shownVersion) {
            shownVersion = version;
            showOutcome(outcome);
        }
    });
    return promise;
}

// As the seller types: at once when the last ad was quick to make, else once the keys pause a
// little, and never while another is being made.
let adTimer = 0;
let lastDuration = 0;
let making = false;
function scheduleAd() {
    clearTimeout(adTimer);
    adTimer = setTimeout(makeScheduled, lastDuration < 30 ? 0 : Math.min(400, lastDuration));
}

async function makeScheduled() {
    adTimer = 0;
    if (making)
        return;
    making = true;
    try {
        while (latest?.version !== fieldsVersion)
            await currentAd();
    } finally {
        making = false;
    }
}

let lastProblem = null;
function showOutcome(outcome) {
    const problem = problemOf(outcome);
    // A problem met as the seller types is said once in the status line, which is read out.
    if (problem && problem.text !== lastProblem)
        status(problem.text, 'error');
    lastProblem = problem?.text ?? null;
    $('made').textContent = problem
        ? problem.text
        : `The ad is ${outcome.ad.length.toLocaleString('en')} bytes, made of the fields as they stand.`;
    $('made').className = problem ? 'made problem' : 'made';
    const notices = problem ? [] : outcome.notices;
    $('notices').replaceChildren(...notices.map(n => element('li', {}, n.text)));
    if (problem)
        return;
    showCount('description', outcome.characters, kDescriptionLimit);
    if (outcome.preview === undefined) {
        clearTimeout(previewTimer);
        putPreview('');
        $('preview-too-large').hidden = false;
        $('preview-too-large').textContent =
            `The ad is ${outcome.ad.length.toLocaleString('en')} bytes, too large to show here: ` +
            'Copy and Download out.htm give it whole.';
        $('sideways').textContent = '';
    } else {
        $('preview-too-large').hidden = true;
        showPreview(outcome.preview);
    }
    const list = $('findings');
    list.replaceChildren(...outcome.findings.map(f => element('li', { className: f.warning ? 'warning' : 'error' },
        element('span', { className: 'where' }, f.where === 'fields' ? 'Fields' : `${f.where === 'ad' ? 'Ad' : 'Template'} ${f.line}:${f.column}`), ' ',
        element('code', {}, f.rule), ': ', f.warning ? 'warning: ' : '', f.message)));
    $('findings-none').hidden = outcome.findings.length > 0;
    document.body.dataset.made = String(Number(document.body.dataset.made ?? 0) + 1);
}

// A large ad is laid out in the preview once the keys pause: laying out hundreds of kilobytes
// takes the browser a tenth of a second, work lost at the next key (and, opened from the file
// system, where the preview shares the page's thread, too long between two keys).
const kQuickPreview = 100_000;
const kTypingPause = 500;
let previewTimer = 0;
function showPreview(text) {
    clearTimeout(previewTimer);
    const wait = text.length > kQuickPreview ? lastChangeAt + kTypingPause - performance.now() : 0;
    if (wait > 0)
        previewTimer = setTimeout(() => showPreview(text), wait);
    else
        putPreview(text);
}

// The preview (attached as the page starts), and what it last measured of the ad it shows.
let preview = null;
let measured = null;
function putPreview(text) {
    measured = null;
    preview.show(text);
}

// Characters as the seller counts them: each Unicode character one.
function showCount(which, count, limit) {
    const item = $(`count-${which}`);
    item.querySelector('.count').textContent = count.toLocaleString('en');
    item.classList.toggle('over', count > limit);
    item.querySelector('.over-by').textContent =
        count > limit ? ` (${(count - limit).toLocaleString('en')} too many)` : '';
}

function showTitleCount() {
    const input = controls.get('EdItemTitle');
    showCount('title', [...input.value].length, kTitleLimit);
}

// The summary as the ad takes it, as the window counts it: each line break as <br> and a line
// feed.
function showSummaryCount() {
    const input = controls.get('EdSummary');
    showCount('summary', [...input.value.replace(/\r\n|\r|\n/g, '<br>\n')].length, kSummaryLimit);
}

// ---- The preview: a phone's width or the desktop's ------------------------------------------

const kPhoneWidth = 375;
function previewWidth(phone) {
    $('preview-box').classList.toggle('phone', phone);
    $('preview-phone').setAttribute('aria-pressed', String(phone));
    $('preview-desktop').setAttribute('aria-pressed', String(!phone));
    requestAnimationFrame(() => {
        preview.remeasure();
        measureSideways();
    });
}

// Sideways scrolling, measured in the preview as the buyer's browser lays the ad out: the preview
// tells its width and the ad's when the ad is laid out and when its width changes.
function measureSideways() {
    const report = $('sideways');
    if (!measured || !preview.shown) {
        report.textContent = '';
        return;
    }
    const { width, wide } = measured;
    const at = $('preview-box').classList.contains('phone') ? `a phone's ${kPhoneWidth} px` : `${width} px`;
    report.className = wide > width ? 'sideways warning' : 'sideways';
    // Read out when it changes, not at every key.
    const said = wide > width
        ? `At ${at} the ad scrolls sideways: it is ${wide} px wide.`
        : `At ${at} the ad fits: no sideways scrolling.`;
    if (report.textContent !== said)
        report.textContent = said;
    report.dataset.wide = String(wide > width);
}

// ---- Generate Ad, Copy, Download ------------------------------------------------------------

// View Ad: the ad on the whole page, as the desktop opens out.htm.
async function viewAd() {
    const outcome = await generateAd();
    if (outcome) {
        $('view').srcdoc = outcome.preview ?? '';
        $('view-dialog').showModal();
    }
}

// Generate Ad: the ad of the fields now, shown at once, its notices told as the window tells
// them. What was made, or nothing.
async function generateAd() {
    const button = $('BtnGenAd');
    button.setAttribute('aria-busy', 'true');
    try {
        const outcome = await currentAd();
        const problem = problemOf(outcome);
        if (problem) {
            await showMessage(problem);
            return null;
        }
        // A large ad waiting for the keys to pause is shown now.
        if (outcome.preview !== undefined && preview.shown !== outcome.preview) {
            clearTimeout(previewTimer);
            putPreview(outcome.preview);
        }
        status(`The ad is made: ${outcome.ad.length.toLocaleString('en')} bytes; Copy puts it on the clipboard.`);
        // On a phone the ad is below the form: the view and a screen reader go to it.
        $('result-title').focus();
        document.body.dataset.generated = String(Number(document.body.dataset.generated ?? 0) + 1);
        for (const notice of outcome.notices)
            showMessage(notice);
        return outcome;
    } finally {
        button.removeAttribute('aria-busy');
    }
}

async function copyAd() {
    const outcome = await currentAd();
    const problem = problemOf(outcome);
    if (problem) {
        await showMessage(problem);
        return;
    }
    try {
        await navigator.clipboard.writeText(outcome.clipboard);
    } catch {
        // Where the clipboard interface is refused, the older way, within the same click.
        const buffer = $('copy-buffer');
        buffer.value = outcome.clipboard;
        buffer.select();
        const copied = document.execCommand('copy');
        buffer.value = '';
        if (!copied) {
            await showMessage(core.message(MessageId.ClipboardNotSet));
            return;
        }
    }
    status('The ad is on the clipboard: paste it into the auction site\'s description box.');
}

async function downloadOut() {
    const outcome = await currentAd();
    const problem = problemOf(outcome);
    if (problem) {
        await showMessage(problem);
        return;
    }
    download(outcome.ad, 'out.htm', 'text/html');
    status('The ad is in your downloads, as out.htm.');
}

// ---- Start ----------------------------------------------------------------------------------

function buildCommands() {
    const row = $('commands');
    const handlers = {
        btnNewAdClick: newAd,
        btnLoadAdClick: loadAd,
        btnSaveAdClick: saveAd,
        BtnGenAdClick: generateAd,
        BtnViewClick: viewAd,
    };
    for (const command of design.commands) {
        if (command.handler === 'btnHelpClick') {
            // "&Help": Alt+H, as in the window.
            const caption = command.caption.replace('&', '');
            row.append(element('a', { href: 'help.htm', target: '_blank', id: command.name, className: 'button',
                                      title: command.hint, accessKey: command.caption[command.caption.indexOf('&') + 1].toLowerCase(),
                                      textContent: caption }));
            continue;
        }
        const handler = handlers[command.handler];
        if (!handler)
            continue; // Close: a page cannot close the browser's tab
        const button = element('button', { type: 'button', id: command.name, textContent: command.caption,
                                           title: command.hint });
        button.addEventListener('click', handler);
        row.append(button);
    }
}

async function start() {
    core = bindCore(await self.bidloomCoreScript()());
    table = core.fieldTable;
    buildPages();
    buildCommands();
    buildGallery();
    $('load-file').addEventListener('change', adFileChosen);
    $('save-dialog').addEventListener('close', saveChosen);
    $('copy').addEventListener('click', copyAd);
    $('download-out').addEventListener('click', downloadOut);
    $('keep-default').addEventListener('click', keepDefaultAd);
    $('download-default').addEventListener('click', () => {
        const bytes = storage.loadDefaultAd();
        if (bytes)
            download(bytes, 'Bidloom.bdl', 'application/octet-stream');
    });
    $('forget-default').addEventListener('click', () => {
        storage.forgetDefaultAd();
        showDefaultAd();
        status('The default ad is forgotten.');
    });
    $('preview-phone').addEventListener('click', () => previewWidth(true));
    $('preview-desktop').addEventListener('click', () => previewWidth(false));
    preview = attachPreview($('preview'), location.protocol, widths => {
        measured = widths;
        measureSideways();
    });
    new ResizeObserver(() => document.body.style.setProperty('--bar-height', `${$('bar').offsetHeight + 8}px`))
        .observe($('bar'));
    document.addEventListener('visibilitychange', () => draftTimer && keepDraft());
    window.addEventListener('pagehide', () => draftTimer && keepDraft());
    let otherTabTold = false;
    storage.watchOtherTabs(() => {
        if (!otherTabTold)
            status('This page is open in another tab too. Each tab keeps its own fields; a new tab starts ' +
                   'with the fields typed last.');
        otherTabTold = true;
    }, () => (takeTyped(), ad));

    // As the window is created: the initial fields, then the default ad over them, silently;
    // without one, the template the desktop's package starts with.
    ad = core.initialAd();
    const defaultAd = storage.loadDefaultAd();
    if (defaultAd)
        ad = core.applyAdFile(ad, defaultAd, defaultAd.length, 'Bidloom.bdl').ad;
    else
        ad.texts[fieldIndex('edTemplate')] = kFirstTemplate;
    // What was typed since then comes back as it was.
    const draft = storage.loadDraft();
    // A draft of an earlier page, which had fewer fields, keeps them: the fields added since stand
    // last, and keep what they have.
    if (draft && draft.texts.length <= ad.texts.length && draft.colors.length === ad.colors.length)
        ad = { texts: ad.texts.map((text, i) => (i < draft.texts.length ? String(draft.texts[i]) : text)),
               colors: draft.colors.map((c, i) => core.readColor(c) ?? ad.colors[i]) };
    showAd();
    showDefaultAd();
    showPage(0);
    showTitleCount();
    showSummaryCount();
    startWorker();
    previewWidth(innerWidth < 900);
    currentAd();

    if (location.protocol === 'https:' || location.hostname === 'localhost' || location.hostname === '127.0.0.1') {
        document.head.append(element('link', { rel: 'manifest', href: 'bidloom.webmanifest' }));
        navigator.serviceWorker?.register('sw.js').catch(() => {});
    }
    document.body.dataset.ready = 'true';
    performance.mark('bidloom-ready');
}

start().catch(error => {
    document.body.dataset.ready = 'failed';
    status(String(error), 'error');
    throw error;
});
