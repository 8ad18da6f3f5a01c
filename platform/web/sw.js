// Keeps the whole game in the browser's cache, so that it starts and plays with no
// network once visited. A new build has a new cache name and replaces the old one.
const CACHE = 'pulsora-@BUILD@';
const FILES = ['./', 'index.html', 'pulsora.js', 'pulsora.wasm', 'pulsora.data', 'manifest.webmanifest',
               'icon-192.png', 'icon-512.png', 'icon-maskable-192.png', 'icon-maskable-512.png'];

// Straight from the server: the browser's HTTP cache may still hold the last build's files
// (they are kept for an hour), and those must not be stored under this build's name.
function fromServer(url) {
  return new Request(url, {cache: 'reload', credentials: 'same-origin'});
}

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(CACHE).then((cache) => cache.addAll(FILES.map(fromServer))).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names.filter((n) => n.startsWith('pulsora-') && n !== CACHE).map((n) => caches.delete(n))))
    .then(() => self.clients.claim()));
});

// Fetched only when a name needs them, then kept for the visits without a network.
const LATER = ['cjk.ttf'];

// The cache first: the build's files only change with a new service worker.
self.addEventListener('fetch', (event) => {
  if (event.request.method !== 'GET') return;
  event.respondWith(caches.open(CACHE).then((cache) =>
    cache.match(event.request, {ignoreSearch: true}).then((hit) => hit || fetch(event.request).then((response) => {
      const url = new URL(event.request.url);
      const later = url.origin === self.location.origin && LATER.some((f) => url.pathname.endsWith('/' + f));
      if (later && response.ok) cache.put(event.request, response.clone());
      return response;
    }))));
});
