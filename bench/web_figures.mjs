// Figures of the browser build, for the closing note (not a test: nothing
// here fails on a number):
//   - the page and its WebAssembly as a server would send them compressed
//     (gzip -9 of every file the page loads);
//   - load to the main menu: from the start of the navigation to the frame
//     that first shows the main menu (the page's performance clock), median
//     of several fresh loads;
//   - idle CPU: the CPU time of chromium's processes over wall time, while
//     the program waits for a key, beside the same browser showing a blank
//     page, in turns over a few rounds (the median of each): all of them,
//     the tab (the page's renderer process, the program's worker included,
//     as Chrome's task manager counts it), the GPU process (the compositor),
//     the browser process and the rest, with the frames the page drew a
//     second; other builds named after the seconds (another checkout's
//     build/normal/web, say) take their turns in the same rounds (each
//     round in another order), for a before and after from one run on the
//     same load;
//   - key to frame: from the keydown handler to the drawing of the frame that
//     answers the key, for a digit and Backspace typed in turn into a field.
//
//   node bench/web_figures.mjs [--gpu] [build/normal/web] [idle seconds] [other builds...]
//
// The browser starts as the tests start it (--disable-gpu), or with --gpu
// without that flag, choosing its compositing itself; the first line says
// which compositing it uses.
//
// Needs tests/web's npm packages (scripts/setup) and a built page.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';

import { launch, open, report, serve } from '../tests/web/support.mjs';

const options = process.argv.slice(2).filter((arg) => arg.startsWith('--'));
const positional = process.argv.slice(2).filter((arg) => !arg.startsWith('--'));
const chromiumChooses = options.includes('--gpu');
const build = path.resolve(positional[0] ?? 'build/normal/web');
const idleSeconds = Number(positional[1] ?? 10);
const others = positional.slice(2).map((dir) => path.resolve(dir));
const pageDir = path.join(build, 'page');
const idleRounds = 3;

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
};

