// The page around the program: files opened or dropped into its folder
// (those too big refused by their size, names made the program's), the
// screen saved as a PNG, the beep, the picture on a high-density screen and
// in a window resized, frames in a browser without Atomics.waitAsync, and
// Quit with the offer to start again.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import {
  desktopReference, differingPixels, downloadsTo, launch, open, press, report, scratchDir,
  screenPicture, servePageForTests, waitForFile, waitForProgram,
} from './support.mjs';

const session = servePageForTests();

async function retrieve(page, name) {
  await press(page, 'Ctrl+R');
  await report(page);
  await page.keyboard.type(name);
  await press(page, 'Enter');
  return report(page);
}

test('a text of pairs opened or dropped becomes a data file the program retrieves', async () => {
  const page = await open(session.chromium.browser, session.server.url);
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
  const page = await open(session.chromium.browser, session.server.url);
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
  const page = await open(session.chromium.browser, session.server.url);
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
      const page = await open(dense.browser, session.server.url, null);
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
  const page = await open(session.chromium.browser, session.server.url);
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
  const page = await session.chromium.browser.newPage();
  await page.setViewport({ width: 1300, height: 1000 });
  await page.evaluateOnNewDocument(() => {
    delete Atomics.waitAsync;
  });
  await page.goto(session.server.url);
  await waitForProgram(page);
  await report(page);
  assert.equal(await page.evaluate(() => typeof Atomics.waitAsync), 'undefined');
  assert.equal(differingPixels(await screenPicture(page), desktop.pictures('start')), 0);
  await page.close();
});

test('Quit ends the program and the page offers to start again', async () => {
  const page = await open(session.chromium.browser, session.server.url);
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

test('files too big for the program are refused by their size, unread, and the program goes on',
  async () => {
    const page = await open(session.chromium.browser, session.server.url);
    await report(page);
    const opened = await page.evaluate(async () => {
      const megabytes = (count) => new Uint8Array(count << 20);
      const signed = (text, count) => {
        const bytes = megabytes(count);
        bytes.set(new TextEncoder().encode(text));
        return bytes;
      };
      const pairs = '1.25,2.5\n'.repeat((10 << 20) / 9);
      const files = [
        ['huge.csv', new Blob([megabytes(100)])],
        ['big.vnt', new Blob([signed('VANT\tData FILE (no blank lines allowed)\n', 100)])],
        ['many.csv', new Blob([pairs])],
      ];
      const statuses = [];
      for (const [name, blob] of files) {
        await window.quorvexTest.importBlob(name, blob);
        statuses.push(document.getElementById('status').textContent);
      }
      return { statuses, imports: window.quorvexTest.state.imports };
    });
    assert.deepEqual(opened.statuses, [
      'huge.csv is 100 MB; a text of x-y pairs is read up to 16 MB.',
      'big.vnt is 100 MB, more than a data file of the program can be (45 KB).',
      'many.csv holds more than 1500 x-y pairs; the program holds 1500 at most.',
    ]);
    // Refused by the size, only the first bytes were read; of the text only
    // its first part, which held more pairs than the program does.
    const [huge, big, many] = opened.imports;
    assert.equal(huge.read, 128);
    assert.equal(big.read, 128);
    assert.equal(many.read, 1 << 20);
    assert.ok(many.size > 10 * many.read - 10);
    const files = await page.evaluate(() => window.quorvexTest.files());
    assert.deepEqual(files.filter((name) => /^(huge|big|many)\./.test(name)), []);
    assert.equal(await page.evaluate(() => window.quorvexTest.state.stopped), null);
    // The program still takes keys.
    await page.keyboard.type('3');
    assert.match((await report(page)).text, /Number of Data Points = 3 /);
    await page.close();
  });

test('names opened become the program\'s: an extension by the contents, ASCII, and any length',
  async () => {
    const page = await open(session.chromium.browser, session.server.url);
    await report(page);
    const barHeight = () => page.$eval('#bar', (bar) => bar.getBoundingClientRect().height);
    const height = await barHeight();
    const statuses = await page.evaluate(async () => {
      const statuses = [];
      const open = async (name, contents) => {
        await window.quorvexTest.importBlob(name, new Blob([contents]));
        statuses.push(document.getElementById('status').textContent);
      };
      await open('Café €.csv', '1 2\n3 4\n5 6\n');
      // A data file (that of those three points) without an extension.
      await open('noext', Uint8Array.from(atob(window.quorvexTest.readFile('Cafe _.VNT')),
        (c) => c.charCodeAt(0)));
      await open(`${'very long name '.repeat(12)}.csv`, '5 6\n');
      // Text dropped on the page is opened as a file of pairs.
      const transfer = new DataTransfer();
      transfer.setData('text/plain', '7 8\n9 10\n');
      document.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true }));
      return statuses;
    });
    assert.deepEqual(statuses.slice(0, 2), ['Café €.csv is in the folder as Cafe _.VNT.',
      'noext is in the folder as noext.VNT.']);
    await page.waitForFunction(() => window.quorvexTest.files().includes('DROPPED.VNT'));
    // The program lists and retrieves them by those names.
    await press(page, 'Ctrl+R');
    const picker = await report(page);
    assert.match(picker.text, /Cafe _\.VNT/);
    assert.match(picker.text, /noext\.VNT/);
    await page.keyboard.type('noext');
    await press(page, 'Enter');
    const retrieved = await report(page);
    assert.doesNotMatch(retrieved.text, /Error retrieving file/);
    assert.match(retrieved.text, /Number of Data Points = 3/);
    // One long name does not widen the bar past one line.
    assert.equal(await barHeight(), height);
    await page.close();
  });
