// Keys, focus and text on the page: the canvas has the keys again after
// every control (and the bar says when it has not), text pasted fills the
// point editor as typed keys do, and a page that waits for a key is quiet:
// the sound stops after each tone, nothing is drawn but the blink, and a
// hidden page draws nothing.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import {
  desktopReference, differingPixels, open, press, report, screenPicture, servePageForTests,
} from './support.mjs';

const session = servePageForTests();

const focused = (page) => page.evaluate(() => ({
  active: document.activeElement?.id ?? '',
  noteShown: !document.getElementById('focus-note').hidden,
}));

// A 7 typed goes to the program's open count field, then is taken back.
async function sevenTypes(page, after) {
  await page.keyboard.type('7');
  assert.match((await report(page)).text, /Number of Data Points = 7 /, `7 typed after ${after}`);
  await press(page, 'Backspace');
  await report(page);
}

test('the canvas has the keys again after every control', async () => {
  const page = await open(session.chromium.browser, session.server.url);
  await report(page);
  await page.evaluate(() => window.quorvexTest.importFile('ONE.csv', btoa('1 2\n')));
  await page.evaluate(() => window.quorvexTest.importFile('TWO.csv', btoa('3 4\n')));
  page.on('dialog', (dialog) => dialog.dismiss());
  const controls = {
    'Open file, cancelled': async () => {
      const [chooser] = await Promise.all([page.waitForFileChooser(), page.click('#open')]);
      await chooser.cancel();
    },
    'the file list': () => page.select('#files', 'TWO.VNT'),
    Download: () => page.click('#download'),
    'Delete, not confirmed': () => page.click('#delete'),
    'Save screen as PNG': () => page.click('#png'),
    'Full screen': async () => {
      await page.click('#full');
      await page.waitForFunction(() => document.fullscreenElement !== null);
      await page.evaluate(() => document.exitFullscreen());
    },
  };
  for (const [name, use] of Object.entries(controls)) {
    await use();
    await page.waitForFunction(() => document.activeElement?.id === 'canvas');
    assert.deepEqual(await focused(page), { active: 'canvas', noteShown: false }, name);
    await sevenTypes(page, name);
  }
  // A control that keeps the focus says so; a key there is the program's
  // and brings the focus back (Up does not choose another file).
  await page.focus('#files');
  assert.deepEqual(await focused(page), { active: 'files', noteShown: true });
  const chosen = await page.$eval('#files', (files) => files.value);
  await page.keyboard.press('ArrowUp');
  await page.keyboard.press('ArrowDown');
  assert.equal(await page.$eval('#files', (files) => files.value), chosen);
  assert.deepEqual(await focused(page), { active: 'canvas', noteShown: false });
  await page.focus('#png');
  await sevenTypes(page, 'a key on a button');
  await page.close();
});

// 20 lines of x and y, tab-separated, as a spreadsheet copies them.
const lines = Array.from({ length: 20 }, (_, i) => `${i + 1}\t${(i + 1) * 1.5 + 0.25}`);

test('20 lines pasted fill the point editor as the same keys typed do', async () => {
  const typed = ['type 20', 'press Enter', ...lines.flatMap((line) => {
    const [x, y] = line.split('\t');
    return [`type ${x}`, 'press Tab', `type ${y}`, 'press Enter'];
  }), 'report pasted'].join('\n');
  const desktop = desktopReference(typed);
  const page = await open(session.chromium.browser, session.server.url);
  await session.chromium.browser.defaultBrowserContext().overridePermissions(session.server.url,
    ['clipboard-read', 'clipboard-write', 'clipboard-sanitized-write']);
  await report(page);
  await page.keyboard.type('20');
  await press(page, 'Enter');
  await report(page);
  await page.evaluate((text) => navigator.clipboard.writeText(text), `${lines.join('\r\n')}\r\n`);
  // Ctrl+Shift+V is the browser's paste (Ctrl+V stays the program's View).
  await page.keyboard.down('Control');
  await page.keyboard.down('Shift');
  await page.keyboard.press('KeyV');
  await page.keyboard.up('Shift');
  await page.keyboard.up('Control');
  const pasted = await report(page);
  assert.equal(pasted.text, desktop.text('pasted'));
  assert.match(pasted.text, /Number of Data Points = 20/);
  await page.close();
});

test('after keys and a tone the page waits quietly, and a hidden page draws nothing',
  async () => {
    const desktop = desktopReference('report start');
    const page = await open(session.chromium.browser, session.server.url);
    await report(page);
    await press(page, 'F10');
    await page.waitForFunction(() => window.quorvexTest.state.tones.length === 1);
    // The sound runs only while a tone sounds.
    await page.waitForFunction(() => window.quorvexTest.audioState() === 'suspended');
    await report(page);
    // Waiting for a key, the page draws the cursor's blink and nothing else
    // (an edge every 133 ms).
    const frames = async (ms) => {
      const before = await page.evaluate(() => window.quorvexTest.state.presents);
      const start = Date.now();
      await new Promise((resolve) => setTimeout(resolve, ms));
      const drawn = await page.evaluate(() => window.quorvexTest.state.presents) - before;
      return { drawn, edges: Math.ceil((Date.now() - start) / 133) + 1 };
    };
    const shown = await frames(2000);
    assert.ok(shown.drawn <= shown.edges, `${shown.drawn} frames for ${shown.edges} blink edges`);
    // Another tab in front hides this one: nothing is drawn there.
    const other = await session.chromium.browser.newPage();
    assert.equal(await page.evaluate(() => document.visibilityState), 'hidden');
    await report(page);
    assert.equal((await frames(2000)).drawn, 0);
    await other.close();
    await page.bringToFront();
    await page.waitForFunction(() => document.visibilityState === 'visible');
    await report(page);
    assert.equal(differingPixels(await screenPicture(page), desktop.pictures('start')), 0);
    await page.close();
  });
