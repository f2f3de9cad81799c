// The page as an installed app: its manifest and the install prompt as
// chromium reports them, a start without the server after one visit (with
// the headers that give the program its shared memory), and a new build
// taking effect at the start after the browser has fetched it.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { launch, open, pageDir, report, scratchDir, serve, sourceRoot } from './support.mjs';

let chromium;
let served;

before(async () => {
  chromium = await launch();
  // A copy of the page, which the update test builds anew.
  served = scratchDir('offline');
  fs.cpSync(pageDir, served, { recursive: true, preserveTimestamps: true });
});

after(async () => {
  await chromium?.close();
  fs.rmSync(served, { recursive: true, force: true });
});

// Once the page's service worker is active and answers for it.
const workerReady = (page) => page.evaluate(async () => {
  await navigator.serviceWorker.ready;
  if (!navigator.serviceWorker.controller) {
    await new Promise((resolve) => {
      navigator.serviceWorker.addEventListener('controllerchange', resolve, { once: true });
    });
  }
});

test('chromium reads the manifest and offers to install the page', async () => {
  const server = await serve(served);
  // The browser's own profile: an incognito context installs nothing.
  const context = chromium.browser.defaultBrowserContext();
  try {
    const page = await open(context, 'about:blank', undefined, { waitFor: () => true });
    await page.evaluateOnNewDocument(() => {
      window.installOffers = [];
      window.addEventListener('beforeinstallprompt', (event) => {
        event.preventDefault();
        window.installOffers.push(event.platforms);
      });
    });
    await page.goto(server.url);
    await page.waitForFunction(() => window.quorvexTest?.state.presents > 0);
    await workerReady(page);
    const session = await page.createCDPSession();
    const manifest = await session.send('Page.getAppManifest');
    assert.deepEqual(manifest.errors, []);
    const data = JSON.parse(manifest.data);
    assert.equal(data.name, 'Quorvex');
    assert.equal(data.display, 'standalone');
    assert.deepEqual(data.icons.map((icon) => icon.src),
      ['quorvex.svg', 'quorvex-256.png', 'quorvex-128.png']);
    const { installabilityErrors } = await session.send('Page.getInstallabilityErrors');
    assert.deepEqual(installabilityErrors, []);
    // The browser offers to install it (the event a page may show its own
    // button with).
    await page.waitForFunction(() => window.installOffers.length > 0);
    assert.deepEqual(await page.evaluate(() => window.installOffers), [['web']]);
    await session.detach();
    await page.close();
  } finally {
    server.close();
  }
});

test('after one visit the page starts with the server stopped', async () => {
  const server = await serve(served);
  const context = await chromium.browser.createBrowserContext();
  try {
    const page = await open(context, server.url);
    await workerReady(page);
    await page.evaluate(async () => {
      await window.quorvexTest.importFile('KEPT.csv', btoa('1 2\n3 5\n'));
      await window.quorvexTest.folderKept();
    });
    await server.close();
    await page.reload();
    await page.waitForFunction(() => window.quorvexTest?.state.presents > 0);
    const shown = await report(page);
    assert.match(shown.text, /Number of Data Points/);
    assert.equal(await page.evaluate(() => window.crossOriginIsolated), true);
    // The files come with the server's headers, as the server sent them.
    const headers = await page.evaluate(async () => {
      const response = await fetch('quorvex.wasm');
      return Object.fromEntries(['content-type', 'cross-origin-embedder-policy',
        'content-security-policy', 'x-content-type-options'].map((name) =>
        [name, response.headers.get(name)]));
    });
    assert.equal(headers['content-type'], 'application/wasm');
    assert.equal(headers['cross-origin-embedder-policy'], 'require-corp');
    assert.match(headers['content-security-policy'], /^default-src 'none'/);
    assert.equal(headers['x-content-type-options'], 'nosniff');
    assert.deepEqual(await page.evaluate(() => window.quorvexTest.files()), ['KEPT.VNT']);
    // A second tab starts offline too.
    const second = await open(context, server.url);
    assert.match((await report(second)).text, /Number of Data Points/);
  } finally {
    await context.close();
    server.close();
  }
});

test('a new build of the page takes effect at the next start, not in the page that runs',
  async () => {
    const server = await serve(served);
    const context = await chromium.browser.createBrowserContext();
    try {
      const page = await open(context, server.url);
      await workerReady(page);
      assert.equal(await page.title(), 'Quorvex');
      // A new build: another page, its worker made again by the build's step.
      const index = path.join(served, 'index.html');
      fs.writeFileSync(index, fs.readFileSync(index, 'utf8').replace('<title>Quorvex</title>',
        '<title>Quorvex, rebuilt</title>'));
      execFileSync('cmake', [`-DDIR=${served}`,
        `-DSW=${path.join(sourceRoot, 'host', 'web', 'page', 'quorvex-sw.js')}`,
        '-P', path.join(sourceRoot, 'host', 'web', 'page_files.cmake')]);
      const version = /const VERSION = '(\w+)'/.exec(
        fs.readFileSync(path.join(served, 'quorvex-sw.js'), 'utf8'))[1];
      // The start that finds the new worker still shows the page it had; the
      // new one is ready for the next.
      await page.reload();
      await page.waitForFunction(() => window.quorvexTest?.state.presents > 0);
      await page.waitForFunction((name) => caches.keys().then((keys) =>
        keys.length === 1 && keys[0] === `quorvex-page-${name}`), {}, version);
      assert.equal(await page.title(), 'Quorvex');
      await page.reload();
      await page.waitForFunction(() => window.quorvexTest?.state.presents > 0);
      assert.equal(await page.title(), 'Quorvex, rebuilt');
    } finally {
      await context.close();
      server.close();
    }
  });
