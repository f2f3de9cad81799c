// Left and right pressed together in the page, as a hand presses them while
// the program waits after a plot: 0, 10, 30 and 60 ms apart, in either order,
// both held 150 ms, they are the chord that leaves the plot.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { launch, open, pageDir, press, report, serve } from './support.mjs';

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

const sleep = (ms) => new Promise((resolve) => { setTimeout(resolve, ms); });

test('left and right up to 60 ms apart, either first, leave a plot', async () => {
  const page = await open(chromium.browser, server.url);
  await report(page);
  for (const text of ['3', '1', '1', '2', '3', '3', '2']) {
    await page.keyboard.type(text);
    await press(page, 'Enter');
  }
  assert.match((await report(page)).text, /Number of Data Points = 3/);
  const box = await page.$eval('#screen', (screen) => {
    const rect = screen.getBoundingClientRect();
    return { x: rect.left + rect.width / 2, y: rect.top + rect.height / 2 };
  });
  const session = await page.createCDPSession();
  const send = (type, button, buttons) => session.send('Input.dispatchMouseEvent',
    { type, x: box.x, y: box.y, button, buttons, clickCount: 1 });
  const bits = { left: 1, right: 2 };
  for (const gap of [0, 10, 30, 60]) {
    for (const [first, second] of [['left', 'right'], ['right', 'left']]) {
      const name = `${gap} ms apart, ${first} first`;
      await press(page, 'Ctrl+P');
      assert.match((await report(page)).text, /Plot Information Menu/, name);
      await press(page, 'Enter');
      assert.equal((await report(page)).mode, 17, name);
      await send('mouseMoved', 'none', 0);
      await send('mousePressed', first, bits[first]);
      await sleep(gap);
      await send('mousePressed', second, 3);
      await sleep(150);
      await send('mouseReleased', first, bits[second]);
      await send('mouseReleased', second, 0);
      const after = await report(page);
      assert.equal(after.mode, 3, `the chord left the plot: ${name}`);
      assert.match(after.text, /Number of Data Points = 3/, name);
    }
  }
  await session.detach();
  await page.close();
});
