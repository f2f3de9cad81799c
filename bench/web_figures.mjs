// Figures of the browser build, for the closing note (not a test: nothing
// here fails on a number):
//   - the page and its WebAssembly as a server would send them compressed
//     (gzip -9 of every file the page loads);
//   - load to the main menu: from the start of the navigation to the frame
//     that first shows the main menu (the page's performance clock), median
//     of several fresh loads;
//   - idle CPU: the CPU time of all of chromium's processes (the program's
//     worker included) over wall time, while the program waits for a key,
//     beside the same browser showing a blank page, in turns over a few
//     rounds (the median of each); other builds named after the seconds
//     (another checkout's build/normal/web, say) take their turns in the same
//     rounds, for a before and after from one run on the same load;
//   - key to frame: from the keydown handler to the drawing of the frame that
//     answers the key, for a digit and Backspace typed in turn into a field.
//
//   node bench/web_figures.mjs [build/normal/web] [idle seconds] [other builds...]
//
// Needs tests/web's npm packages (scripts/setup) and a built page.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';

import { launch, open, report, serve } from '../tests/web/support.mjs';

const build = path.resolve(process.argv[2] ?? 'build/normal/web');
const idleSeconds = Number(process.argv[3] ?? 10);
const others = process.argv.slice(4).map((dir) => path.resolve(dir));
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

// utime + stime of every process below `root`, in seconds, by process.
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
  const seconds = new Map();
  const visit = (pid) => {
    const process = children.get(pid);
    if (process) {
      seconds.set(pid, process.cpu / ticks);
    }
    for (const [child, info] of children) {
      if (info.parent === pid) {
        visit(child);
      }
    }
  };
  visit(root);
  return seconds;
}

// CPU over wall time, in % of one core, of the processes that live through
// the whole window (one that ends within it would count against it).
async function idleShare(browserProcess, seconds) {
  await new Promise((resolve) => setTimeout(resolve, 1000));
  const before = cpuOfTree(browserProcess.pid);
  const start = Date.now();
  await new Promise((resolve) => setTimeout(resolve, seconds * 1000));
  const after = cpuOfTree(browserProcess.pid);
  let used = 0;
  for (const [pid, cpu] of after) {
    used += cpu - (before.get(pid) ?? 0);
  }
  return (100 * used) / ((Date.now() - start) / 1000);
}

const sizes = compressedSizes();
console.log(`page and WebAssembly: ${sizes.raw} B, compressed (gzip -9) ${sizes.packed} B`);
sizes.lines.forEach((line) => console.log(line));

const server = await serve(pageDir);
const chromium = await launch();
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
  const shares = [[], ...servers.map(() => [])];
  for (let round = 0; round < idleRounds; round += 1) {
    const blank = await chromium.browser.newPage();
    await blank.goto('about:blank');
    shares[0].push(await idleShare(chromium.browser.process(), idleSeconds));
    await blank.close();
    for (const [i, { url }] of servers.entries()) {
      const shown = await open(chromium.browser, url);
      await report(shown);
      shares[i + 1].push(await idleShare(chromium.browser.process(), idleSeconds));
      await shown.close();
    }
  }
  servers.slice(1).forEach((other) => other.close());
  const figures = (values) => `${median(values).toFixed(1)} % ` +
    `(${values.map((value) => value.toFixed(1)).join(', ')})`;
  const baseline = median(shares[0]);
  console.log(`idle CPU while the main menu waits for a key, in % of a core, median of ` +
    `${idleRounds} turns of ${idleSeconds} s:`);
  console.log(`  blank page      ${figures(shares[0])}`);
  for (const [i, dir] of [build, ...others].entries()) {
    console.log(`  ${path.relative(process.cwd(), dir) || '.'}  ${figures(shares[i + 1])}, ` +
      `${(median(shares[i + 1]) - baseline).toFixed(1)} % above the blank page`);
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
