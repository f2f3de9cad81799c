// The folder kept in the browser file by file: three tabs save, list and
// delete side by side and each sees the others' files at its next listing;
// nothing is lost to another tab's writes; the files of the page's earlier
// builds (the whole folder in IDBFS) come over once.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { open, press, report, servePageForTests } from './support.mjs';

const session = servePageForTests();

// Saves the work of the tab under `name` through the program's Save.
async function save(page, name) {
  await page.bringToFront();
  await report(page);
  await press(page, 'Ctrl+S');
  await report(page);
  await page.keyboard.type(name);
  await press(page, 'Enter');
  await report(page);
  await page.evaluate(() => window.quorvexTest.folderKept());
}

// The data files the program's Retrieve lists in the tab (its own
// directory search), the picker left with an empty name.
async function listed(page) {
  await page.bringToFront();
  await page.evaluate(() => window.quorvexTest.folderKept());
  await report(page);
  await press(page, 'Ctrl+R');
  const picker = await report(page);
  assert.match(picker.text, /Retrieve from File:/);
  // The offered name is cleared and an empty name drops the command.
  await press(page, 'Ctrl+End');
  for (let i = 0; i < 40; i += 1) {
    await press(page, 'Backspace');
  }
  await press(page, 'Enter');
  const back = await report(page);
  assert.match(back.text, /Number of Data Points/);
  // The names listed above the entry field (which may offer one of them).
  const listing = picker.text.split('Enter file name:')[0];
  return [...listing.matchAll(/\b(FROM\w+|NEW\w*)\.VNT\b/g)].map((match) => match[1]).sort();
}

test('three tabs keep their files side by side and see each other\'s at the next listing',
  async () => {
    const context = await session.chromium.browser.createBrowserContext();
    const tabs = [];
    for (let i = 0; i < 3; i += 1) {
      tabs.push(await open(context, session.server.url));
    }
    const [a, b, c] = tabs;
    await save(a, 'FROMA');
    await save(b, 'FROMB');
    await save(c, 'FROMC');
    for (const [i, tab] of tabs.entries()) {
      assert.deepEqual(await listed(tab), ['FROMA', 'FROMB', 'FROMC'], `tab ${'abc'[i]}`);
    }

    // A deletes B's file and imports one of its own: B's other files and C's
    // stay, and every tab lists the same.
    await a.bringToFront();
    a.once('dialog', (dialog) => dialog.accept());
    await a.select('#files', 'FROMB.VNT');
    await a.click('#delete');
    await a.waitForFunction(() => !window.quorvexTest.files().includes('FROMB.VNT'));
    await a.evaluate(() => window.quorvexTest.importFile('NEW.csv', btoa('1 2\n3 4\n')));
    await save(b, 'FROMB2');
    for (const tab of tabs) {
      assert.deepEqual(await listed(tab), ['FROMA', 'FROMB2', 'FROMC', 'NEW']);
    }
    // A tab opened now finds them all in the browser's storage.
    const d = await open(context, session.server.url);
    assert.deepEqual(await listed(d), ['FROMA', 'FROMB2', 'FROMC', 'NEW']);
    assert.deepEqual(await d.evaluate(() => window.quorvexTest.files()),
      ['FROMA.VNT', 'FROMB2.VNT', 'FROMC.VNT', 'NEW.VNT']);
    await context.close();
  });

test('a tab\'s write of a file reaches the tabs that hold it, the last write kept', async () => {
  const context = await session.chromium.browser.createBrowserContext();
  const a = await open(context, session.server.url);
  const b = await open(context, session.server.url);
  const put = (page, text) => page.evaluate(async (body) => {
    await window.quorvexTest.importFile('SAME.csv', btoa(body));
    await window.quorvexTest.folderKept();
  }, text);
  a.on('dialog', (dialog) => dialog.accept());
  b.on('dialog', (dialog) => dialog.accept());
  await put(a, '1 1\n');
  await put(b, '2 2\n2 2\n');
  await put(a, '3 3\n3 3\n3 3\n');
  for (const page of [a, b]) {
    await page.waitForFunction(() => atob(window.quorvexTest.readFile('SAME.VNT'))
      .includes('3\tNumber of X-Y data points'));
    await page.evaluate(() => window.quorvexTest.folderKept());
  }
  await context.close();
});

test('the files of the page\'s earlier folder come over once', async () => {
  const context = await session.chromium.browser.createBrowserContext();
  const page = await context.newPage();
  // The earlier builds kept the folder in IDBFS's database "/quorvex".
  await page.goto(new URL('quorvex.webmanifest', session.server.url).href);
  await page.evaluate(() => new Promise((resolve, reject) => {
    const request = indexedDB.open('/quorvex', 21);
    request.onupgradeneeded = () => {
      const store = request.result.createObjectStore('FILE_DATA');
      store.createIndex('timestamp', 'timestamp', { unique: false });
    };
    request.onsuccess = () => {
      const transaction = request.result.transaction('FILE_DATA', 'readwrite');
      const store = transaction.objectStore('FILE_DATA');
      const now = new Date();
      store.put({ timestamp: now, mode: 0o40777 }, '/quorvex');
      store.put({ timestamp: now, mode: 0o100644, contents: new TextEncoder().encode('kept\n') },
        '/quorvex/OLD.VNT');
      store.put({ timestamp: now, mode: 0o40777 }, '/quorvex/SUB');
      transaction.oncomplete = () => {
        request.result.close();
        resolve();
      };
      transaction.onerror = () => reject(transaction.error);
    };
    request.onerror = () => reject(request.error);
  }));
  await page.goto(session.server.url);
  await page.waitForFunction(() => window.quorvexTest?.state.presents > 0);
  assert.deepEqual(await page.evaluate(() => window.quorvexTest.files()), ['OLD.VNT']);
  assert.equal(await page.evaluate(() => atob(window.quorvexTest.readFile('OLD.VNT'))), 'kept\n');
  // Deleted, it stays deleted: the copy is made once.
  page.once('dialog', (dialog) => dialog.accept());
  await page.click('#delete');
  await page.evaluate(() => window.quorvexTest.folderKept());
  await page.reload();
  await page.waitForFunction(() => window.quorvexTest?.state.presents > 0);
  assert.deepEqual(await page.evaluate(() => window.quorvexTest.files()), []);
  await context.close();
});
