// The page's service worker: it keeps the page's files (the page, its
// scripts, the WebAssembly, the icons) in the browser, so that after one
// visit the page starts without its server, and answers the page's requests
// from them. What it answers carries the headers the server sends (the two
// that give the program its shared memory among them: without them an
// offline start could not run the program).
//
// The build writes the list of files and a version made from their
// contents below. A new build is a new worker: the browser fetches it when
// the page starts, it keeps the new files beside the old, and from the next
// start on the page is the new one (the page that runs keeps its own).
'use strict';

const VERSION = '@QUORVEX_PAGE_VERSION@';
const FILES = [@QUORVEX_PAGE_FILES@];
const CACHE = `quorvex-page-${VERSION}`;
const HEADERS = {
  'Cross-Origin-Opener-Policy': 'same-origin',
  'Cross-Origin-Embedder-Policy': 'require-corp',
  'Content-Security-Policy': "default-src 'none'; script-src 'self' 'wasm-unsafe-eval'; " +
    "worker-src 'self'; connect-src 'self'; style-src 'self'; img-src 'self' blob:; " +
    "manifest-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'",
  'X-Content-Type-Options': 'nosniff',
};

// A file as it is kept: its bytes with the page's headers and its type.
async function kept(response) {
  const headers = new Headers(HEADERS);
  headers.set('Content-Type', response.headers.get('Content-Type') ?? 'application/octet-stream');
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
