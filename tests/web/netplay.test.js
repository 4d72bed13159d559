// A network game between a browser tab and the native program: wormpit-server on loopback
// serves the page too. A tab opens a room by the page's address and a native game joins it; a
// native game hosts, scripted, one tab joins and another watches, and all play the one game to
// the same end picture; a room that is not there ends the page with the program's words.
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const {test, before, after} = require('node:test');
const {execFileSync, spawn} = require('node:child_process');
const {root, readPng, launchChromium, canvasRgb, statusIs} = require('./support.js');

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

let work, server, httpUrl, wsUrl, browser;

before(async () => {
  for (const needed of [program, serverProgram, data, path.join(pageDir, 'wormpit.wasm')]) {
    assert.ok(fs.existsSync(needed), `${needed} is missing: build it (./scripts/build normal, ./scripts/web)`);
  }
  work = fs.mkdtempSync(path.join(os.tmpdir(), 'wormpit-netplay-'));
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
  const context = await browser.newContext({viewport: {width: 800, height: 640}, serviceWorkers: 'block',
                                            acceptDownloads: true});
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

test('a tab plays a native game through the server, another watches, and all play one game', async () => {
  // Blue (native) chooses the two-player game and starts it, turns up, then right; red (the
  // tab) turns down once it plays; the game ends at blue's time limit, the tabs at blue's last
  // horizon, a few ms later.
  const keys = path.join(work, 'blue.keys');
  fs.writeFileSync(keys, '600 down 57\n650 up 57\n900 down 28\n950 up 28\n' +
                         '1400 down e0:72\n1500 up e0:72\n2300 down e0:77\n2400 up e0:77\n');
  const blueTrace = path.join(work, 'blue.trace');
  const blue = start(program, ['--headless', '--data', data, '--host', 'WEB', '--server', wsUrl, '--keys', keys,
                               '--time-limit', '6000', '--trace', blueTrace]);
  await blue.line('waiting for red');
  const watcher = await openTab(`${httpUrl}?watch=WEB`);
  await watcher.tab.waitForFunction(() => document.getElementById('program-says').textContent.includes('watching room WEB'),
                                    null, {timeout: 15000});
  const red = await openTab(`${httpUrl}?join=WEB`);
  await statusIs(red.tab, 'playing red', 15000);
  await red.tab.waitForTimeout(2000);
  await red.tab.keyboard.down('KeyS');
  await red.tab.waitForTimeout(150);
  await red.tab.keyboard.up('KeyS');
  // Every tick's state was compared with the tab's: blue's end says nothing of being out of step.
  assert.equal(await blue.exit, 0, blue.output);
  assert.match(blue.output, /the game begins in room WEB: playing blue/);

  // Each tab's record, played headless, is blue's game to its end and the tab's last picture.
  for (const [name, end] of [['red', red], ['watcher', watcher]]) {
    await endedCover(end.tab, 20000);
    assert.equal(await end.tab.textContent('#status'), 'The game has ended: blue left.');
    const picture = await canvasRgb(end.tab);
    const [download] = await Promise.all([end.tab.waitForEvent('download'), end.tab.click('#ended-save')]);
    const record = path.join(work, `${name}.rec`);
    await download.saveAs(record);
    const shot = path.join(work, `${name}.png`);
    const trace = path.join(work, `${name}.trace`);
    execFileSync(program, ['--headless', '--data', data, '--keys', record, '--screenshot', shot, '--trace', trace]);
    fs.writeFileSync(path.join(work, `${name}.rgb`), picture);
    assert.ok(readPng(shot).rgb.equals(picture), `${name}'s record does not end on its last picture (in ${work})`);
    assert.ok(fs.readFileSync(trace, 'utf8').startsWith(fs.readFileSync(blueTrace, 'utf8')),
              `${name}'s game is not blue's (the traces are in ${work})`);
    if (name === 'red') assert.match(fs.readFileSync(record, 'utf8'), /^\d+ down 31$/m, "the record lacks red's S");
    assert.deepEqual(end.errors, []);
    await end.context.close();
  }
  fs.rmSync(work, {recursive: true, force: true});
});

test('a room that is not there ends the page with the reason', async () => {
  const {context, tab} = await openTab(`${httpUrl}?join=NOBODY`);
  await tab.waitForFunction(() => !document.getElementById('failure').hidden, null, {timeout: 15000});
  assert.match(await tab.textContent('#failure-words'), /there is no room NOBODY/);
  await context.close();
});
