// Keeps the page's files, so that the page opens without a network once it has been opened over
// https (or from localhost). Nothing else is fetched or kept.
const version = 'bidloom-@VERSION@';
const files = @FILES@;

self.addEventListener('install', event => {
    event.waitUntil(caches.open(version).then(cache => cache.addAll(files)).then(() => self.skipWaiting()));
});

self.addEventListener('activate', event => {
    event.waitUntil(caches.keys()
        .then(names => Promise.all(names.filter(name => name !== version).map(name => caches.delete(name))))
        .then(() => self.clients.claim()));
});

self.addEventListener('fetch', event => {
    const url = new URL(event.request.url);
    if (event.request.method !== 'GET' || url.origin !== self.location.origin)
        return;
    event.respondWith(caches.open(version).then(cache =>
        cache.match(event.request, { ignoreSearch: true }).then(kept => kept ?? fetch(event.request))));
});
