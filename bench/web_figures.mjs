// Figures of the browser build, for the closing note (not a test: nothing
// here fails on a number), of this build and of any others named (another
// checkout's build/normal/web, say), each served by this checkout's
// scripts/web, in turns in the same run on the same load:
//   - bytes on the wire: what a first visit transfers (the page's own
//     requests and its worker's, headers included, as chromium counts them,
//     and its service worker's, where it has one), beside the files' sizes;
//   - load to the main menu: from the start of the navigation to the frame
//     that first shows the main menu (the page's performance clock), median
//     of several first visits;
//   - key to frame shown: from the keydown handler to the end of the
//     browser's rendering of the frame that holds the program's answer (the
//     task queued from the next animation frame after the canvas is
//     written), and to the canvas written, for a digit and Backspace typed
//     in turn into a field;
//   - idle CPU: the CPU time of chromium's processes over wall time while the
//     main menu waits for a key, in turns over a few rounds (the median of
//     each), beside the same browser showing a blank page: all of them, the
//     tab (the page's renderer process, the program's worker included, as
//     Chrome's task manager counts it), the GPU process (the compositor),
//     the browser process and the rest, with the frames the page drew a
//     second; before any key, after keys and a tone, and hidden behind
//     another tab (after keys and a tone) beside a blank page behind one.
//
//   node bench/web_figures.mjs [--gpu] [build/normal/web] [idle seconds] [other builds...]
//
// The browser starts as the tests start it (--disable-gpu), or with --gpu
// without that flag, choosing its compositing itself; a line says which
// compositing it uses.
//
// Needs tests/web's npm packages (scripts/setup) and a built page.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

import { launch, open, report, serve } from '../tests/web/support.mjs';

const options = process.argv.slice(2).filter((arg) => arg.startsWith('--'));
const positional = process.argv.slice(2).filter((arg) => !arg.startsWith('--'));
const chromiumChooses = options.includes('--gpu');
const build = path.resolve(positional[0] ?? 'build/normal/web');
const idleSeconds = Number(positional[1] ?? 10);
const builds = [build, ...positional.slice(2).map((dir) => path.resolve(dir))];
const names = builds.map((dir) => path.relative(process.cwd(), dir) || '.');
const idleRounds = 3;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
};

// --- Bytes ------------------------------------------------------------------

// The bytes of one first visit: the page target's responses (its dedicated
// worker's included) as chromium counts them on the wire, and the requests
// of the page's service worker (its own timeline), until the program shows
// its first screen and the worker, where there is one, is active.
async function firstVisitBytes(browser, url) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  const session = await page.createCDPSession();
  await session.send('Network.enable');
  await session.send('Network.setCacheDisabled', { cacheDisabled: false });
  const wire = new Map();
  const urls = new Map();
  session.on('Network.responseReceived', ({ requestId, response }) => urls.set(requestId, response.url));
  session.on('Network.loadingFinished', ({ requestId, encodedDataLength }) => {
    wire.set(requestId, encodedDataLength);
  });
  await page.setViewport({ width: 1300, height: 1000 });
  await page.goto(url);
  await page.waitForFunction(() => window.quorvexTest && window.quorvexTest.state.presents > 0);
  await report(page);
  const hasWorker = await page.evaluate(() => Boolean(navigator.serviceWorker) &&
    navigator.serviceWorker.getRegistration().then((registration) => Boolean(registration)));
  let workerBytes = 0;
  if (hasWorker) {
    await page.evaluate(() => navigator.serviceWorker.ready);
    const target = await context.waitForTarget((each) => each.type() === 'service_worker');
    const worker = await target.worker();
    workerBytes = await worker.evaluate(() => performance.getEntriesByType('resource')
      .reduce((sum, entry) => sum + entry.transferSize, 0));
  }
  await sleep(500);
  const pageBytes = [...wire.values()].reduce((sum, bytes) => sum + bytes, 0);
  await context.close();
  return { pageBytes, workerBytes, requests: wire.size };
}

function fileBytes(dir) {
  return fs.readdirSync(path.join(dir, 'page')).filter((file) => !file.endsWith('.gz'))
    .reduce((sum, file) => sum + fs.statSync(path.join(dir, 'page', file)).size, 0);
}

// --- Load and key to frame ----------------------------------------------------

async function loadToMenu(browser, url) {
  const loads = [];
  for (let i = 0; i < 5; i += 1) {
    const context = await browser.createBrowserContext();
    const page = await context.newPage();
    await page.setViewport({ width: 1300, height: 1000 });
    await page.goto(url);
    await page.waitForFunction(() => window.quorvexTest && window.quorvexTest.state.presents > 0);
    const shown = await report(page);
    if (!/Number of Data Points/.test(shown.text)) {
      throw new Error('no main menu');
    }
    // The first frame of the text screen is the whole main menu: the
    // program draws it before it first waits.
    const frames = await page.evaluate(() => window.quorvexTest.state.firstPresents);
    loads.push(frames.find((frame) => frame.height === 400).ms);
    await context.close();
  }
  return loads;
}

