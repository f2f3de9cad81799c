// Every key the program knows, and clicks and the two-button chord, sent by
// the browser as a person's keyboard and mouse send them, as the event codes
// get_event makes of them (the echo tool prints one line for each); pastes,
// Esc in full screen, and a program that stops.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { echoDir, launch, open, report, serve } from './support.mjs';

let server;
let chromium;
let page;

before(async () => {
  server = await serve(echoDir);
  chromium = await launch();
  page = await open(chromium.browser, server.url, { width: 1300, height: 1000 });
});

after(async () => {
  await chromium?.close();
  server?.close();
});

// The events printed since the last call.
let seen = 0;
async function events() {
  await report(page);
  const lines = page.consoleLines.filter((line) => line.startsWith('event ')).slice(seen);
  seen += lines.length;
  return lines;
}

const code = (line) => Number.parseInt(line.split(' ')[1], 16);

// A key by its KeyboardEvent code and key, as a US keyboard sends it, with
// the modifiers held (CDP: Alt 1, Ctrl 2, Shift 8).
async function send(session, { code: keyCode, key, modifiers = 0, location = 0 }) {
  const base = { code: keyCode, key, modifiers, location };
  await session.send('Input.dispatchKeyEvent', { type: 'rawKeyDown', ...base });
  await session.send('Input.dispatchKeyEvent', { type: 'keyUp', ...base });
}

const ALT = 1;
const CTRL = 2;
const SHIFT = 8;

test('every key the program knows arrives with its event code', async () => {
  const keys = [
    ['Enter', 'Enter', 0, 0x0D], ['Enter', 'Enter', CTRL, 0x0A], ['NumpadEnter', 'Enter', 0, 0x0D],
    ['Backspace', 'Backspace', 0, 0x08], ['Tab', 'Tab', 0, 0x09], ['Tab', 'Tab', SHIFT, 0x20F],
    ['Escape', 'Escape', 0, 0x1B], ['Space', ' ', 0, 0x20],
    ['KeyP', 'p', CTRL, 0x10], ['KeyQ', 'q', CTRL, 0x11], ['KeyR', 'r', CTRL, 0x12],
    ['KeyS', 's', CTRL, 0x13], ['KeyV', 'v', CTRL, 0x16],
    ['F1', 'F1', 0, 0x13B], ['F2', 'F2', 0, 0x13C], ['F3', 'F3', 0, 0x13D], ['F8', 'F8', 0, 0x142],
    ['F10', 'F10', 0, 0x144], ['F11', 'F11', SHIFT, 0x287], ['F12', 'F12', ALT, 0x88C],
    // Ctrl+Shift+F1: the BIOS's Ctrl+F1 scan code (0x5E) with both modifier bits.
    ['F1', 'F1', CTRL | SHIFT, 0x65E], ['KeyX', 'x', ALT, 0x82D],
    ['Home', 'Home', 0, 0x147], ['ArrowUp', 'ArrowUp', 0, 0x148], ['PageUp', 'PageUp', 0, 0x149],
    ['ArrowLeft', 'ArrowLeft', 0, 0x14B], ['ArrowRight', 'ArrowRight', 0, 0x14D],
    ['End', 'End', 0, 0x14F], ['ArrowDown', 'ArrowDown', 0, 0x150],
    ['PageDown', 'PageDown', 0, 0x151], ['Insert', 'Insert', 0, 0x152],
    ['Delete', 'Delete', 0, 0x153],
    ['ArrowLeft', 'ArrowLeft', CTRL, 0x473], ['ArrowRight', 'ArrowRight', CTRL, 0x474],
    ['End', 'End', CTRL, 0x475], ['Home', 'Home', CTRL, 0x477],
    ['ArrowUp', 'ArrowUp', SHIFT, 0x248],
    // The keypad: cursor keys, or the digits when the system types them.
    ['Numpad7', 'Home', 0, 0x147], ['Numpad7', '7', 0, 0x37], ['NumpadDecimal', '.', 0, 0x2E],
    ['NumpadAdd', '+', 0, 0x2B],
  ];
  const session = await page.createCDPSession();
  for (const [keyCode, key, modifiers] of keys) {
    const location = keyCode.startsWith('Numpad') ? 3 : 0;
    await send(session, { code: keyCode, key, modifiers, location });
  }
  const lines = await events();
  assert.deepEqual(lines.map(code).map((c) => c.toString(16)),
    keys.map((k) => k[3].toString(16)));

  // Every printable character, as typed on a US keyboard, is its own code.
  const printable = Array.from({ length: 0x7F - 0x20 }, (_, i) => String.fromCharCode(0x20 + i));
  await page.keyboard.type(printable.join(''));
  const typed = await events();
  assert.deepEqual(typed.map(code), printable.map((c) => c.charCodeAt(0)));
  // ... with the scan code of its key: "a" 0x1E, "A" 0x1E, "5" 0x06, "/" 0x35.
  const scan = (character) => typed[printable.indexOf(character)].split(' ')[5];
  assert.deepEqual(['a', 'A', '5', '/'].map(scan), ['1E', '1E', '06', '35']);
});