function compressedSizes() {
  let raw = 0;
  let packed = 0;
  const lines = [];
  for (const file of fs.readdirSync(pageDir).sort()) {
    const bytes = fs.readFileSync(path.join(pageDir, file));
    const gzip = zlib.gzipSync(bytes, { level: 9 }).length;
    raw += bytes.length;
    packed += gzip;
    lines.push(`  ${file.padEnd(20)} ${String(bytes.length).padStart(8)} B, gzip -9 ${gzip} B`);
  }
  return { raw, packed, lines };
}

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
// them, the page's renderer process (`tab`), the GPU process, the browser
// process, and the rest (other renderers, utilities, zygotes); with the
// frames the program's page drew a second (null for another page). Closes
// the page.
async function idleShare(browserProcess, page) {
  const tab = await tabProcess(page);
  const presents = () => page.evaluate(() => window.quorvexTest?.state.presents ?? null);
  await new Promise((resolve) => setTimeout(resolve, 1000));
  const presentsBefore = await presents();
  const before = cpuOfTree(browserProcess.pid);
  const start = Date.now();
  await new Promise((resolve) => setTimeout(resolve, idleSeconds * 1000));
  const after = cpuOfTree(browserProcess.pid);
  const seconds = (Date.now() - start) / 1000;
  const presentsAfter = await presents();
  const used = Object.fromEntries(shareKinds.map((kind) => [kind, 0]));
  for (const [pid, { seconds: cpu, kind }] of after) {
    const spent = cpu - (before.get(pid)?.seconds ?? 0);
    used.all += spent;
    if (pid === tab) {
      used.tab += spent;
    } else if (kind === 'gpu' || kind === 'browser') {
      used[kind] += spent;
    } else {
      used.other += spent;
    }
  }
  const shares = Object.fromEntries(shareKinds.map((kind) => [kind, (100 * used[kind]) / seconds]));
  shares.frames = presentsBefore === null ? null : (presentsAfter - presentsBefore) / seconds;
  await page.close();
  // The next turn starts once this page's renderer has ended (if chromium
  // ends it: it may keep it for the next page), so that its ending does not
  // count against that turn.
  for (let waited = 0; waited < 5000 && fs.existsSync(`/proc/${tab}`); waited += 100) {
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  return shares;
}

// How chromium composites and draws canvases here (software without a GPU).
async function compositing(browser) {
  const session = await browser.target().createCDPSession();
  const { gpu } = await session.send('SystemInfo.getInfo');
  await session.detach();
  const status = gpu.featureStatus ?? {};
  return `compositing ${status.gpu_compositing ?? '?'}, 2D canvas ${status['2d_canvas'] ?? '?'}`;
}

const sizes = compressedSizes();
console.log(`page and WebAssembly: ${sizes.raw} B, compressed (gzip -9) ${sizes.packed} B`);
sizes.lines.forEach((line) => console.log(line));

const server = await serve(pageDir);
const chromium = await launch([], { disableGpu: !chromiumChooses });
console.log(`chromium ${chromiumChooses ? 'without' : 'with'} --disable-gpu: ` +
  `${await compositing(chromium.browser)}`);
try {
  const loads = [];
  for (let i = 0; i < 5; i += 1) {
    const context = await chromium.browser.createBrowserContext();
    const page = await context.newPage();
    await page.setViewport({ width: 1300, height: 1000 });
    const started = Date.now();
    await page.goto(server.url);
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
    if (Date.now() - started > 20000) {
      break;
    }
  }
  console.log(`load to main menu: median ${median(loads).toFixed(0)} ms of ${loads.length} ` +
    `(${loads.map((ms) => ms.toFixed(0)).join(', ')})`);

  // Each in turn alone in the browser: the blank page, this build, the others.
  const servers = [server, ...await Promise.all(others.map((dir) => serve(path.join(dir, 'page'))))];
  const turns = [[], ...servers.map(() => [])];
  // A first visit of each page alone: the browser sets up each origin's
  // storage then, which would count against its first turn.
  for (const { url } of servers) {
    const shown = await open(chromium.browser, url);
    await report(shown);
    await shown.close();
  }
  // Each round in another order, so that no build always follows the same one.
  for (let round = 0; round < idleRounds; round += 1) {
    const order = [...turns.keys()];
    for (let shift = 0; shift < round; shift += 1) {
      order.push(order.shift());
    }
    for (const turn of order) {
      const shown = turn === 0 ? await chromium.browser.newPage()
        : await open(chromium.browser, servers[turn - 1].url);
      if (turn === 0) {
        await shown.goto('about:blank');
      } else {
        await report(shown);
      }
      turns[turn].push(await idleShare(chromium.browser.process(), shown));
    }
  }
  servers.slice(1).forEach((other) => other.close());
  const medianOf = (shares, kind) => median(shares.map((share) => share[kind]));
  const names = ['blank page', ...[build, ...others].map((dir) =>
    path.relative(process.cwd(), dir) || '.')];
  const width = Math.max(...names.map((name) => name.length));
  console.log(`idle CPU while the main menu waits for a key, in % of a core, median of ` +
    `${idleRounds} turns of ${idleSeconds} s; all: every process of chromium; tab: the page's ` +
    `renderer process, the program's worker included; gpu: the GPU process (the compositor); ` +
    `browser: the browser process; other: the other renderers, utilities and zygotes; ` +
    `frames: what the page drew a second:`);
  console.log(`  ${''.padEnd(width)}  ${shareKinds.map((kind) => kind.padStart(8)).join('')}` +
    `  frames  above the blank page`);
  for (const [i, shares] of turns.entries()) {
    const frames = i === 0 ? '' : medianOf(shares, 'frames').toFixed(1).padStart(6);
    const above = i === 0 ? '' : `  ${(medianOf(shares, 'all') - medianOf(turns[0], 'all')).toFixed(1)}`;
    console.log(`  ${names[i].padEnd(width)}  ` +
      `${shareKinds.map((kind) => medianOf(shares, kind).toFixed(1).padStart(8)).join('')}` +
      `  ${frames.padStart(6)}${above}`);
  }
  for (const [i, shares] of turns.entries()) {
    console.log(`  ${names[i].padEnd(width)}  turns: ` +
      shares.map((share) => shareKinds.map((kind) => share[kind].toFixed(1)).join('/')).join(', '));
  }

  const page = await open(chromium.browser, server.url);
  await report(page);
  const before = await page.evaluate(() => window.quorvexTest.state.keyToFrameMs.length);
  // A digit and Backspace in turn: the field never fills (a full field
  // would beep, and a beep holds the program for 100 ms).
  for (let i = 0; i < 40; i += 1) {
    await page.keyboard.press(i % 2 === 0 ? 'Digit7' : 'Backspace');
    await new Promise((resolve) => setTimeout(resolve, 60));
  }
  await report(page);
  const latencies = (await page.evaluate(() => window.quorvexTest.state.keyToFrameMs))
    .slice(before);
  const sorted = [...latencies].sort((a, b) => a - b);
  console.log(`key to frame: median ${median(latencies).toFixed(2)} ms, ` +
    `90th percentile ${sorted[Math.floor(sorted.length * 0.9)].toFixed(2)} ms, ` +
    `of ${latencies.length} keys`);
} finally {
  await chromium.close();
  server.close();
}