// Watches the page's drawing on the canvas it shows, for any build: the time
// of each write, and when the frame that holds it has been rendered.
function watchCanvasWrites() {
  const writes = [];
  window.canvasWrites = writes;
  const shown = (context) => context.canvas instanceof OffscreenCanvas ||
    (context.canvas && context.canvas.id === 'canvas');
  let pending = null;
  const note = function note() {
    if (!shown(this)) {
      return;
    }
    const write = { ms: performance.now(), shownMs: null };
    writes.push(write);
    if (!pending) {
      pending = [];
      requestAnimationFrame(() => {
        const channel = new MessageChannel();
        const these = pending;
        pending = null;
        channel.port1.onmessage = () => {
          const now = performance.now();
          these.forEach((each) => { each.shownMs = now; });
        };
        channel.port2.postMessage(null);
      });
    }
    pending.push(write);
  };
  for (const Context of [CanvasRenderingContext2D, globalThis.OffscreenCanvasRenderingContext2D]) {
    if (!Context) {
      continue;
    }
    for (const name of ['putImageData', 'drawImage']) {
      const original = Context.prototype[name];
      Context.prototype[name] = function watched(...args) {
        const result = original.apply(this, args);
        note.call(this);
        return result;
      };
    }
  }
}

// Each key's answer: the canvas written (the page's own count of the inputs
// the program had been handed when it drew tells which frame answers it)
// and that frame rendered.
async function keyToFrame(browser, url) {
  const page = await browser.newPage();
  await page.setViewport({ width: 1300, height: 1000 });
  await page.evaluateOnNewDocument(watchCanvasWrites);
  await page.goto(url);
  await page.waitForFunction(() => window.quorvexTest && window.quorvexTest.state.presents > 0);
  await report(page);
  const before = await page.evaluate(() => window.quorvexTest.state.keysSent.length);
  // A digit and Backspace in turn: the field never fills (a full field
  // would beep, and a beep holds the program for 100 ms).
  for (let i = 0; i < 40; i += 1) {
    await page.keyboard.press(i % 2 === 0 ? 'Digit7' : 'Backspace');
    await sleep(60);
  }
  await report(page);
  await sleep(200);
  const timed = await page.evaluate((first) => {
    const { state } = window.quorvexTest;
    // The page's figure up to the canvas (keyToDrawMs where the page has it,
    // else keyToFrameMs, which was that figure).
    const drawn = state.keyToDrawMs ?? state.keyToFrameMs;
    const result = [];
    for (let i = first; i < state.keysSent.length; i += 1) {
      const drawnAt = state.keysSent[i] + drawn[i];
      const write = [...window.canvasWrites].reverse().find((each) => each.ms <= drawnAt + 0.01);
      result.push({ draw: drawn[i], shown: write && write.shownMs !== null ? write.shownMs - state.keysSent[i] : null });
    }
    return result;
  }, before);
  await page.close();
  return timed;
}

// --- Idle CPU -------------------------------------------------------------------

// What each of chromium's processes is, from its command line: the browser
// (the root), a renderer (a tab's, with its workers), the GPU process (the
// compositor, in software without a GPU), a utility (network, storage,
// audio) or another (the zygotes).
function processKind(pid, root) {
  if (pid === root) {
    return 'browser';
  }
  const type = /--type=([a-z-]+)/.exec(fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8'))?.[1];
  return { renderer: 'renderer', 'gpu-process': 'gpu', utility: 'utility' }[type] ?? 'other';
}

// utime + stime of every process below `root`, in seconds, and its kind.
function cpuOfTree(root) {
  const ticks = Number(execFileSync('getconf', ['CLK_TCK']).toString());
  const children = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) {
      continue;
    }
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      children.set(Number(entry), { parent: Number(fields[1]), cpu: Number(fields[11]) + Number(fields[12]) });
    } catch {
      // gone meanwhile
    }
  }
  const processes = new Map();
  const visit = (pid) => {
    const process = children.get(pid);
    if (process) {
      try {
        processes.set(pid, { seconds: process.cpu / ticks, kind: processKind(pid, root) });
      } catch {
        // gone meanwhile
      }
    }
    for (const [child, info] of children) {
      if (info.parent === pid) {
        visit(child);
      }
    }
  };
  visit(root);
  return processes;
}

