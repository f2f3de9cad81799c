// scripts/web's answers (headers, compression, the hosts it answers for,
// what it refuses and how it says so), the page under its
// Content-Security-Policy, and the page served without the two headers that
// give it shared memory.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { after, before, test } from 'node:test';
import zlib from 'node:zlib';

import { launch, open, pageDir, report, scratchDir, serve, sourceRoot } from './support.mjs';

let server;
let served;
let chromium;

before(async () => {
  // The page with a subfolder beside it, which is never listed.
  served = scratchDir('served');
  fs.cpSync(pageDir, served, { recursive: true, preserveTimestamps: true });
  fs.mkdirSync(path.join(served, 'sub'));
  fs.writeFileSync(path.join(served, 'sub', 'inside.txt'), 'inside\n');
  server = await serve(served);
  chromium = await launch();
});

after(async () => {
  await chromium?.close();
  server?.close();
  fs.rmSync(served, { recursive: true, force: true });
});

// One request with these headers, the path sent as it is.
function get(url, { path: rawPath = '/', headers = {}, method = 'GET' } = {}) {
  const { hostname, port } = new URL(url);
  return new Promise((resolve, reject) => {
    const request = http.request({ hostname, port, path: rawPath, method, headers }, (response) => {
      const chunks = [];
      response.on('data', (chunk) => chunks.push(chunk));
      response.on('end', () => resolve({
        status: response.statusCode, headers: response.headers, body: Buffer.concat(chunks),
      }));
    });
    request.on('error', reject);
    request.end();
  });
}

const port = () => new URL(server.url).port;

test('every answer carries the isolation headers, the policy and nosniff', async () => {
  for (const rawPath of ['/', '/quorvex.js', '/no-such-file']) {
    const { headers } = await get(server.url, { path: rawPath });
    assert.equal(headers['cross-origin-opener-policy'], 'same-origin', rawPath);
    assert.equal(headers['cross-origin-embedder-policy'], 'require-corp', rawPath);
    assert.match(headers['content-security-policy'], /^default-src 'none'; script-src 'self' 'wasm-unsafe-eval';/, rawPath);
    assert.equal(headers['x-content-type-options'], 'nosniff', rawPath);
  }
  const page = await get(server.url);
  assert.equal(page.status, 200);
  assert.equal(page.headers['content-type'], 'text/html; charset=utf-8');
  assert.ok(page.body.equals(fs.readFileSync(path.join(served, 'index.html'))));
});

test('files go compressed to a browser that takes gzip, as they are to one that does not, and not again when unchanged',
  async () => {
    const wasm = fs.readFileSync(path.join(served, 'quorvex.wasm'));
    const packed = await get(server.url,
      { path: '/quorvex.wasm', headers: { 'Accept-Encoding': 'gzip, deflate, br' } });
    assert.equal(packed.headers['content-encoding'], 'gzip');
    assert.equal(packed.headers['content-type'], 'application/wasm');
    assert.equal(packed.headers.vary, 'Accept-Encoding');
    assert.ok(zlib.gunzipSync(packed.body).equals(wasm));
    assert.ok(packed.body.length < wasm.length / 2, `${packed.body.length} bytes of ${wasm.length}`);
    // Asked again with its tag, an unchanged file comes without its bytes.
    const again = await get(server.url, { path: '/quorvex.wasm',
      headers: { 'Accept-Encoding': 'gzip', 'If-None-Match': packed.headers.etag } });
    assert.equal(again.status, 304);
    assert.equal(again.body.length, 0);
    const plainTag = (await get(server.url, { path: '/quorvex.wasm' })).headers.etag;
    assert.notEqual(plainTag, packed.headers.etag);
    for (const encoding of [undefined, 'identity', 'gzip;q=0']) {
      const plain = await get(server.url,
        { path: '/quorvex.wasm', headers: encoding ? { 'Accept-Encoding': encoding } : {} });
      assert.equal(plain.headers['content-encoding'], undefined, `${encoding}`);
      assert.ok(plain.body.equals(wasm), `${encoding}`);
    }
  });

test('only 127.0.0.1 and localhost at its port are answered', async () => {
  for (const host of [`127.0.0.1:${port()}`, `localhost:${port()}`, `LOCALHOST:${port()}`]) {
    assert.equal((await get(server.url, { headers: { Host: host } })).status, 200, host);
  }
  for (const host of [`attacker.example:${port()}`, '127.0.0.1', `localhost:${Number(port()) + 1}`]) {
    const refused = await get(server.url, { headers: { Host: host } });
    assert.equal(refused.status, 421, host);
    assert.match(refused.body.toString(), /^This server answers only for 127\.0\.0\.1 and localhost at its port; .+ is not it\.\n$/, host);
  }
});

