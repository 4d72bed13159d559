// The page kept for offline play: after one visit a reload without a network plays, and a new
// build's files replace the old ones in the browser's cache.
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const {test, before, after} = require('node:test');
const {root, serve, launchChromium, statusIs, openReadyPage} = require('./support.js');

const pageDir = process.env.WORMPIT_WEB_DIR || path.join(root, 'build-web');

let work, server, browser;

before(async () => {
  // A copy of the build, so a test can make a new build of it.
  work = fs.mkdtempSync(path.join(os.tmpdir(), 'wormpit-offline-'));
  fs.cpSync(pageDir, work, {recursive: true});
  server = await serve(work);
  browser = await launchChromium();
});

after(async () => {
  if (browser) await browser.close();
  if (server) await server.close();
  fs.rmSync(work, {recursive: true, force: true});
});

// Waits until `check` (run in the page, it may return a promise) is true.
async function until(page, what, check, timeoutMs = 15000) {
  for (const end = Date.now() + timeoutMs; !(await page.evaluate(check));) {
    assert.ok(Date.now() < end, `${what}: not within ${timeoutMs} ms`);
    await page.waitForTimeout(200);
  }
}
// Once the worker keeps the files and answers for the page.
const kept = (page) => until(page, 'the files kept', async () => {
  if (!navigator.serviceWorker.controller) return false;
  const names = await caches.keys();
  return names.length === 1 && (await (await caches.open(names[0])).keys()).length === 10;
});
const cacheNames = (page) => page.evaluate(() => caches.keys());

test('after one visit the page plays offline, and a new build replaces the kept files', async () => {
  const {context, page, errors} = await openReadyPage(browser, server.url);
  await kept(page);
  const [first] = await cacheNames(page);
  assert.match(first, /^wormpit-[0-9a-f]{16}$/);

  await context.setOffline(true);
  const asked = server.requests.length;
  await page.reload();
  await statusIs(page);
  await page.click('#start');
  await page.waitForFunction(() => {
    const rgba = document.getElementById('screen').getContext('2d').getImageData(0, 0, 320, 200).data;
    return rgba.some((v, i) => i % 4 !== 3 && v !== 0);
  }, null, {timeout: 10000});
  assert.equal(await page.textContent('#status'), 'Playing');
  assert.equal(server.requests.length, asked, 'offline, the server was asked');
  // A replay's address is the page too.
  await page.goto(`${server.url}?replay=none.rec`);
  await page.waitForFunction(() => !document.getElementById('failure').hidden, null, {timeout: 10000});
  assert.match(await page.textContent('#failure-words'), /^none\.rec could not be loaded: the network failed/);
  await context.setOffline(false);

  // A new build: another page and another name for the cache in the worker.
  const html = fs.readFileSync(path.join(work, 'index.html'), 'utf8');
  fs.writeFileSync(path.join(work, 'index.html'), html.replace('<title>wormpit</title>', '<title>wormpit, rebuilt</title>'));
  const worker = fs.readFileSync(path.join(work, 'sw.js'), 'utf8');
  fs.writeFileSync(path.join(work, 'sw.js'), worker.replace(/wormpit-[0-9a-f]{16}/, 'wormpit-0123456789abcdef'));
  await page.goto(server.url);
  await until(page, 'the new build kept', async () => (await caches.keys()).join() === 'wormpit-0123456789abcdef');
  await page.reload();
  await statusIs(page);
  assert.equal(await page.title(), 'wormpit, rebuilt');
  assert.deepEqual(errors, []);
  await context.close();
});
