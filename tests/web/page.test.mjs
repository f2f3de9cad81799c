// The page around the program: files opened or dropped into its folder,
// the screen saved as a PNG, the beep, the picture on a high-density screen
// and in a window resized, frames in a browser without Atomics.waitAsync,
// and Quit with the offer to start again.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';

import {
  desktopReference, differingPixels, downloadsTo, launch, open, pageDir, press, report,
  scratchDir, screenPicture, serve, waitForFile, waitForProgram,
} from './support.mjs';

let server;
let chromium;

before(async () => {
  server = await serve(pageDir);
  chromium = await launch();
});

after(async () => {
  await chromium?.close();
  server?.close();
});

async function retrieve(page, name) {
  await press(page, 'Ctrl+R');
  await report(page);
  await page.keyboard.type(name);
  await press(page, 'Enter');
  return report(page);
}

test('a text of pairs opened or dropped becomes a data file the program retrieves', async () => {
  const page = await open(chromium.browser, server.url);
  const dir = scratchDir('open');
  const pairs = path.join(dir, 'growth.csv');
  fs.writeFileSync(pairs, 'x,y\n1,2.5\n2,3.9\n3,6.1\n');
  const [chooser] = await Promise.all([page.waitForFileChooser(), page.click('#open')]);
  await chooser.accept([pairs]);
  await page.waitForFunction(() => window.quorvexTest.files().includes('growth.VNT'));
  assert.match(await page.$eval('#status', (status) => status.textContent),
    /growth\.VNT: 1 line that is not an x-y pair was left out/);
  const retrieved = await retrieve(page, 'GROWTH');
  assert.match(retrieved.text, /Number of Data Points = 3/);
  assert.match(retrieved.text, /│\s+2\s+3\.9\s+│/);

  // Dropped on the page: a second file, and one the program cannot read.
  await page.evaluate(() => {
    const transfer = new DataTransfer();
    transfer.items.add(new File(['5 6\n7 8\n'], 'more.txt'));
    transfer.items.add(new File(['no numbers here\n'], 'notes.txt'));
    document.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true }));
  });
  await page.waitForFunction(() => window.quorvexTest.files().includes('more.VNT'));
  await page.waitForFunction(() => /notes\.txt is neither/.test(document.querySelector('#status').textContent));
  assert.deepEqual(await page.evaluate(() => window.quorvexTest.files()),
    ['growth.VNT', 'more.VNT']);
  fs.rmSync(dir, { recursive: true, force: true });
  await page.close();
});

test('the screen saved as PNG is the picture the canvas shows', async () => {
  const page = await open(chromium.browser, server.url);
  const downloads = scratchDir('png');
  await downloadsTo(page, downloads);
  await report(page);
  await page.click('#png');
  const png = await waitForFile(path.join(downloads, 'quorvex-screen.png'));
  assert.equal(png.subarray(1, 4).toString('latin1'), 'PNG');
  // The size is in the header: the text screen in the monitor's shape.
  assert.equal(png.readUInt32BE(16), 640);
  assert.equal(png.readUInt32BE(20), 400);
  fs.rmSync(downloads, { recursive: true, force: true });
  await page.close();
});

test('a key the menu does not know beeps 1600 Hz for 100 ms', async () => {
  const page = await open(chromium.browser, server.url);
  await report(page);
  await press(page, 'F10');
  await report(page);
  const tones = await page.evaluate(() => window.quorvexTest.state.tones);
  assert.equal(tones.length, 1);
  assert.ok(Math.abs(tones[0].frequency_hz - 1600) <= 2, `${tones[0].frequency_hz} Hz`);
  assert.ok(tones[0].duration_ms >= 100, `the tone lasted ${tones[0].duration_ms} ms`);
  await page.close();
});

// At a whole ratio the browser scales a canvas of the picture's size, at
// another the page scales the picture on a canvas of the screen's pixels:
// either way the screen shows the desktop's picture, each pixel a block.
test('on a high-density screen every emulated pixel covers whole device pixels', async () => {
  const desktop = desktopReference('report start');
  for (const [ratio, factor, canvasIsPicture] of [[2, 2, true], [1.25, 1, false]]) {
    const dense = await launch([`--force-device-scale-factor=${ratio}`, '--window-size=900,700']);
    try {
      const page = await open(dense.browser, server.url, null);
      await report(page);
      const canvas = await page.evaluate(() => window.quorvexTest.canvasPicture());
      const shown = await screenPicture(page);
      assert.equal(canvas.canvasIsPicture, canvasIsPicture, `the canvas at ratio ${ratio}`);
      assert.equal(shown.factor, factor, `the factor at ratio ${ratio}`);
      assert.ok(shown.blocksUniform, `every emulated pixel one colour at ratio ${ratio}`);
      assert.equal(differingPixels(shown, desktop.pictures('start')), 0,
        `the screen at ratio ${ratio}`);
    } finally {
      await dense.close();
    }
  }
});

test('the picture follows the window: shrunk to fit, then at whole factors again', async () => {
  const desktop = desktopReference('report start');
  const page = await open(chromium.browser, server.url);
  for (const [width, height, factor] of [[500, 400, 0], [1000, 700, 1], [1300, 1000, 2]]) {
    await page.setViewport({ width, height });
    // The report is asked for once the program has been told the new size.
    await page.waitForFunction(() => {
      const told = window.quorvexTest.state.outputSize;
      const box = document.getElementById('screen').getBoundingClientRect();
      return told && told.width === Math.round(box.width * window.devicePixelRatio) &&
        told.height === Math.round(box.height * window.devicePixelRatio);
    });
    await report(page);
    const shown = await screenPicture(page);
    if (factor === 0) {
      assert.ok(shown.factor < 1, `the picture shrunk at ${width}x${height}`);
      continue;
    }
    assert.equal(shown.factor, factor, `the factor at ${width}x${height}`);
    assert.ok(shown.blocksUniform, `every emulated pixel one colour at ${width}x${height}`);
    assert.equal(differingPixels(shown, desktop.pictures('start')), 0,
      `the screen at ${width}x${height}`);
  }
  await page.close();
});

test('a browser without Atomics.waitAsync has the frames by message', async () => {
  const desktop = desktopReference('report start');
  const page = await chromium.browser.newPage();
  await page.setViewport({ width: 1300, height: 1000 });
  await page.evaluateOnNewDocument(() => {
    delete Atomics.waitAsync;
  });
  await page.goto(server.url);
  await waitForProgram(page);
  await report(page);
  assert.equal(await page.evaluate(() => typeof Atomics.waitAsync), 'undefined');
  assert.equal(differingPixels(await screenPicture(page), desktop.pictures('start')), 0);
  await page.close();
});

test('Quit ends the program and the page offers to start again', async () => {
  const page = await open(chromium.browser, server.url);
  await report(page);
  await press(page, 'Ctrl+Q');
  await page.waitForFunction(() => window.quorvexTest.state.ended !== null);
  assert.equal(await page.evaluate(() => window.quorvexTest.state.ended), 0);
  assert.equal(await page.$eval('#ended', (ended) => ended.hidden), false);
  // Nothing runs: leaving asks nothing.
  let asked = false;
  page.once('dialog', async (dialog) => {
    asked = true;
    await dialog.accept();
  });
  await Promise.all([page.waitForNavigation(), page.click('#again')]);
  await waitForProgram(page);
  assert.equal(asked, false);
  assert.match((await report(page)).text, /Number of Data Points = 0/);
  await page.close();
});
