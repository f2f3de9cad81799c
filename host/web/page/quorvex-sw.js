// The page's service worker: it keeps the page's files (the page, its
// scripts, the WebAssembly, the icons) in the browser, so that after one
// visit the page starts without its server, and answers the page's requests
// from them. What it answers carries the server's type, policy and nosniff
// as the server sent them, and always the two headers that give the program
// its shared memory (without them an offline start could not run it).
//
// The build writes the list of files and a version made from their
// contents below. A new build is a new worker: the browser fetches it when
// the page starts, it keeps the new files beside the old, and from the next
// start on the page is the new one (the page that runs keeps its own).
'use strict';

const VERSION = '@QUORVEX_PAGE_VERSION@';
const FILES = [@QUORVEX_PAGE_FILES@];
const CACHE = `quorvex-page-${VERSION}`;
// The two headers without which the program has no shared memory (its
// worker's script needs them as much as the page); the server's policy and
// nosniff are kept as it sends them.
const ISOLATION = {
  'Cross-Origin-Opener-Policy': 'same-origin',
  'Cross-Origin-Embedder-Policy': 'require-corp',
};
const KEPT_HEADERS = ['Content-Type', 'Content-Security-Policy', 'X-Content-Type-Options'];

// A file as it is kept: its bytes with the server's headers that matter to
// the page, and the two of isolation.
async function kept(response) {
  const headers = new Headers(ISOLATION);
  for (const name of KEPT_HEADERS) {
    if (response.headers.has(name)) {
      headers.set(name, response.headers.get(name));
    }
  }
  return new Response(await response.arrayBuffer(), { status: 200, headers });
}

self.addEventListener('install', (event) => {
  event.waitUntil((async () => {
    const cache = await caches.open(CACHE);
    await Promise.all(FILES.map(async (file) => {
      // Asked of the server again, which answers a file the browser already
      // has (from the page's own start) without sending it twice.
      const response = await fetch(file, { cache: 'no-cache' });
      if (!response.ok) {
        throw new Error(`${file}: ${response.status}`);
      }
      await cache.put(new URL(file, self.registration.scope).href, await kept(response));
    }));
    await self.skipWaiting();
  })());
});

self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys()) {
      if (name.startsWith('quorvex-page-') && name !== CACHE) {
        await caches.delete(name);
      }
    }
    await self.clients.claim();
  })());
});

self.addEventListener('fetch', (event) => {
  const url = new URL(event.request.url);
  if (event.request.method !== 'GET' || url.origin !== self.location.origin) {
    return;
  }
  event.respondWith((async () => {
    const cache = await caches.open(CACHE);
    const key = url.pathname === new URL(self.registration.scope).pathname
      ? new URL('index.html', self.registration.scope).href : url.origin + url.pathname;
    return (await cache.match(key)) ?? fetch(event.request);
  })());
});