test('a click, each button and the chord arrive where they fall', async () => {
  // The picture's place is in device pixels of the screen (the black around
  // the picture included).
  const box = await page.$eval('#screen', (screen) => {
    const rect = screen.getBoundingClientRect();
    return { left: rect.left, top: rect.top, scale: 1 / window.devicePixelRatio };
  });
  const shown = await page.evaluate(() => window.quorvexTest.canvasPicture());
  // The middle of text cell (row, column), in the page's coordinates.
  const cell = (row, column) => ({
    x: box.left + (shown.rect.x + ((column - 1) * 8 + 4) * shown.factor) * box.scale,
    y: box.top + (shown.rect.y + ((row - 1) * 16 + 8) * shown.factor) * box.scale,
  });
  const mouse = page.mouse;
  let at = cell(10, 30);
  await mouse.click(at.x, at.y);
  at = cell(1, 1);
  await mouse.click(at.x, at.y, { button: 'right' });
  at = cell(25, 80);
  await mouse.click(at.x, at.y, { button: 'middle' });
  // In the black left of the picture: at the picture's edge.
  at = { x: box.left + (shown.rect.x / 2) * box.scale, y: cell(10, 30).y };
  await mouse.click(at.x, at.y);
  at = cell(5, 7);
  await mouse.move(at.x, at.y);
  // Both buttons pressed together and held a moment, as a hand does. The
  // chord takes a second button that comes within 40 ms of the first: the
  // two presses go in one message each, sent without waiting in between, so
  // that a loaded machine cannot part them.
  const session = await page.createCDPSession();
  const buttonEvent = (type, button, buttons) => session.send('Input.dispatchMouseEvent',
    { type, x: at.x, y: at.y, button, buttons, clickCount: 1 });
  await Promise.all([buttonEvent('mousePressed', 'left', 1),
    buttonEvent('mousePressed', 'right', 3)]);
  await new Promise((resolve) => setTimeout(resolve, 200));
  await buttonEvent('mouseReleased', 'right', 1);
  await buttonEvent('mouseReleased', 'left', 0);
  await session.detach();
  const lines = await events();
  // A button still held when get_event is called again is reported again.
  const held = lines.slice(5).filter((line) => !/^event (3100|1100) at 52,36 /.test(line));
  assert.deepEqual(held, []);
  assert.deepEqual(lines.slice(0, 5), [
    'event 1100 at 236,76 cell 10,30',
    'event 2100 at 4,4 cell 1,1',
    'event 4100 at 636,196 cell 25,80',
    'event 1100 at 0,76 cell 10,1',
    'event 3100 at 52,36 cell 5,7',
  ]);
});

