/* global self, caches, fetch, URL, PRECACHE, VERSION */
// The browser build's service worker: keeps the app's own files (scripts, styles, images, the
// page) so that the app opens and finds its lazily loaded screens without a network after one
// online visit. It never stores an API answer or anything else a user sees or types: those
// requests are not even looked at. The build puts PRECACHE (the files) and VERSION before this.

const CACHE = `corvandel-app-${VERSION}`;
const PAGE = '/index.html';
const OWN_FILES = new Set(PRECACHE);

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(CACHE).then((cache) => cache.addAll(PRECACHE)).then(() => self.skipWaiting()));
});

// Files of earlier builds go once this build is in charge.
self.addEventListener('activate', (event) => {
  event.waitUntil(
    caches
      .keys()
      .then((names) => Promise.all(names.filter((name) => name.startsWith('corvandel-app-') && name !== CACHE).map((name) => caches.delete(name))))
      .then(() => self.clients.claim()),
  );
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET') return;
  const url = new URL(request.url);
  if (url.origin !== self.location.origin || url.pathname.startsWith('/api/')) return;
  if (request.mode === 'navigate') {
    // The page from the network when there is one, so a new build shows at once; else the kept one.
    event.respondWith(fetch(request).catch(() => caches.match(PAGE)));
    return;
  }
  if (!OWN_FILES.has(url.pathname)) return;
  event.respondWith(caches.match(url.pathname).then((kept) => kept ?? fetch(request)));
});
