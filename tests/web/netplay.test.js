// A network game between a browser tab and the native program: wormpit-server on loopback
// serves the page too; a tab opens a room by the page's address and a native game joins it,
// and a room that is not there ends the page with the program's words.
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const {test, before, after} = require('node:test');
const {spawn} = require('node:child_process');
const {root, launchChromium, statusIs} = require('./support.js');

const pageDir = process.env.WORMPIT_WEB_DIR || path.join(root, 'build-web');
const program = path.join(root, 'build', 'app', 'wormpit');
const serverProgram = path.join(root, 'build', 'app', 'wormpit-server');
const data = path.join(root, 'build', 'data');

// A program in the background, its output gathered; line(text) waits for a line holding text.
function start(file, args) {
  const child = spawn(file, args, {stdio: ['ignore', 'pipe', 'pipe']});
  const run = {output: '', exited: null, child};
  const gather = (chunk) => { run.output += chunk; };
  child.stdout.on('data', gather);
  child.stderr.on('data', gather);
  run.exit = new Promise((resolve) => child.on('exit', (code) => {
    run.exited = code;
    resolve(code);
  }));
  run.line = (text, timeoutMs = 15000) => new Promise((resolve, reject) => {
    const end = Date.now() + timeoutMs;
    const look = () => {
      const found = run.output.split('\n').find((l) => l.includes(text));
      if (found !== undefined) return resolve(found);
      if (run.exited !== null || Date.now() > end) {
        return reject(new Error(`no line with '${text}' from ${path.basename(file)}:\n${run.output}`));
      }
      setTimeout(look, 50);
    };
    look();
  });
  return run;
}

let server, httpUrl, wsUrl, browser;

before(async () => {
  for (const needed of [program, serverProgram, data, path.join(pageDir, 'wormpit.wasm')]) {
    assert.ok(fs.existsSync(needed), `${needed} is missing: build it (./scripts/build normal, ./scripts/web)`);
  }
  server = start(serverProgram, ['--port', '0', '--web', pageDir]);
  wsUrl = /listening on (ws:\/\/\S+)/.exec(await server.line('listening on'))[1];
  httpUrl = wsUrl.replace(/^ws:/, 'http:') + '/';
  browser = await launchChromium();
});

after(async () => {
  if (browser) await browser.close();
  if (server && server.exited === null) server.child.kill();
});

// A tab at `address` (a network game begins without a start gesture); `errors` gathers its
// uncaught errors.
async function openTab(address) {
  const context = await browser.newContext({viewport: {width: 800, height: 640}, serviceWorkers: 'block'});
  const tab = await context.newPage();
  const errors = [];
  tab.on('pageerror', (error) => errors.push(String(error)));
  await tab.goto(address);
  return {context, tab, errors};
}

const endedCover = (tab, timeout) =>
  tab.waitForFunction(() => !document.getElementById('ended').hidden, null, {timeout});

test('a tab hosts a room, a native game joins, and the tab shows the waits and the end', async () => {
  const blue = await openTab(`${httpUrl}?host=WEB`);
  await statusIs(blue.tab, 'waiting for red...', 15000);
  const red = start(program, ['--headless', '--data', data, '--join', 'WEB', '--server', wsUrl, '--time-limit', '3000']);
  await statusIs(blue.tab, 'playing blue', 15000);
  assert.equal(await red.exit, 0, red.output);
  assert.match(red.output, /the game begins in room WEB: playing red/);
  await endedCover(blue.tab, 20000);
  assert.equal(await blue.tab.textContent('#status'), 'The game has ended: red left.');
  assert.deepEqual(blue.errors, []);
  await blue.context.close();
});

test('a room that is not there ends the page with the reason', async () => {
  const {context, tab} = await openTab(`${httpUrl}?join=NOBODY`);
  await tab.waitForFunction(() => !document.getElementById('failure').hidden, null, {timeout: 15000});
  assert.match(await tab.textContent('#failure-words'), /there is no room NOBODY/);
  await context.close();
});