test('a paste arrives as the keys of its text; the paste keys are the browser\'s', async () => {
  await chromium.browser.defaultBrowserContext().overridePermissions(server.url,
    ['clipboard-read', 'clipboard-write', 'clipboard-sanitized-write']);
  await page.evaluate(() => navigator.clipboard.writeText('1,5\r\n\tx\n'));
  await page.focus('#canvas');
  await page.keyboard.down('Shift');
  await page.keyboard.press('Insert');
  await page.keyboard.up('Shift');
  // Text dropped or pasted otherwise goes the same way.
  await page.evaluate(() => window.quorvexTest.paste('é'));
  assert.deepEqual((await events()).map(code), [0x31, 0x2C, 0x35, 0x0D, 0x09, 0x78, 0x0D, 0x82]);
  // Ctrl+V is still the program's View.
  const session = await page.createCDPSession();
  await send(session, { code: 'KeyV', key: 'v', modifiers: CTRL });
  assert.deepEqual((await events()).map(code), [0x16]);
});

test('in full screen Esc goes to the program only once it is let go there', async () => {
  const session = await page.createCDPSession();
  const esc = (type, autoRepeat = false) => session.send('Input.dispatchKeyEvent',
    { type, code: 'Escape', key: 'Escape', windowsVirtualKeyCode: 27, autoRepeat });
  await page.click('#full');
  await page.waitForFunction(() => document.fullscreenElement !== null);
  // Held (the browser repeats it) and let go: one Esc.
  await esc('rawKeyDown');
  for (let i = 0; i < 10; i += 1) {
    await esc('rawKeyDown', true);
  }
  await esc('keyUp');
  assert.deepEqual((await events()).map(code), [0x1B]);
  // Held until the browser leaves full screen: none.
  await esc('rawKeyDown');
  await esc('rawKeyDown', true);
  await page.evaluate(() => document.exitFullscreen());
  await page.waitForFunction(() => document.fullscreenElement === null);
  await esc('keyUp');
  assert.deepEqual(await events(), []);
  // Out of full screen Esc is a key like the others.
  await esc('rawKeyDown');
  await esc('keyUp');
  assert.deepEqual((await events()).map(code), [0x1B]);
});

// Last: it ends the program.
test('a program that stops is said so, with its files to download and no question to leave',
  async () => {
    await page.evaluate(async () => {
      await window.quorvexTest.importFile('KEEP.csv', btoa('1 2\n'));
      await window.quorvexTest.folderKept();
    });
    const session = await page.createCDPSession();
    await send(session, { code: 'F9', key: 'F9', modifiers: CTRL });
    await page.waitForFunction(() => window.quorvexTest.state.stopped !== null);
    const shown = await page.$eval('#stopped', (stopped) => ({
      hidden: stopped.hidden,
      text: stopped.textContent,
      links: [...stopped.querySelectorAll('a')].map((link) => [link.textContent, link.download]),
    }));
    assert.equal(shown.hidden, false);
    assert.match(shown.text, /Quorvex has stopped: it failed\./);
    assert.deepEqual(shown.links, [['KEEP.VNT', 'KEEP.VNT']]);
    let asked = false;
    page.once('dialog', async (dialog) => {
      asked = true;
      await dialog.accept();
    });
    await Promise.all([page.waitForNavigation(), page.click('#stopped-again')]);
    await page.waitForFunction(() => window.quorvexTest?.state.presents > 0);
    assert.equal(asked, false);
    assert.deepEqual(await page.evaluate(() => window.quorvexTest.files()), ['KEEP.VNT']);
    // A fault in the program's thread, no abort, is said so too.
    await send(await page.createCDPSession(), { code: 'F10', key: 'F10', modifiers: CTRL });
    await page.waitForFunction(() => window.quorvexTest.state.stopped !== null);
    assert.match(await page.$eval('#stopped-why', (why) => why.textContent),
      /^it failed \(.*RuntimeError: unreachable\)\.$/);
  });
