// What the browser tests share: the page served by scripts/web, Debian's
// chromium started headless with a fresh profile, keys typed by the script
// host's names, and the desktop program's screens and files for the same
// keys (web_reference).
import { spawn, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before } from 'node:test';
import zlib from 'node:zlib';
import puppeteer from 'puppeteer-core';

const here = path.dirname(fileURLToPath(import.meta.url));
export const sourceRoot = path.resolve(here, '..', '..');
const build = process.env.QUORVEX_WEB_BUILD ?? path.join(sourceRoot, 'build', 'normal', 'web');
export const pageDir = path.join(build, 'page');
export const echoDir = path.join(build, 'echo');

// How long a wait lasts before the test is taken to hang: long enough for a
// machine loaded with other work (ctest ends a file's run after 300 s).
export const hungMs = 120000;

export function scratchDir(prefix) {
  return fs.mkdtempSync(path.join(os.tmpdir(), `quorvex-${prefix}-`));
}

// For the tests of one file: the page served and chromium started before
// them, both ended after them (`session.server`, `session.chromium`).
export function servePageForTests(dir = pageDir) {
  const session = {};
  before(async () => {
    session.server = await serve(dir);
    session.chromium = await launch();
  });
  after(async () => {
    await session.chromium?.close();
    session.server?.close();
  });
  return session;
}

// scripts/web serving `dir` on a free port; resolves to its address.
export async function serve(dir) {
  const server = spawn('/usr/bin/python3',
    [path.join(sourceRoot, 'scripts', 'web'), '--no-build', '--port', '0', '--dir', dir],
    { stdio: ['ignore', 'pipe', 'inherit'] });
  const url = await new Promise((resolve, reject) => {
    let seen = '';
    server.stdout.on('data', (data) => {
      seen += data;
      const match = /http:\/\/127\.0\.0\.1:\d+\//.exec(seen);
      if (match) {
        resolve(match[0]);
      }
    });
    server.on('exit', (code) => reject(new Error(`scripts/web ended with ${code}`)));
  });
  // close() resolves once the server has ended.
  const ended = new Promise((resolve) => server.once('exit', resolve));
  return {
    url,
    close: () => {
      server.kill();
      return ended;
    },
  };
}

// Chromium with a fresh profile; `extraArgs` such as a device scale factor.
// `disableGpu: false` leaves chromium to choose its compositing itself (on a
// machine without a GPU it chooses software compositing all the same).
export async function launch(extraArgs = [], { disableGpu = true } = {}) {
  const profile = scratchDir('profile');
  const args = ['--headless', ...(disableGpu ? ['--disable-gpu'] : []), '--disable-quic',
    '--no-first-run', '--disable-background-networking', '--disable-component-update',
    '--disable-sync', ...extraArgs];
  if (process.getuid && process.getuid() === 0) {
    args.push('--no-sandbox');
  }
  const browser = await puppeteer.launch({
    executablePath: process.env.QUORVEX_CHROMIUM ?? '/usr/bin/chromium',
    headless: true,
    userDataDir: profile,
    timeout: hungMs,
    protocolTimeout: hungMs,
    // Pages take the window's size and density, not an emulated one.
    defaultViewport: extraArgs.length > 0 ? null : undefined,
    args,
  });
  return {
    browser,
    profile,
    async close() {
      await browser.close();
      fs.rmSync(profile, { recursive: true, force: true });
    },
  };
}

// A page of the browser (or of a browser context) at `url`, once the
// program has drawn its first screen (or `waitFor`, a function run in the
// page, holds); console lines are collected in page.consoleLines.
export async function open(browser, url, viewport = { width: 1300, height: 1000 },
  { waitFor = null } = {}) {
  const page = await browser.newPage();
  page.setDefaultTimeout(hungMs);
  page.consoleLines = [];
  page.on('console', (message) => page.consoleLines.push(message.text()));
  page.on('pageerror', (error) => page.consoleLines.push(`page error: ${error.message}`));
  if (viewport) {
    await page.setViewport(viewport);
  }
  await page.goto(url);
  if (waitFor) {
    await page.waitForFunction(waitFor);
  } else {
    await waitForProgram(page);
  }
  return page;
}

export async function waitForProgram(page) {
  await page.waitForFunction(() => window.quorvexTest && window.quorvexTest.state.presents > 0);
}

export const report = (page) => page.evaluate(() => window.quorvexTest.report());

// --- Keys -----------------------------------------------------------------

