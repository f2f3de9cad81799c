// A piece of work in the browser, from the first screen to a saved file
// downloaded again: every screen and the file compared with what the desktop
// program shows and saves for the same keys.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';

import {
  desktopReference, differingPixels, downloadsTo, keepCanvas, launch, open, pageDir, play, press,
  report, scratchDir, serve, waitForFile, waitForProgram,
} from './support.mjs';

const work = `
report start
type 4
press Enter
type 1
press Enter
type 2.5
press Enter
type 2
press Enter
type 3.9
press Enter
type 3
press Enter
type 6.1
press Enter
type 4.5
press Enter
type 8.2
press Enter
report fitted
press Ctrl+P
report plot-menu
press Enter
report plot
press Esc
press Ctrl+S
type WORK
press Enter
report saved
`;

let server;
let chromium;
let desktop;

before(async () => {
  desktop = desktopReference(work);
  server = await serve(pageDir);
  chromium = await launch();
});

after(async () => {
  await chromium?.close();
  server?.close();
});

// The text, the canvas and what the screen shows of it (the canvas scaled
// by the page or by the browser) against the desktop's screen.
function expectSameScreen(shown, name) {
  assert.equal(shown.text, desktop.text(name), `the text screen at ${name}`);
  for (const [what, picture] of [['canvas', shown.canvas], ['screen', shown.screen]]) {
    assert.ok(picture.blocksUniform, `every emulated pixel one colour on the ${what} at ${name}`);
    const differing = differingPixels(picture, desktop.pictures(name));
    if (differing !== 0) {
      assert.fail(`${differing} pixels of the ${what} differ from the desktop's at ${name} ` +
        `(the ${what}: ${keepCanvas(picture, `${what}-${name}`)})`);
    }
  }
}

test('the page shows, fits, plots and saves as the desktop program does', async () => {
  const page = await open(chromium.browser, server.url);
  const shown = await play(page, work);
  for (const name of ['start', 'fitted', 'plot-menu', 'plot', 'saved']) {
    expectSameScreen(shown[name], name);
  }
  assert.equal(shown.start.mode, 3);
  assert.equal(shown.plot.mode, 17);
  // The result box: the equation, R² and the coefficients.
  assert.match(shown.fitted.text, /y = A∙x \+ B/);
  assert.match(shown.fitted.text, /R² = 0\.9\d+/);
  assert.match(shown.fitted.text, /A = 1\.\d+/);

  // The file outlives a reload; nothing was typed since it was saved, so
  // leaving asks nothing.
  await page.evaluate(() => window.quorvexTest.folderKept());
  const asked = [];
  page.on('dialog', async (dialog) => {
    asked.push(dialog.type());
    await dialog.accept();
  });
  await page.reload();
  await waitForProgram(page);
  assert.deepEqual(asked, []);
  assert.deepEqual(await page.evaluate(() => window.quorvexTest.files()), ['WORK.VNT']);

  await report(page);
  await press(page, 'Ctrl+R');
  const picker = await report(page);
  assert.match(picker.text, /Retrieve from File:/);
  assert.match(picker.text, /WORK\.VNT/);
  await page.keyboard.type('WORK');
  await press(page, 'Enter');
  const retrieved = await report(page);
  // The table and the result box as they were when the work was saved.
  const rows = (text) => text.split('\n').slice(10, 16);
  assert.deepEqual(rows(retrieved.text), rows(desktop.text('fitted')));

  // Downloaded, it is byte for byte what the desktop program saved.
  const downloads = scratchDir('downloads');
  await downloadsTo(page, downloads);
  await page.select('#files', 'WORK.VNT');
  await page.click('#download');
  const bytes = await waitForFile(path.join(downloads, 'WORK.VNT'));
  assert.ok(bytes.equals(desktop.file('WORK.VNT')), 'the downloaded WORK.VNT');
  fs.rmSync(downloads, { recursive: true, force: true });

  // Keys typed since the last save: leaving asks first.
  await page.reload();
  await waitForProgram(page);
  assert.deepEqual(asked, ['beforeunload']);
  await page.close();
});
