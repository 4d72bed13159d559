// One's own data files dropped on the page: all eleven play, as the native program plays the
// same folder; a missing one is named and nothing is kept; a bad one is told as the program
// tells it; "Default data" goes back to the page's own.
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const {execFileSync} = require('node:child_process');
const {test, before, after} = require('node:test');
const {root, readPng, serve, launchChromium, canvasRgb, statusIs, openReadyPage} = require('./support.js');

const pageDir = process.env.WORMPIT_WEB_DIR || path.join(root, 'build-web');
const dataDir = path.join(root, 'build', 'data');

let work, server, browser;

before(async () => {
  work = fs.mkdtempSync(path.join(os.tmpdir(), 'wormpit-own-data-'));
  server = await serve(pageDir);
  browser = await launchChromium();
});

after(async () => {
  if (browser) await browser.close();
  if (server) await server.close();
  fs.rmSync(work, {recursive: true, force: true});
});

// The data files with some of them changed: {name: bytes or null for left out}.
function dataFiles(changes = {}) {
  const files = {};
  for (const name of fs.readdirSync(dataDir)) files[name] = fs.readFileSync(path.join(dataDir, name));
  for (const [name, bytes] of Object.entries(changes)) {
    if (bytes === null) delete files[name];
    else files[name] = bytes;
  }
  return files;
}

// Drops the files on the page, as a visitor drags them from a file manager.
function drop(page, files) {
  const encoded = Object.entries(files).map(([name, bytes]) => [name.toUpperCase(), bytes.toString('base64')]);
  return page.evaluate((list) => {
    const transfer = new DataTransfer();
    for (const [name, base64] of list) {
      transfer.items.add(new File([Uint8Array.from(atob(base64), (c) => c.charCodeAt(0))], name));
    }
    document.dispatchEvent(new DragEvent('drop', {dataTransfer: transfer, bubbles: true, cancelable: true}));
  }, encoded);
}

// The native program's title picture with the data files in `folder`.
function nativeTitle(files) {
  const folder = fs.mkdtempSync(path.join(work, 'data-'));
  for (const [name, bytes] of Object.entries(files)) fs.writeFileSync(path.join(folder, name), bytes);
  const shot = path.join(folder, 'title.png');
  execFileSync(path.join(root, 'build', 'app', 'wormpit'),
               ['--headless', '--data', folder, '--time-limit', '1000', '--screenshot', shot]);
  return readPng(shot).rgb;
}

async function waitForPicture(page, wanted, what) {
  for (const end = Date.now() + 15000; !(await canvasRgb(page)).equals(wanted);) {
    assert.ok(Date.now() < end, `${what}: the page's picture is not the native one`);
    await page.waitForTimeout(100);
  }
}

const kept = (page) => page.evaluate(() => localStorage.getItem('wormpit.data'));

test('the page plays with the data files dropped on it', async () => {
  const {context, page, errors} = await openReadyPage(browser, server.url, {serviceWorkers: 'block'});
  assert.equal(await page.isHidden('#default-data'), true);

  await drop(page, dataFiles({'ru.map': null}));
  await page.waitForFunction(() => !document.getElementById('program-says').hidden);
  assert.equal(await page.textContent('#program-says'),
               'Not played: ru.map is missing from the data files dropped (all eleven are needed).');
  assert.equal(await kept(page), null);

  // A palette of its own (every level turned round) shows in the title, as natively.
  const palette = Buffer.from(fs.readFileSync(path.join(dataDir, 'ru.pal')).map((v) => 63 - v));
  const own = dataFiles({'ru.pal': palette});
  await Promise.all([page.waitForEvent('load'), drop(page, own)]);
  await statusIs(page);
  assert.equal(await page.isVisible('#default-data'), true);
  await waitForPicture(page, nativeTitle(own), 'own palette');

  // A score shorter than its header: the program says so, and plays on without music.
  const score = fs.readFileSync(path.join(dataDir, 'gunis.ims')).subarray(0, 10);
  await Promise.all([page.waitForEvent('load'), drop(page, dataFiles({'gunis.ims': score}))]);
  await statusIs(page);
  await page.click('#start');
  await page.waitForFunction(() => !document.getElementById('program-says').hidden, null, {timeout: 10000});
  assert.match(await page.textContent('#program-says'), /^gunis\.ims: bad IMS score: /);

  await Promise.all([page.waitForEvent('load'), page.click('#default-data')]);
  await statusIs(page);
  assert.equal(await kept(page), null);
  assert.equal(await page.isHidden('#default-data'), true);
  await waitForPicture(page, nativeTitle(dataFiles()), 'default data');
  assert.deepEqual(errors, []);
  await context.close();
});
