// Keeps the page's files for playing offline. The cache is named after the build (scripts/web
// writes a digest of the files in place of the version below), so a new build's worker fills
// a cache of its own and drops the old one.
'use strict';

const kCache = 'wormpit-@BUILD_VERSION@';
const kFiles = ['./', 'index.html', 'wormpit.js', 'wormpit.wasm', 'wormpit.data', 'wormpit-data.js',
                'manifest.webmanifest', 'icons/wormpit-48.png', 'icons/wormpit-64.png', 'icons/wormpit-128.png'];

// Fresh from the server, never from the browser's own cache of an older build.
self.addEventListener('install', (event) => {
  const fresh = kFiles.map((file) => new Request(file, {cache: 'reload'}));
  event.waitUntil(caches.open(kCache).then((cache) => cache.addAll(fresh)).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names.filter((n) => n.startsWith('wormpit-') && n !== kCache).map((n) => caches.delete(n))))
    .then(() => self.clients.claim()));
});

// The page's own files from the cache (the page itself whatever its query, such as ?replay=),
// everything else from the network.
self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  const page = request.mode === 'navigate';
  event.respondWith(caches.open(kCache)
    .then((cache) => cache.match(page ? 'index.html' : request, {ignoreSearch: page}))
    .then((kept) => kept || fetch(request)));
});
