// The page: the window's four pages and its command row, on the core compiled to WebAssembly.
import design from 'page/design.json';
import templates from 'page/templates.json';
import workerSource from 'page/worker-source.json';
import { bindCore, MessageId } from './core.mjs';
import * as storage from './storage.mjs';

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

function status(text) {
    $('status').textContent = text;
}

// ---- The pages ------------------------------------------------------------------------------

const fieldIndex = name => table.texts.findIndex(field => field.name === name);
const colorIndex = name => table.colors.indexOf(name);

// 0x00BBGGRR, as the ad file keeps it, and the colour input's #rrggbb.
function colorToInput(color) {
    const hex = n => ((color >>> n) & 0xff).toString(16).padStart(2, '0');
    return `#${hex(0)}${hex(8)}${hex(16)}`;
}
function inputToColor(value) {
    const n = parseInt(value.slice(1), 16);
    return ((n >> 16) & 0xff) | (n & 0xff00) | ((n & 0xff) << 16);
}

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
            ad.colors[index] = inputToColor(input.value);
            fieldsChanged();
        });
        controls.set(control.field, input);
    } else {
        const field = table.texts[fieldIndex(control.name)];
        if (field.kind === 'Memo') {
            input = element('textarea', { id, rows: 8 });
        } else {
            input = element('input', { type: 'text', id, spellcheck: field.kind === 'Edit' });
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
                // key: a description of megabytes would slow typing down.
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
    const pages = [...design.pages.map(page => page.name), design.licencePage];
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
            input.value = colorToInput(ad.colors[i]);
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
    if (!storage.saveDraft(ad) && !draftRefusedTold) {
        draftRefusedTold = true;
        status('This browser keeps no more of the fields: use Save Ad to keep them.');
    }
}

function fieldsChanged() {
    // Kept a moment after the last key, so that a long text is not written at every key.
    clearTimeout(draftTimer);
    draftTimer = setTimeout(keepDraft, 300);
}

function adChanged() {
    showAd();
    keepDraft();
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

let lastSaveName = '';
function saveAd() {
    takeTyped();
    const dialog = $('save-dialog');
    $('save-name').value = lastSaveName || 'Bidloom.bdl';
    dialog.returnValue = '';
    dialog.showModal();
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
    lastSaveName = name;
    const bytes = core.encodeAdFile(ad);
    if (name === 'Bidloom.bdl') {
        if (storage.saveDefaultAd(bytes)) {
            // The fields are the default ad now: the page opens with it.
            storage.forgetDraft();
            showDefaultAd();
            status('Saved as the default ad, in this browser.');
            return;
        }
        status('This browser would not keep the default ad: it is downloaded instead.');
    }
    download(bytes, name, 'application/octet-stream');
    if (name !== 'Bidloom.bdl')
        status(`Saved as ${name}.`);
}

function showDefaultAd() {
    $('default-ad').hidden = storage.loadDefaultAd() === null;
}

// ---- Templates ------------------------------------------------------------------------------

let ownTemplate = storage.loadOwnTemplate(); // { name, bytes }
const shippedBytes = new Map();
let templateArrived = null;

// The shipped template that a template path names, as the samples name them.
function shippedTemplate(path) {
    const name = path.split(/[\\/]/).pop();
    return templates.find(t => t.file === name && (path === name || /(^|[\\/])templates[\\/][^\\/]+$/.test(path)));
}

// The shipped templates come as scripts, which a page opened from the file system may load.
function loadShipped(template) {
    if (shippedBytes.has(template.file))
        return Promise.resolve(shippedBytes.get(template.file));
    return new Promise((resolve, reject) => {
        templateArrived = (file, base64) => {
            const bytes = storage.fromBase64(base64);
            shippedBytes.set(file, bytes);
            resolve(bytes);
        };
        const script = element('script', { src: `templates/${template.file}.js` });
        script.onerror = () => reject(new Error(template.file));
        document.head.append(script);
    });
}
window.bidloomTemplate = (file, base64) => templateArrived?.(file, base64);

async function templateBytes(path) {
    if (ownTemplate && path === ownTemplate.name)
        return ownTemplate.bytes;
    const shipped = shippedTemplate(path);
    return shipped ? loadShipped(shipped) : null;
}

function setTemplatePath(path) {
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
        storage.saveOwnTemplate(file.name, bytes);
        setTemplatePath(file.name);
        $('template-dialog').close();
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

// ---- Generate Ad ----------------------------------------------------------------------------

let worker = null;
let lastAd = null; // { ad: bytes, clipboard }
const pending = new Map();
let nextRequest = 0;

function startWorker() {
    try {
        const url = URL.createObjectURL(new Blob([`self.BidloomCore = (${self.bidloomCoreScript})();\n${workerSource}`],
                                                 { type: 'text/javascript' }));
        worker = new Worker(url);
        worker.onmessage = ({ data }) => {
            const request = pending.get(data.id);
            pending.delete(data.id);
            if (data.error)
                request.reject(new Error(data.error));
            else
                request.resolve(data.result);
        };
        worker.onerror = event => {
            event.preventDefault();
            worker = null; // generated on the page's own thread from now on
            for (const request of pending.values())
                request.retry();
            pending.clear();
        };
    } catch {
        worker = null;
    }
}

function generateOffThread(fields, template) {
    if (!worker)
        return Promise.resolve(core.generate(fields, template));
    return new Promise((resolve, reject) => {
        const id = nextRequest++;
        pending.set(id, { resolve, reject, retry: () => resolve(core.generate(fields, template)) });
        worker.postMessage({ id, ad: fields, template });
    });
}

// View Ad: generates, then shows the ad on the whole page, as the desktop opens out.htm.
async function viewAd() {
    if (await generateAd()) {
        $('view').srcdoc = $('preview').srcdoc;
        $('view-dialog').showModal();
    }
}

let generating = false;
// True when the ad was made.
async function generateAd() {
    if (generating)
        return false;
    takeTyped();
    generating = true;
    const button = $('BtnGenAd');
    button.setAttribute('aria-busy', 'true');
    try {
        const path = ad.texts[fieldIndex('edTemplate')];
        const bytes = await templateBytes(path).catch(() => null);
        if (!bytes) {
            await showMessage(core.message(MessageId.UnableToFind, path));
            return false;
        }
        const result = await generateOffThread(structuredClone(ad), bytes);
        if (result.refused) {
            await showMessage(result.refused);
            return false;
        }
        lastAd = result;
        showResult(result);
        for (const notice of result.notices)
            showMessage(notice);
        return true;
    } finally {
        generating = false;
        button.removeAttribute('aria-busy');
    }
}

function showResult(result) {
    const section = $('result');
    section.hidden = false;
    $('preview').srcdoc = core.decode(result.ad);
    const list = $('findings');
    list.replaceChildren(...result.findings.map(f => element('li', { className: f.warning ? 'warning' : 'error' },
        element('span', { className: 'where' }, `${f.where === 'ad' ? 'Ad' : 'Template'} ${f.line}:${f.column}`), ' ',
        element('code', {}, f.rule), ': ', f.warning ? 'warning: ' : '', f.message)));
    $('findings-none').hidden = result.findings.length > 0;
    status(`The ad is ${result.ad.length.toLocaleString('en')} bytes; Copy puts it on the clipboard.`);
    // On a phone the ad is below the form: the view and a screen reader go to it.
    $('result-title').focus();
    document.body.dataset.generated = String(Number(document.body.dataset.generated ?? 0) + 1);
}

async function copyAd() {
    if (!lastAd)
        return;
    try {
        await navigator.clipboard.writeText(lastAd.clipboard);
    } catch {
        // Where the clipboard interface is refused, the older way, within the same click.
        const buffer = $('copy-buffer');
        buffer.value = lastAd.clipboard;
        buffer.select();
        if (!document.execCommand('copy')) {
            await showMessage(core.message(MessageId.ClipboardNotSet));
            return;
        }
    }
    status('The ad is on the clipboard: paste it into the auction site\'s description box.');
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
    $('download-out').addEventListener('click', () => lastAd && download(lastAd.ad, 'out.htm', 'text/html'));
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
    document.addEventListener('visibilitychange', () => draftTimer && keepDraft());
    window.addEventListener('pagehide', () => draftTimer && keepDraft());

    // As the window is created: the initial fields, then the default ad over them, silently.
    ad = core.initialAd();
    const defaultAd = storage.loadDefaultAd();
    if (defaultAd)
        ad = core.applyAdFile(ad, defaultAd, defaultAd.length, 'Bidloom.bdl').ad;
    // What was typed since then comes back as it was.
    const draft = storage.loadDraft();
    if (draft && draft.texts.length === ad.texts.length && draft.colors.length === ad.colors.length)
        ad = { texts: draft.texts.map(String), colors: draft.colors.map(c => c >>> 0) };
    showAd();
    showDefaultAd();
    showPage(0);
    startWorker();

    if (location.protocol === 'https:' || location.hostname === 'localhost' || location.hostname === '127.0.0.1') {
        document.head.append(element('link', { rel: 'manifest', href: 'bidloom.webmanifest' }));
        navigator.serviceWorker?.register('sw.js').catch(() => {});
    }
    document.body.dataset.ready = 'true';
    performance.mark('bidloom-ready');
}

start().catch(error => {
    document.body.dataset.ready = 'failed';
    $('status').textContent = String(error);
    $('result').hidden = false;
    throw error;
});
