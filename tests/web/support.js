// What the browser test needs around the page: the native program's pictures, a static server
// on loopback, the system's Chromium.
'use strict';

const fs = require('node:fs');
const path = require('node:path');
const zlib = require('node:zlib');
const {execFileSync, spawn} = require('node:child_process');
const {watchWaits} = require('./wait_stacks.js');

const root = path.resolve(__dirname, '..', '..');

// An 8-bit RGB or RGBA PNG without interlacing (what the program writes) as RGB rows.
function readPng(file) {
  const bytes = fs.readFileSync(file);
  if (bytes.toString('latin1', 1, 4) !== 'PNG') throw new Error(`${file}: not a PNG file`);
  let width = 0, height = 0, channels = 0;
  const data = [];
  for (let at = 8; at < bytes.length;) {
    const length = bytes.readUInt32BE(at);
    const type = bytes.toString('latin1', at + 4, at + 8);
    const body = bytes.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      const depth = body[8], colour = body[9], interlace = body[12];
      if (depth !== 8 || (colour !== 2 && colour !== 6) || interlace !== 0) {
        throw new Error(`${file}: only 8-bit RGB or RGBA without interlacing is read here`);
      }
      channels = colour === 2 ? 3 : 4;
    } else if (type === 'IDAT') {
      data.push(body);
    }
    at += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(data));
  const stride = width * channels;
  const pixels = Buffer.alloc(stride * height);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; ++x) {
      const a = x >= channels ? pixels[y * stride + x - channels] : 0;
      const b = y > 0 ? pixels[(y - 1) * stride + x] : 0;
      const c = x >= channels && y > 0 ? pixels[(y - 1) * stride + x - channels] : 0;
      let predictor = 0;
      if (filter === 1) predictor = a;
      else if (filter === 2) predictor = b;
      else if (filter === 3) predictor = (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        predictor = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      } else if (filter !== 0) throw new Error(`${file}: unknown row filter ${filter}`);
      pixels[y * stride + x] = (line[x] + predictor) & 0xFF;
    }
  }
  const rgb = Buffer.alloc(width * height * 3);
  for (let i = 0; i < width * height; ++i) pixels.copy(rgb, i * 3, i * channels, i * channels + 3);
  return {width, height, rgb};
}

// Runs the native game headless; returns the picture and the trace lines.
function runNative(work, name, {keys = '', timeLimit}) {
  const program = path.join(root, 'build', 'app', 'wormpit');
  const data = path.join(root, 'build', 'data');
  for (const needed of [program, data]) {
    if (!fs.existsSync(needed)) throw new Error(`${needed} is missing: build it with ./scripts/build play`);
  }
  const keysFile = path.join(work, `${name}.keys`);
  const shot = path.join(work, `${name}.png`);
  const trace = path.join(work, `${name}.jsonl`);
  fs.writeFileSync(keysFile, keys);
  execFileSync(program, ['--headless', '--data', data, '--keys', keysFile, '--time-limit', String(timeLimit),
                         '--screenshot', shot, '--trace', trace]);
  const lines = fs.readFileSync(trace, 'utf8').split('\n').filter(Boolean).map((l) => JSON.parse(l));
  return {picture: readPng(shot), trace: lines};
}

// Serves one folder on loopback with Python's own static server, as the README has visitors do,
// and remembers every request it answered (path and status, from its log).
function serve(folder) {
  const server = spawn('python3', ['-u', '-m', 'http.server', '0', '--bind', '127.0.0.1', '--directory', folder],
                       {stdio: ['ignore', 'pipe', 'pipe']});
  const requests = [];
  let log = '';
  server.stderr.on('data', (chunk) => {
    log += chunk;
    const lines = log.split('\n');
    log = lines.pop();
    for (const line of lines) {
      const request = /"[A-Z]+ (\S+) HTTP\/[\d.]+" (\d+)/.exec(line);
      if (request) requests.push({path: request[1], status: Number(request[2])});
    }
  });
  return new Promise((resolve, reject) => {
    let out = '';
    server.on('error', reject);
    server.on('exit', (code) => reject(new Error(`python3 -m http.server ended (status ${code})`)));
    server.stdout.on('data', (chunk) => {
      out += chunk;
      const port = /port (\d+)/.exec(out);
      if (!port) return;
      server.removeAllListeners('exit');
      resolve({url: `http://127.0.0.1:${port[1]}/`, requests,
               close: () => new Promise((done) => {
                 server.once('exit', () => done());
                 server.kill();
               })});
    });
  });
}

// The browser: WORMPIT_CHROMIUM, or chromium on PATH.
function chromiumPath() {
  if (process.env.WORMPIT_CHROMIUM) return process.env.WORMPIT_CHROMIUM;
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      const candidate = path.join(dir, name);
      if (fs.existsSync(candidate)) return candidate;
    }
  }
  throw new Error('no chromium on PATH: install it (./scripts/setup --test) or set WORMPIT_CHROMIUM');
}

// Headless Chromium as every test here starts it: no GPU, nothing asked of the network but
// the page's own server. Under test its pages' waits are watched (wait_stacks.js); a
// measurement runs the page as a visitor's browser does.
async function launchChromium(extraArgs = []) {
  const {chromium} = require('playwright-core');
  const browser = await chromium.launch({
    executablePath: chromiumPath(),
    headless: true,
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
           '--disable-component-update', '--disable-sync', ...extraArgs],
  });
  const underTest = process.env.NODE_TEST_CONTEXT !== undefined || /\.test\.js$/.test(require.main?.filename || '');
  if (underTest && !watchWaits(browser)) {
    await browser.close();
    throw new Error('build-emscripten/page/ has no program and symbol map to watch the waits by: make them with ./scripts/web');
  }
  return browser;
}

// The page's picture as RGB.
async function canvasRgb(page) {
  const encoded = await page.evaluate(() => {
    const rgba = document.getElementById('screen').getContext('2d').getImageData(0, 0, 320, 200).data;
    let binary = '';
    for (let i = 0; i < rgba.length; i += 4) binary += String.fromCharCode(rgba[i], rgba[i + 1], rgba[i + 2]);
    return btoa(binary);
  });
  return Buffer.from(encoded, 'base64');
}

// Until the page's status line says `words` (the start screen says 'Ready').
const statusIs = (page, words = 'Ready', timeout = 15000) =>
  page.waitForFunction((w) => document.getElementById('status').textContent === w, words, {timeout});

// A fresh browser context on the page, at its start screen; `errors` gathers the page's
// uncaught errors.
async function openReadyPage(browser, url, contextOptions = {}) {
  const context = await browser.newContext({viewport: {width: 800, height: 640}, ...contextOptions});
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(String(error)));
  await page.goto(url);
  await statusIs(page);
  return {context, page, errors};
}

module.exports = {root, readPng, runNative, serve, chromiumPath, launchChromium, canvasRgb, statusIs, openReadyPage};
