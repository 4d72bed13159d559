// The page keeps the window's clock: a keys file played in the page gives the headless game,
// the same trace tick for tick and the same last picture.
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const {test, before, after} = require('node:test');
const {root, runNative, serve, launchChromium} = require('./support.js');

const pageDir = process.env.WORMPIT_WEB_DIR || path.join(root, 'build-web');
const kSpace = 57, kEnter = 28, kUp = 72, kLeft = 75;
// Two players start, blue turns up and then left, the game runs on to the time limit.
const keys = `1000 down ${kSpace}\n1050 up ${kSpace}\n1500 down ${kEnter}\n1550 up ${kEnter}\n` +
             `2200 down e0:${kUp}\n2300 up e0:${kUp}\n2900 down e0:${kLeft}\n2950 up e0:${kLeft}\n`;
const timeLimit = 3600;

let work, server, browser;

// A page of its own around the program: the keys file goes into the program's files before
// it starts, and its trace is read back once it has ended.
function writeScriptedPage(dir) {
  for (const file of ['wormpit.js', 'wormpit.wasm', 'wormpit.data', 'wormpit-data.js']) {
    fs.copyFileSync(path.join(pageDir, file), path.join(dir, file));
  }
  fs.writeFileSync(path.join(dir, 'index.html'), `<!doctype html>
<html><head><meta charset="utf-8"><link rel="icon" href="data:,"></head>
<body><canvas id="screen" width="320" height="200"></canvas>
<script>
  var Module = {
    arguments: ['--data', '/data', '--keys', '/game.keys', '--time-limit', '${timeLimit}', '--trace', '/trace.jsonl'],
    canvas: document.getElementById('screen'),
    preRun: [function() { FS.writeFile('/game.keys', ${JSON.stringify(keys)}); }],
    printErr: function(text) { console.error(text); },
    onExit: function(status) {
      Module.wormpitTrace = FS.readFile('/trace.jsonl', {encoding: 'utf8'});
      Module.wormpitExit = status;
    },
  };
</script>
<script src="wormpit-data.js"></script>
<script src="wormpit.js"></script>
</body></html>
`);
}

before(async () => {
  work = fs.mkdtempSync(path.join(os.tmpdir(), 'wormpit-web-clock-'));
  const dir = path.join(work, 'page');
  fs.mkdirSync(dir);
  writeScriptedPage(dir);
  server = await serve(dir);
  browser = await launchChromium();
});

after(async () => {
  if (browser) await browser.close();
  if (server) await server.close();
});

test('a keys file played in the page ends on the headless picture after the same ticks', async () => {
  const native = runNative(work, 'native', {keys, timeLimit});
  const page = await browser.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(String(error)));
  await page.goto(server.url);
  await page.waitForFunction(() => Module.wormpitExit !== undefined, null, {timeout: 30000});
  assert.equal(await page.evaluate(() => Module.wormpitExit), 0);
  assert.deepEqual(errors, []);

  const trace = (await page.evaluate(() => Module.wormpitTrace)).split('\n').filter(Boolean).map((l) => JSON.parse(l));
  assert.ok(native.trace.length > 20, `the native game ran ${native.trace.length} ticks`);
  assert.equal(trace.length, native.trace.length, 'ticks in the page and headless');
  trace.forEach((tick, i) => assert.deepEqual(tick, native.trace[i], `tick ${i}`));

  const encoded = await page.evaluate(() => {
    const rgba = document.getElementById('screen').getContext('2d').getImageData(0, 0, 320, 200).data;
    let binary = '';
    for (let i = 0; i < rgba.length; i += 4) binary += String.fromCharCode(rgba[i], rgba[i + 1], rgba[i + 2]);
    return btoa(binary);
  });
  const picture = Buffer.from(encoded, 'base64');
  assert.ok(picture.equals(native.picture.rgb), 'the last picture in the page is the headless one');
  await page.close();
});