test('what is no file of the page is refused in a sentence', async () => {
  const cases = [
    ['/%00', 400, 'The address asked for holds a character no file name has.'],
    ['/index.html%00.png', 400, 'The address asked for holds a character no file name has.'],
    ['/%FF', 400, 'The address asked for is not UTF-8.'],
    ['/sub/', 404, 'This server lists no folders.'],
    ['/sub', 404, 'This server lists no folders.'],
    ['/../../../etc/passwd', 404, 'There is no such file here.'],
    ['/%2e%2e/%2e%2e/etc/passwd', 404, 'There is no such file here.'],
    ['/missing.js', 404, 'There is no such file here.'],
  ];
  for (const [rawPath, status, sentence] of cases) {
    const answer = await get(server.url, { path: rawPath });
    assert.equal(answer.status, status, rawPath);
    assert.equal(answer.body.toString(), `${sentence}\n`, rawPath);
  }
  // Files in a subfolder are served by name (the page has none), never listed.
  assert.equal((await get(server.url, { path: '/sub/inside.txt' })).status, 200);
  const posted = await get(server.url, { method: 'POST' });
  assert.equal(posted.status, 501);
  assert.equal(posted.body.toString(), 'This server only sends files (GET and HEAD), not POST.\n');
});

// The server's own output until it ends or `untilMatch` shows.
function runServer(args, untilMatch) {
  const child = spawn('/usr/bin/python3', [path.join(sourceRoot, 'scripts', 'web'), ...args],
    { stdio: ['ignore', 'pipe', 'pipe'] });
  let out = '';
  let err = '';
  child.stdout.on('data', (data) => { out += data; });
  child.stderr.on('data', (data) => { err += data; });
  return new Promise((resolve) => {
    const check = () => {
      if (untilMatch && untilMatch.test(out)) {
        child.kill();
      }
    };
    child.stdout.on('data', check);
    child.on('exit', (code) => resolve({ code, out, err }));
  });
}

test('a port in use and a bad port are said in a sentence, and port 0 warns of a new folder',
  async () => {
    const inUse = await runServer(['--no-build', '--dir', served, '--port', port()]);
    assert.equal(inUse.code, 1);
    assert.equal(inUse.err, `web: port ${port()} is in use; stop what uses it or give another with --port N\n`);
    const bad = await runServer(['--no-build', '--dir', served, '--port', '70000']);
    assert.equal(bad.code, 1);
    assert.match(bad.err, /^web: 70000 is no port; give one from 1 to 65535 \(0: any free one\)\n$/);
    const free = await runServer(['--no-build', '--dir', served, '--port', '0'], /keeps one\)\n/);
    assert.match(free.out, /^Quorvex is at http:\/\/127\.0\.0\.1:\d+\/\nweb: port 0 took a free port; the page's folder belongs to its address, so each start on another port has a new, empty folder \(the default, 8080, keeps one\)\n$/);
    assert.doesNotMatch(inUse.err + bad.err + free.err, /Traceback/);
  });

test('the page runs under its policy: nothing it does is refused', async () => {
  const page = await open(chromium.browser, 'about:blank', undefined, { waitFor: () => true });
  await page.evaluateOnNewDocument(() => {
    window.violations = [];
    document.addEventListener('securitypolicyviolation',
      (event) => window.violations.push(`${event.violatedDirective} ${event.blockedURI}`));
  });
  await page.goto(server.url);
  await page.waitForFunction(() => window.quorvexTest?.state.presents > 0);
  await report(page);
  await page.keyboard.press('F10');
  await page.click('#png');
  await report(page);
  await page.evaluate(() => navigator.serviceWorker.ready);
  assert.deepEqual(await page.evaluate(() => window.violations), []);
  assert.deepEqual(page.consoleLines.filter((line) => /Content.Security|Refused/.test(line)), []);
  await page.close();
});

test('served without the two headers, the page says what the server must send', async () => {
  // A plain server of the same files, without the headers.
  const plain = http.createServer((request, response) => {
    const name = request.url === '/' ? 'index.html' : path.basename(request.url);
    const file = path.join(served, name);
    if (!fs.existsSync(file)) {
      response.writeHead(404).end();
      return;
    }
    const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css',
      '.wasm': 'application/wasm', '.svg': 'image/svg+xml', '.png': 'image/png',
      '.webmanifest': 'application/manifest+json' };
    response.writeHead(200, { 'Content-Type': types[path.extname(file)] ?? 'application/octet-stream' });
    response.end(fs.readFileSync(file));
  });
  await new Promise((resolve) => plain.listen(0, '127.0.0.1', resolve));
  try {
    const page = await open(chromium.browser, `http://127.0.0.1:${plain.address().port}/`, undefined,
      { waitFor: () => window.quorvexTest?.needsHeaders });
    const needs = await page.$eval('#needs', (element) => ({ hidden: element.hidden, text: element.textContent }));
    assert.equal(needs.hidden, false);
    assert.match(needs.text, /Cross-Origin-Opener-Policy: same-origin/);
    assert.match(needs.text, /Cross-Origin-Embedder-Policy: require-corp/);
    assert.equal(await page.$$eval('#bar button, #bar select',
      (controls) => controls.every((control) => control.disabled)), true);
    assert.deepEqual(page.consoleLines.filter((line) => /SharedArrayBuffer|error/i.test(line)), []);
    await page.close();
  } finally {
    plain.close();
  }
});