// The renderer process of a page (the browser tells it in a trace's first
// event), which Chrome's task manager shows as the tab.
async function tabProcess(page) {
  await page.tracing.start({ categories: ['disabled-by-default-devtools.timeline'] });
  const trace = JSON.parse(Buffer.from(await page.tracing.stop()).toString());
  const started = trace.traceEvents.find((event) => event.name === 'TracingStartedInBrowser');
  const frame = started?.args?.data?.frames?.find((each) => each.isOutermostMainFrame);
  if (!frame) {
    throw new Error('no renderer process for the page');
  }
  return frame.processId;
}

const shareKinds = ['all', 'tab', 'gpu', 'browser', 'other'];

// CPU over wall time, in % of one core, of the processes that live through
// the whole window (one that ends within it would count against it): all of
// them, the measured page's renderer process (`tab`), the GPU process, the
// browser process, and the rest (other renderers, utilities, zygotes); with
// the frames the measured page drew a second (null for a blank page). The
// tab's process is found before `front` (another tab) hides it. Closes the
// pages.
async function idleShare(browserProcess, page, front = null) {
  const presents = () => page.evaluate(() => window.quorvexTest?.state.presents ?? null);
  await sleep(1000);
  const presentsBefore = await presents();
  const before = cpuOfTree(browserProcess.pid);
  const start = Date.now();
  await sleep(idleSeconds * 1000);
  const after = cpuOfTree(browserProcess.pid);
  const seconds = (Date.now() - start) / 1000;
  const presentsAfter = await presents();
  const used = Object.fromEntries(shareKinds.map((kind) => [kind, 0]));
  for (const [pid, { seconds: cpu, kind }] of after) {
    const spent = cpu - (before.get(pid)?.seconds ?? 0);
    used.all += spent;
    if (pid === page.tabPid) {
      used.tab += spent;
    } else if (kind === 'gpu' || kind === 'browser') {
      used[kind] += spent;
    } else {
      used.other += spent;
    }
  }
  const shares = Object.fromEntries(shareKinds.map((kind) => [kind, (100 * used[kind]) / seconds]));
  shares.frames = presentsBefore === null ? null : (presentsAfter - presentsBefore) / seconds;
  const renderers = [page.tabPid, front?.tabPid].filter(Boolean);
  await front?.close();
  await page.close();
  // The next turn starts once these pages' renderers have ended (if chromium
  // ends them: it may keep one for the next page), so that their ending does
  // not count against that turn.
  for (let waited = 0; waited < 5000 && renderers.some((pid) => fs.existsSync(`/proc/${pid}`));
    waited += 100) {
    await sleep(100);
  }
  return shares;
}

// Digits, Backspace and a key the menu does not know (a tone), then the
// page waits again.
async function keysAndTone(page) {
  await page.keyboard.press('Digit7');
  await page.keyboard.press('Backspace');
  await page.keyboard.press('F10');
  await page.waitForFunction(() => window.quorvexTest.state.tones.length > 0);
  await sleep(300);
  await report(page);
}

const scenarios = [
  { name: 'before keys', keys: false, hidden: false },
  { name: 'after keys and a tone', keys: true, hidden: false },
  { name: 'hidden behind another tab, after keys and a tone', keys: true, hidden: true },
];

// One turn: the page (or a blank one) as the scenario sets it up, measured.
async function idleTurn(browser, url, scenario) {
  let page;
  if (url) {
    page = await open(browser, url);
    await report(page);
    if (scenario.keys) {
      await keysAndTone(page);
    }
  } else {
    page = await browser.newPage();
    await page.goto('about:blank');
  }
  page.tabPid = await tabProcess(page);
  let front = null;
  if (scenario.hidden) {
    front = await browser.newPage();
    await front.goto('about:blank');
    front.tabPid = await tabProcess(front);
    await page.waitForFunction(() => document.visibilityState === 'hidden');
  }
  return idleShare(browser.process(), page, front);
}

// How chromium composites and draws canvases here (software without a GPU).
async function compositing(browser) {
  const session = await browser.target().createCDPSession();
  const { gpu } = await session.send('SystemInfo.getInfo');
  await session.detach();
  const status = gpu.featureStatus ?? {};
  return `compositing ${status.gpu_compositing ?? '?'}, 2D canvas ${status['2d_canvas'] ?? '?'}`;
}

// --- The run --------------------------------------------------------------------

const servers = [];
for (const dir of builds) {
  servers.push(await serve(path.join(dir, 'page')));
}
const chromium = await launch([], { disableGpu: !chromiumChooses });
console.log(`chromium ${chromiumChooses ? 'without' : 'with'} --disable-gpu: ` +
  `${await compositing(chromium.browser)}`);