const namedKeys = {
  Enter: 'Enter', Esc: 'Escape', Tab: 'Tab', Backspace: 'Backspace', Space: 'Space',
  Up: 'ArrowUp', Down: 'ArrowDown', Left: 'ArrowLeft', Right: 'ArrowRight', Home: 'Home',
  End: 'End', PgUp: 'PageUp', PgDn: 'PageDown', Ins: 'Insert', Del: 'Delete',
};
const modifierKeys = { Shift: 'Shift', Ctrl: 'Control', Alt: 'Alt' };

// A key by the script host's name ("Enter", "F3", "Ctrl+P", "Shift+Tab").
export async function press(page, name) {
  const parts = name.split('+');
  const key = parts.pop();
  const held = parts.map((modifier) => modifierKeys[modifier]);
  let code = namedKeys[key];
  if (!code && /^F\d+$/.test(key)) {
    code = key;
  } else if (!code && /^[A-Z]$/.test(key)) {
    code = `Key${key}`;
  }
  if (!code || held.includes(undefined)) {
    throw new Error(`no such key: ${name}`);
  }
  for (const modifier of held) {
    await page.keyboard.down(modifier);
  }
  await page.keyboard.press(code);
  for (const modifier of held.reverse()) {
    await page.keyboard.up(modifier);
  }
}

// Steps as web_reference reads them: "type TEXT", "press NAME", "report NAME".
export function steps(text) {
  return text.trim().split('\n').map((line) => {
    const space = line.indexOf(' ');
    return { verb: line.slice(0, space), rest: line.slice(space + 1) };
  });
}

// Runs the steps on the page; each report's result (the text screen, the
// canvas read back and what the screen shows) goes into the returned object
// under its name.
export async function play(page, script) {
  const reports = {};
  for (const { verb, rest } of steps(script)) {
    if (verb === 'type') {
      await page.keyboard.type(rest);
    } else if (verb === 'press') {
      await press(page, rest);
    } else if (verb === 'report') {
      const result = await report(page);
      result.canvas = await page.evaluate(() => window.quorvexTest.canvasPicture());
      result.screen = await screenPicture(page);
      reports[rest] = result;
    }
  }
  return reports;
}

// --- The desktop program for the same keys --------------------------------

export function desktopReference(script) {
  const out = scratchDir('reference');
  const scriptFile = path.join(out, 'script.txt');
  fs.writeFileSync(scriptFile, `${script.trim()}\n`);
  const tool = process.env.QUORVEX_WEB_REFERENCE ??
    path.join(sourceRoot, 'build', 'normal', 'bin', 'web_reference');
  execFileSync(tool, [scriptFile, out], { stdio: 'inherit' });
  return {
    dir: out,
    text: (name) => fs.readFileSync(path.join(out, `${name}.txt`), 'utf8'),
    // The pictures of a report in each blink phase.
    pictures: (name) => fs.readdirSync(out)
      .filter((file) => file.startsWith(`${name}-`) && file.endsWith('.ppm'))
      .map((file) => readPpm(path.join(out, file))),
    file: (name) => fs.readFileSync(path.join(out, 'files', name)),
  };
}

export function readPpm(file) {
  const bytes = fs.readFileSync(file);
  const header = /^P6\s+(\d+)\s+(\d+)\s+255\s/.exec(bytes.subarray(0, 32).toString('latin1'));
  return {
    width: Number(header[1]),
    height: Number(header[2]),
    rgb: bytes.subarray(header[0].length),
  };
}

// A PNG of 8-bit RGB or RGBA, not interlaced (what chromium's screenshots
// are): { width, height, channels, pixels }.
function decodePng(bytes) {
  const chunks = [];
  let header = null;
  for (let at = 8; at < bytes.length;) {
    const length = bytes.readUInt32BE(at);
    const type = bytes.toString('latin1', at + 4, at + 8);
    const data = bytes.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      header = { width: data.readUInt32BE(0), height: data.readUInt32BE(4), depth: data[8],
        colour: data[9], interlace: data[12] };
    } else if (type === 'IDAT') {
      chunks.push(data);
    }
    at += 12 + length;
  }
  if (!header || header.depth !== 8 || ![2, 6].includes(header.colour) || header.interlace) {
    throw new Error('not a PNG of 8-bit RGB or RGBA');
  }
  const { width, height } = header;
  const channels = header.colour === 6 ? 4 : 3;
  const raw = zlib.inflateSync(Buffer.concat(chunks));
  const stride = width * channels;
  const pixels = Buffer.alloc(height * stride);
  for (let y = 0; y < height; y += 1) {
    const filter = raw[y * (stride + 1)];
    const line = y * (stride + 1) + 1;
    for (let i = 0; i < stride; i += 1) {
      const left = i >= channels ? pixels[y * stride + i - channels] : 0;
      const up = y > 0 ? pixels[(y - 1) * stride + i] : 0;
      const corner = i >= channels && y > 0 ? pixels[(y - 1) * stride + i - channels] : 0;
      let predicted = 0;
      if (filter === 1) {
        predicted = left;
      } else if (filter === 2) {
        predicted = up;
      } else if (filter === 3) {
        predicted = (left + up) >> 1;
      } else if (filter === 4) {
        const estimate = left + up - corner;
        const [a, b, c] = [left, up, corner].map((value) => Math.abs(estimate - value));
        predicted = a <= b && a <= c ? left : (b <= c ? up : corner);
      }
      pixels[y * stride + i] = (raw[line + i] + predicted) & 0xFF;
    }
  }
  return { width, height, channels, pixels };
}

