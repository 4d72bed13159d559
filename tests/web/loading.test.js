// The page before the game: the download counted in bytes, a load failure told in words with a
// way to reload, and the layout at the sizes of screens from a desktop down to a small phone.
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const {test, before, after} = require('node:test');
const {root, serve, launchChromium, statusIs} = require('./support.js');

const pageDir = process.env.WORMPIT_WEB_DIR || path.join(root, 'build-web');
const programFiles = ['wormpit-data.js', 'wormpit.js', 'wormpit.data', 'wormpit.wasm'];

let server, browser;

before(async () => {
  for (const file of ['index.html', ...programFiles]) {
    assert.ok(fs.existsSync(path.join(pageDir, file)), `${pageDir}/${file} is missing: make it with ./scripts/web`);
  }
  server = await serve(pageDir);
  browser = await launchChromium();
});

after(async () => {
  if (browser) await browser.close();
  if (server) await server.close();
});

async function openPage(prepare, viewport = {width: 800, height: 640}) {
  const context = await browser.newContext({viewport});
  const page = await context.newPage();
  if (prepare) await prepare(page);
  await page.goto(server.url);
  return {page, close: () => context.close()};
}

const failureWords = (page) =>
  page.waitForFunction(() => !document.getElementById('failure').hidden, null, {timeout: 10000})
    .then(() => page.textContent('#failure-words'));

test('a load failure says what failed, and offers a reload', async (t) => {
  const cases = [
    ...programFiles.map((file) => ({
      what: `${file} missing`,
      prepare: (page) => page.route(`**/${file}`, (route) => route.fulfill({status: 404, body: 'gone'})),
      words: new RegExp(`^${file.replace('.', '\\.')} could not be loaded: the server answered 404`),
    })),
    {
      what: 'no WebAssembly',
      prepare: (page) => page.addInitScript(() => { delete window.WebAssembly; }),
      words: /^This browser cannot run WebAssembly, which the game needs/,
    },
    {
      what: 'no memory for the program',
      prepare: (page) => page.addInitScript(() => {
        WebAssembly.instantiate = () =>
          Promise.reject(new RangeError('WebAssembly.instantiate(): Out of memory: Cannot allocate Wasm memory for new instance'));
      }),
      words: /out of memory/,
    },
  ];
  for (const c of cases) {
    await t.test(c.what, async () => {
      const {page, close} = await openPage(c.prepare);
      assert.match(await failureWords(page), c.words);
      assert.equal(await page.textContent('#status'), 'Stopped');
      // Reload loads the page again: with the fault gone, it gets to its start screen.
      await page.unrouteAll();
      if (!c.what.startsWith('no ')) {
        await page.click('#reload');
        await statusIs(page);
      }
      await close();
    });
  }
});

test('the start screen counts the download in bytes', async () => {
  let release;
  const held = new Promise((r) => { release = r; });
  const {page, close} = await openPage((p) => p.route('**/wormpit.wasm', async (route) => {
    await held;
    await route.continue();
  }));
  // Everything but the program has come: its bytes are counted, out of what is known so far.
  const others = ['wormpit-data.js', 'wormpit.js', 'wormpit.data']
    .reduce((sum, f) => sum + fs.statSync(path.join(pageDir, f)).size, 0);
  const kb = (bytes) => `${Math.round(bytes / 1024).toLocaleString('en')} KB`;
  await page.waitForFunction((words) => document.getElementById('start-words').textContent === words,
                             `Loading… ${kb(others)} of ${kb(others)}`, {timeout: 10000});
  release();
  await statusIs(page);
  assert.equal(await page.evaluate(() => document.getElementById('progress').value), 1);
  await close();
});

// The boxes of the picture and of every control of the bar, in CSS pixels.
function boxes(page) {
  return page.evaluate(() => {
    const box = (e) => {
      const r = e.getBoundingClientRect();
      return {name: e.id || e.textContent.trim().slice(0, 20), left: r.left, top: r.top, right: r.right, bottom: r.bottom};
    };
    return {
      picture: box(document.getElementById('screen')),
      controls: [...document.querySelectorAll('#bar > *')].filter((e) => !e.hidden).map(box),
      ratio: window.devicePixelRatio,
    };
  });
}

const overlaps = (a, b) => a.left < b.right - 0.5 && b.left < a.right - 0.5 && a.top < b.bottom - 0.5 && b.top < a.bottom - 0.5;

// Whole factors across and down as the desktop's window takes them: the largest factor down that
// fits, with the factor across nearest 5 for 6 down that fits too.
test('the picture takes the largest whole factors that fit, and nothing overlaps', async (t) => {
  const cases = [
    {viewport: {width: 1920, height: 1080}, size: [1280, 1000]},  // 4 across for 5 down
    {viewport: {width: 1280, height: 800}, size: [960, 600]},
    {viewport: {width: 800, height: 640}, size: [640, 400]},      // 3 down would need 3 across, 960
    {viewport: {width: 390, height: 844}, size: [320, 200]},
    {viewport: {width: 844, height: 390}, size: [320, 200]},
    {viewport: {width: 320, height: 480}, size: [320, 200]},
  ];
  for (const {viewport, size} of cases) {
    await t.test(`${viewport.width} x ${viewport.height}`, async () => {
      const {page, close} = await openPage(null, viewport);
      await statusIs(page);
      const {picture, controls} = await boxes(page);
      assert.deepEqual([picture.right - picture.left, picture.bottom - picture.top], size);
      const all = [picture, ...controls];
      for (const b of all) {
        assert.ok(b.left >= 0 && b.top >= 0 && b.right <= viewport.width + 0.5 && b.bottom <= viewport.height + 0.5,
                  `${b.name} leaves the screen: ${JSON.stringify(b)}`);
      }
      for (let i = 0; i < all.length; ++i) {
        for (let j = i + 1; j < all.length; ++j) {
          assert.ok(!overlaps(all[i], all[j]), `${all[i].name} and ${all[j].name} overlap`);
        }
      }
      await close();
    });
  }

  await t.test('smaller than 1 x 1, the picture fills the width at 4:3', async () => {
    const {page, close} = await openPage(null, {width: 300, height: 500});
    const {picture} = await boxes(page);
    assert.deepEqual([picture.right - picture.left, picture.bottom - picture.top], [300, 225]);
    await close();
  });
});