const width = Math.max(...names.map((name) => name.length), 'blank page'.length);
try {
  console.log('bytes of a first visit on the wire (headers included), the service worker\'s ' +
    'requests, and the files\' size:');
  for (const [i, { url }] of servers.entries()) {
    const bytes = await firstVisitBytes(chromium.browser, url);
    console.log(`  ${names[i].padEnd(width)}  ${bytes.pageBytes} B in ${bytes.requests} requests` +
      `, service worker ${bytes.workerBytes} B, files ${fileBytes(builds[i])} B`);
  }

  console.log('load to the main menu (ms, median of 5 first visits):');
  for (const [i, { url }] of servers.entries()) {
    const loads = await loadToMenu(chromium.browser, url);
    console.log(`  ${names[i].padEnd(width)}  ${median(loads).toFixed(0)} ` +
      `(${loads.map((ms) => ms.toFixed(0)).join(', ')})`);
  }

  console.log('key to frame (ms, median and 90th percentile of 40 keys): to the frame shown, ' +
    'and to the canvas written:');
  for (const [i, { url }] of servers.entries()) {
    const timed = await keyToFrame(chromium.browser, url);
    const shown = timed.map((each) => each.shown).filter((ms) => ms !== null).sort((a, b) => a - b);
    const drawn = timed.map((each) => each.draw).sort((a, b) => a - b);
    const p90 = (sorted) => sorted[Math.floor(sorted.length * 0.9)];
    console.log(`  ${names[i].padEnd(width)}  shown ${median(shown).toFixed(2)} / ` +
      `${p90(shown).toFixed(2)} of ${shown.length}; written ${median(drawn).toFixed(2)} / ` +
      `${p90(drawn).toFixed(2)}`);
  }

  // A first visit of each page alone: the browser sets up each origin's
  // storage then, which would count against its first turn.
  for (const { url } of servers) {
    const shown = await open(chromium.browser, url);
    await report(shown);
    await shown.close();
  }
  // Every scenario of every page and of the blank page, each round in
  // another order, so that no turn always follows the same one.
  const turns = [];
  for (const scenario of scenarios) {
    for (const url of [null, ...servers.map((each) => each.url)]) {
      if (url || !scenario.keys || scenario.hidden) {
        turns.push({ scenario, url, shares: [] });
      }
    }
  }
  for (let round = 0; round < idleRounds; round += 1) {
    const order = turns.map((_, i) => (i + round * 3) % turns.length);
    for (const i of [...new Set(order)]) {
      turns[i].shares.push(await idleTurn(chromium.browser, turns[i].url, turns[i].scenario));
    }
  }
  const medianOf = (shares, kind) => median(shares.map((share) => share[kind]));
  console.log(`idle CPU while the main menu waits for a key, in % of a core, median of ` +
    `${idleRounds} turns of ${idleSeconds} s; all: every process of chromium; tab: the page's ` +
    `renderer process, the program's worker included; gpu: the GPU process (the compositor); ` +
    `browser: the browser process; other: the other renderers, utilities and zygotes; ` +
    `frames: what the page drew a second:`);
  for (const scenario of scenarios) {
    console.log(`  ${scenario.name}:`);
    console.log(`    ${''.padEnd(width)}  ${shareKinds.map((kind) => kind.padStart(8)).join('')}` +
      `  frames  above the blank page`);
    const own = turns.filter((turn) => turn.scenario === scenario);
    const blank = own.find((turn) => !turn.url) ??
      turns.find((turn) => !turn.url && !turn.scenario.hidden);
    for (const turn of [blank, ...own.filter((each) => each.url)]) {
      const name = turn.url ? names[servers.findIndex((each) => each.url === turn.url)]
        : (scenario.hidden ? 'blank page' : 'blank page');
      const frames = turn.url ? medianOf(turn.shares, 'frames').toFixed(1) : '';
      const above = turn.url ? (medianOf(turn.shares, 'all') - medianOf(blank.shares, 'all')).toFixed(1) : '';
      console.log(`    ${name.padEnd(width)}  ` +
        `${shareKinds.map((kind) => medianOf(turn.shares, kind).toFixed(1).padStart(8)).join('')}` +
        `  ${frames.padStart(6)}  ${above}`);
    }
  }
  console.log('  each turn (all/tab/gpu/browser/other):');
  for (const turn of turns) {
    const name = turn.url ? names[servers.findIndex((each) => each.url === turn.url)] : 'blank page';
    console.log(`    ${turn.scenario.name}, ${name}: ` +
      turn.shares.map((share) => shareKinds.map((kind) => share[kind].toFixed(1)).join('/')).join(', '));
  }
} finally {
  await chromium.close();
  servers.forEach((each) => each.close());
}