// What the screen shows of the picture, from a screenshot of the page in
// device pixels, as canvasPicture gives it: one pixel of every block of the
// scale at the place the page shows the picture, and whether every block is
// one colour.
export async function screenPicture(page) {
  const shown = await page.evaluate(() => {
    const box = document.getElementById('screen').getBoundingClientRect();
    const ratio = window.devicePixelRatio;
    return { ...window.quorvexTest.canvasPicture(), left: box.left * ratio, top: box.top * ratio };
  });
  const session = await page.createCDPSession();
  const { data } = await session.send('Page.captureScreenshot', { format: 'png' });
  await session.detach();
  const shot = decodePng(Buffer.from(data, 'base64'));
  const { width, height, factor, rect } = shown;
  const left = Math.round(shown.left) + rect.x;
  const top = Math.round(shown.top) + rect.y;
  const rgb = Buffer.alloc(width * height * 3);
  let blocksUniform = Number.isInteger(factor) && factor >= 1 &&
    left + rect.width <= shot.width && top + rect.height <= shot.height;
  const at = (x, y) => (y * shot.width + x) * shot.channels;
  for (let y = 0; blocksUniform && y < height; y += 1) {
    for (let x = 0; x < width; x += 1) {
      const corner = at(left + x * factor, top + y * factor);
      shot.pixels.copy(rgb, (y * width + x) * 3, corner, corner + 3);
      for (let dy = 0; dy < factor; dy += 1) {
        for (let dx = 0; dx < factor; dx += 1) {
          const other = at(left + x * factor + dx, top + y * factor + dy);
          if (shot.pixels.compare(shot.pixels, corner, corner + 3, other, other + 3) !== 0) {
            blocksUniform = false;
          }
        }
      }
    }
  }
  return { width, height, factor, rect, blocksUniform, rgb: rgb.toString('base64') };
}

// How many pixels of the canvas (as canvasPicture read it) differ from the
// closest of the desktop's pictures; -1 when no size matches.
export function differingPixels(canvas, pictures) {
  const rgb = Buffer.from(canvas.rgb, 'base64');
  let best = -1;
  for (const picture of pictures) {
    if (picture.width !== canvas.width || picture.height !== canvas.height) {
      continue;
    }
    let differing = 0;
    for (let i = 0; i < rgb.length; i += 3) {
      if (rgb[i] !== picture.rgb[i] || rgb[i + 1] !== picture.rgb[i + 1] ||
          rgb[i + 2] !== picture.rgb[i + 2]) {
        differing += 1;
      }
    }
    best = best < 0 ? differing : Math.min(best, differing);
  }
  return best;
}

// Writes what the canvas showed, for a look when a comparison fails.
export function keepCanvas(canvas, name) {
  const file = path.join(os.tmpdir(), `quorvex-web-${name}.ppm`);
  fs.writeFileSync(file, Buffer.concat([
    Buffer.from(`P6\n${canvas.width} ${canvas.height}\n255\n`),
    Buffer.from(canvas.rgb, 'base64')]));
  return file;
}

// Files the browser downloads go to `dir`.
export async function downloadsTo(page, dir) {
  const session = await page.createCDPSession();
  await session.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: dir });
}

export async function waitForFile(file, timeoutMs = hungMs) {
  const start = Date.now();
  while (!fs.existsSync(file)) {
    if (Date.now() - start > timeoutMs) {
      throw new Error(`${file} did not arrive`);
    }
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  // Chromium writes a partial file under another name first.
  return fs.readFileSync(file);
}
