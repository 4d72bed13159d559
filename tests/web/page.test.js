// The browser build played in headless Chromium: the start screen over the title menu as the
// native program draws it, a two-player game started from the keyboard, sound, Esc asking
// before the end, Play again after Esc and after game over, no request outside the page's
// folder and no error on the console.
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const {test, before, after} = require('node:test');
const {execFileSync} = require('node:child_process');
const {root, readPng, runNative, serve, launchChromium, canvasRgb: pageRgb, statusIs} = require('./support.js');

const pageDir = process.env.WORMPIT_WEB_DIR || path.join(root, 'build-web');
const kSpace = 57, kEnter = 28;

let work, server, browser, page;
const consoleErrors = [];
// The native pictures: the title menu, and the colours only each worm is drawn with.
let title, blue, red, blueNative, redNative;

const canvasRgb = (on = page) => pageRgb(on);

function differingPixels(a, b) {
  let count = 0;
  for (let i = 0; i < a.length; i += 3) {
    if (a[i] !== b[i] || a[i + 1] !== b[i + 1] || a[i + 2] !== b[i + 2]) ++count;
  }
  return count;
}

// Waits until `check` returns true for the page's picture; `describe` tells what was seen.
async function waitForPicture(what, check, describe, timeoutMs = 20000, on = page) {
  const end = Date.now() + timeoutMs;
  let rgb;
  for (;;) {
    rgb = await canvasRgb(on);
    if (check(rgb)) return rgb;
    if (Date.now() > end) {
      fs.writeFileSync(path.join(work, `${what}.rgb`), rgb);
      assert.fail(`${what}: not seen within ${timeoutMs} ms (${describe(rgb)}); the picture is in ${work}`);
    }
    await new Promise((r) => setTimeout(r, 100));
  }
}

const colourKey = (rgb, i) => (rgb[i] << 16) | (rgb[i + 1] << 8) | rgb[i + 2];

// The colours of a worm's cells in a native picture that appear nowhere else in it, nor in the
// title picture (background, menu): what only that worm is drawn with.
function wormColours(picture, title, cells, otherCells) {
  const inCells = (x, y, list) => list.some(([cx, cy]) => x >= cx && x < cx + 8 && y >= cy && y < cy + 8);
  const own = new Set(), elsewhere = new Set();
  for (let i = 0; i < title.length; i += 3) elsewhere.add(colourKey(title, i));
  for (let y = 0; y < 200; ++y) {
    for (let x = 0; x < 320; ++x) {
      const key = colourKey(picture, (y * 320 + x) * 3);
      if (inCells(x, y, cells)) own.add(key);
      else if (!inCells(x, y, otherCells)) elsewhere.add(key);
    }
  }
  return new Set([...own].filter((c) => !elsewhere.has(c)));
}

// Pixels of the given colours below the score line.
function countColours(rgb, colours) {
  let count = 0;
  for (let i = 320 * 8 * 3; i < rgb.length; i += 3) if (colours.has(colourKey(rgb, i))) ++count;
  return count;
}

const waitForTitle = (on = page) =>
  waitForPicture('title', (rgb) => differingPixels(rgb, title) === 0,
                 (rgb) => `${differingPixels(rgb, title)} of 64000 pixels differ from the native title`, 20000, on);

const waitForBothWorms = (what, on = page) =>
  waitForPicture(what, (rgb) => countColours(rgb, blue) >= blueNative / 2 && countColours(rgb, red) >= redNative / 2,
                 (rgb) => `blue worm pixels ${countColours(rgb, blue)} of ${blueNative}, ` +
                          `red ${countColours(rgb, red)} of ${redNative}`, 20000, on);

const pageRequests = [];

function watchConsole(on) {
  on.on('request', (request) => pageRequests.push(request.url()));
  on.on('console', (message) => {
    // The program's count of sound buffers that came late (the page's thread was held up, as it
    // is on a loaded machine) is a report, not a fault of the page.
    if (message.type() === 'error' && !/^\S+: \d+ of \d+ audio buffers came late/.test(message.text())) {
      consoleErrors.push(message.text());
    }
  });
  on.on('pageerror', (error) => consoleErrors.push(String(error)));
}

before(async () => {
  for (const file of ['index.html', 'wormpit.js', 'wormpit.wasm', 'wormpit.data', 'wormpit-data.js']) {
    assert.ok(fs.existsSync(path.join(pageDir, file)), `${pageDir}/${file} is missing: make it with ./scripts/web`);
  }
  work = fs.mkdtempSync(path.join(os.tmpdir(), 'wormpit-web-'));
  title = runNative(work, 'title', {timeLimit: 1000}).picture.rgb;
  // The native program after Space and Enter, a few ticks into the game.
  const keys = `1000 down ${kSpace}\n1050 up ${kSpace}\n1500 down ${kEnter}\n1550 up ${kEnter}\n`;
  const native = runNative(work, 'play', {keys, timeLimit: 1800});
  const last = native.trace[native.trace.length - 1];
  assert.equal(last.num, 2, 'the native run plays with two worms');
  const cells = (worm) => worm.ru.slice(0, worm.len).map(([x, y]) => [x, y]);
  blue = wormColours(native.picture.rgb, title, cells(last.blue), cells(last.red));
  red = wormColours(native.picture.rgb, title, cells(last.red), cells(last.blue));
  assert.ok(blue.size > 0 && red.size > 0, 'each worm has colours of its own');
  blueNative = countColours(native.picture.rgb, blue);
  redNative = countColours(native.picture.rgb, red);

  server = await serve(pageDir);
  browser = await launchChromium();
  page = await browser.newPage({viewport: {width: 800, height: 640}});
  watchConsole(page);
  await page.goto(server.url);
});

after(async () => {
  if (browser) await browser.close();
  if (server) await server.close();
});

const isShown = (selector, on = page) => on.evaluate((s) => !document.querySelector(s).hidden, selector);

test('the page plays the game as the native program does', async (t) => {
  await t.test('the start screen waits over the native title picture with its clock still', async () => {
    await statusIs(page);
    assert.equal(await page.textContent('#start-words'), 'Press a key, click or tap to play');
    await waitForTitle();
    // Held, the program plays nothing: the music is still to come from its first note.
    await page.waitForTimeout(700);
    assert.deepEqual(await page.evaluate(() => Module.wormpitAudio), {peak: 0, energy: 0, frames: 0, skipped: 0, rate: 0});
    assert.equal(await page.evaluate(() => Module.wormpitHoldStart), true);
    await page.click('#start');
    assert.equal(await isShown('#start'), false);
    await page.waitForFunction(() => Module.wormpitAudio.frames > 0, null, {timeout: 5000});
    assert.equal(await page.textContent('#status'), 'Playing');
  });

  await t.test('the picture is at whole factors, pixel by pixel, and the button makes it fill the screen', async () => {
    const look = () => page.evaluate(() => {
      const canvas = document.getElementById('screen');
      const box = canvas.getBoundingClientRect();
      return {width: box.width, height: box.height, scaling: getComputedStyle(canvas).imageRendering,
              fullscreen: document.fullscreenElement ? document.fullscreenElement.id : null};
    });
    const windowed = await look();
    // 800 x 640 less the bar: twice 320 x 200 (three times would be 960 across).
    assert.deepEqual([windowed.width, windowed.height], [640, 400]);
    assert.equal(windowed.scaling, 'pixelated');
    await page.click('#fullscreen');
    await page.waitForFunction(() => document.fullscreenElement !== null);
    assert.equal((await look()).fullscreen, 'stage');
    await page.keyboard.press('F11');
    await page.waitForFunction(() => document.fullscreenElement === null);
  });

  await t.test('Space and Enter start a game with both worms, with sound', async () => {
    await page.keyboard.press('Space');
    await page.waitForTimeout(300);
    await page.keyboard.press('Enter');
    await waitForBothWorms('play field');

    // The menu's "ting" and the coin have sounded by now.
    const audio = await page.evaluate(() => Module.wormpitAudio);
    assert.ok(audio.frames > 0, `the sound device played nothing (${JSON.stringify(audio)})`);
    assert.ok(audio.peak > 0.01, `the sound output is silent (peak ${audio.peak})`);
  });

  await t.test('the game keys do not scroll the page or reach the browser', async () => {
    await page.evaluate(() => {
      window.prevented = {};
      window.addEventListener('keydown', (e) => { window.prevented[e.code] = e.defaultPrevented; });
    });
    // Blue steers up and down: the keys reach the game, not the page.
    for (const key of ['ArrowUp', 'ArrowDown', 'Space']) await page.keyboard.press(key);
    assert.deepEqual(await page.evaluate(() => window.prevented), {ArrowUp: true, ArrowDown: true, Space: true});
    assert.equal(await page.evaluate(() => window.scrollY), 0);
  });

  await t.test('the game stands still while the tab is hidden', async () => {
    const setHidden = (hidden) => page.evaluate((h) => {
      Object.defineProperty(document, 'hidden', {configurable: true, get: () => h});
      document.dispatchEvent(new Event('visibilitychange'));
    }, hidden);
    await setHidden(true);
    await page.waitForTimeout(200);  // a picture on its way is shown
    const still = await canvasRgb();
    await page.waitForTimeout(1000);  // 14 ticks of the play loop, were it running
    assert.equal(differingPixels(await canvasRgb(), still), 0, 'the picture changed while the tab was hidden');
    await setHidden(false);
    await waitForPicture('play after the tab came back', (rgb) => differingPixels(rgb, still) > 0,
                         () => 'the picture stayed as it was', 5000);
  });

  await t.test('Esc asks first, with the game standing still; any other key goes back', async () => {
    await page.keyboard.press('Escape');
    assert.equal(await isShown('#ask'), true);
    assert.equal(await page.textContent('#status'), 'End the game?');
    await page.waitForTimeout(200);
    const still = await canvasRgb();
    await page.waitForTimeout(600);
    assert.equal(differingPixels(await canvasRgb(), still), 0, 'the game went on while the page asked');
    await page.keyboard.press('KeyQ');
    assert.equal(await isShown('#ask'), false);
    await waitForPicture('play after the question', (rgb) => differingPixels(rgb, still) > 0,
                         () => 'the picture stayed as it was', 5000);
  });

  await t.test('Esc twice ends the game, and Enter plays again from a fresh title', async () => {
    await page.keyboard.press('Escape');
    // Held past a tick of the play loop, which looks at the keys held.
    await page.keyboard.down('Escape');
    await page.waitForTimeout(200);
    await page.keyboard.up('Escape');
    await page.waitForFunction(() => !document.getElementById('ended').hidden, null, {timeout: 5000});
    assert.match(await page.textContent('#status'), /ended/);
    await page.keyboard.press('Enter');
    assert.equal(await isShown('#ended'), false);
    await waitForTitle();
    assert.equal(await page.evaluate(() => Module.wormpitExit), undefined, 'the program ended instead of starting again');
  });

  await t.test('after game over, Play again gives a fresh title', async () => {
    // One worm, never steered: it runs into the walls until its lives are gone (about 14 s);
    // the score screen waits for a key.
    await page.keyboard.press('Enter');
    const end = Date.now() + 40000;
    while (!(await isShown('#ended'))) {
      assert.ok(Date.now() < end, 'the game did not end within 40 s');
      await page.keyboard.press('KeyQ');
      await page.waitForTimeout(1000);
    }
    await page.click('#again');
    await waitForTitle();
  });

  await t.test('nothing outside the page folder was asked for, nothing went wrong', async () => {
    const outside = pageRequests.filter((url) => !url.startsWith(server.url) && !url.startsWith('data:'));
    assert.deepEqual(outside, [], 'requests outside the page\'s own folder');
    const failed = server.requests.filter((r) => r.status >= 400);
    assert.deepEqual(failed, [], 'requests the server could not answer');
    assert.ok(server.requests.some((r) => r.path === '/wormpit.data'), 'the data files came from the server');
    assert.deepEqual(consoleErrors, [], 'errors on the console');
  });
});

// Gamepads in the browser's standard layout, as the page sees them through getGamepads().
function installFakePads() {
  const pad = (index) => ({
    id: `test pad ${index}`, index, mapping: 'standard', connected: true, timestamp: 0,
    axes: [0, 0, 0, 0],
    buttons: Array.from({length: 17}, () => ({pressed: false, touched: false, value: 0})),
  });
  window.testPads = [pad(0), pad(1)];
  window.pressPadButton = (index, button, down) => {
    const p = window.testPads[index];
    p.buttons[button] = {pressed: down, touched: down, value: down ? 1 : 0};
    p.timestamp += 1;
  };
  navigator.getGamepads = () => [window.testPads[0], window.testPads[1], null, null];
}

// A browser that counts no gamepad button as the visitor's gesture: the page's activation is
// that of the real keys, clicks and taps alone (the test's own calls into the page count as
// gestures in Chromium).
function countOnlyRealGestures() {
  let since = null;
  for (const type of ['keydown', 'mousedown', 'pointerdown', 'touchstart']) {
    window.addEventListener(type, (e) => { if (e.isTrusted) since = performance.now(); }, true);
  }
  const active = () => since !== null && performance.now() - since < 5000;
  Object.defineProperty(navigator, 'userActivation', {value: {get isActive() { return active(); },
                                                              get hasBeenActive() { return since !== null; }}});
}

test('gamepads play as the keyboard does', async () => {
  const padPage = await browser.newPage({viewport: {width: 800, height: 640}});
  watchConsole(padPage);
  await padPage.addInitScript(installFakePads);
  await padPage.addInitScript(countOnlyRealGestures);
  await padPage.goto(server.url);
  await waitForTitle(padPage);
  // The start screen says how the sound starts: a gamepad button is not the visitor's consent.
  assert.equal(await isShown('#pad-hint', padPage), true);
  assert.match(await padPage.textContent('#pad-hint'), /click or tap once for sound/);
  const press = async (index, button) => {
    await padPage.evaluate(([i, b]) => window.pressPadButton(i, b, true), [index, button]);
    await padPage.waitForTimeout(200);
    await padPage.evaluate(([i, b]) => window.pressPadButton(i, b, false), [index, button]);
    await padPage.waitForTimeout(200);
  };
  const kPadA = 0, kPadB = 1, kPadX = 2;
  await press(0, kPadA);  // starts the page, unseen by the program
  assert.equal(await isShown('#start', padPage), false);
  // The button was no gesture here: the bar says how the sound starts, until a click starts it.
  assert.equal(await padPage.evaluate(() => Module.wormpitAudio.rate), 0, 'sound started without a gesture');
  assert.equal(await isShown('#sound-hint', padPage), true, 'nothing says how to start the sound');
  await padPage.click('#status');
  await padPage.waitForFunction(() => Module.wormpitAudio.rate > 0, null, {timeout: 5000});
  await padPage.waitForFunction(() => document.getElementById('sound-hint').hidden, null, {timeout: 5000});
  await press(1, kPadX);  // Space: two players
  await press(0, kPadA);  // Enter: start
  await waitForBothWorms('play field from the gamepads', padPage);
  await press(1, kPadB);  // Esc: the end
  await padPage.waitForFunction(() => !document.getElementById('ended').hidden, null, {timeout: 5000});
  await padPage.close();
  assert.deepEqual(consoleErrors, [], 'errors on the console');
});

// The boxes of the picture and of every control on the page, in CSS pixels.
const controlBoxes = (on) => on.evaluate(() => [...document.querySelectorAll('#screen, .touch, #bar > *')]
  .filter((e) => e.offsetParent !== null)
  .map((e) => {
    const r = e.getBoundingClientRect();
    return {name: e.id || e.dataset.code || e.textContent.trim(), left: r.left, top: r.top, right: r.right, bottom: r.bottom};
  }));

test('a phone plays by taps, with the picture on top and the controls below', async () => {
  const viewport = {width: 390, height: 844};
  const context = await browser.newContext({viewport, hasTouch: true, isMobile: true});
  const phone = await context.newPage();
  watchConsole(phone);
  await phone.goto(server.url);
  await waitForTitle(phone);

  const boxes = await controlBoxes(phone);
  const picture = boxes.find((b) => b.name === 'screen');
  const touch = boxes.filter((b) => b.name !== 'screen' && !b.name.startsWith('fullscreen'));
  assert.equal(boxes.filter((b) => /^(Arrow|Key[WASD]|Enter|Space|Escape)/.test(b.name)).length, 11, 'two d-pads and three keys');
  for (const b of boxes) {
    assert.ok(b.left >= 0 && b.top >= 0 && b.right <= viewport.width && b.bottom <= viewport.height, `${b.name} leaves the screen`);
    for (const other of boxes) {
      const overlap = b !== other && b.left < other.right && other.left < b.right && b.top < other.bottom && other.top < b.bottom;
      assert.ok(!overlap, `${b.name} and ${other.name} overlap`);
    }
  }
  assert.ok(touch.every((b) => b.top >= picture.bottom), 'a control is beside or above the picture');

  // A finger held on a control for `ms`, as the touch screen reports it.
  const cdp = await context.newCDPSession(phone);
  const hold = async (selector, ms = 150) => {
    const box = await phone.locator(selector).boundingBox();
    const point = {x: box.x + box.width / 2, y: box.y + box.height / 2};
    await cdp.send('Input.dispatchTouchEvent', {type: 'touchStart', touchPoints: [point]});
    await phone.waitForTimeout(ms);
    await cdp.send('Input.dispatchTouchEvent', {type: 'touchEnd', touchPoints: []});
    await phone.waitForTimeout(100);
  };
  await hold('#start');
  assert.equal(await isShown('#start', phone), false);
  await phone.evaluate(() => {
    window.keysSeen = [];
    window.addEventListener('keydown', (e) => window.keysSeen.push(e.code));
  });
  await hold('[data-code=Space]');
  await phone.waitForTimeout(200);
  await hold('[data-code=Enter]');
  await waitForBothWorms('play field from the touch controls', phone);
  const steering = ['ArrowUp', 'ArrowLeft', 'ArrowDown', 'KeyW', 'KeyA', 'KeyS'];
  for (const code of steering) await hold(`[data-code=${code}]`);
  assert.deepEqual(await phone.evaluate(() => window.keysSeen), ['Space', 'Enter', ...steering]);
  assert.equal(await phone.evaluate(() => Module.wormpitAudio.rate > 0), true, 'the tap started no sound');

  await hold('[data-code=Escape]');
  assert.equal(await isShown('#ask', phone), true);
  await hold('[data-code=Escape]', 250);
  await phone.waitForFunction(() => !document.getElementById('ended').hidden, null, {timeout: 5000});
  await context.close();
  assert.deepEqual(consoleErrors, [], 'errors on the console');
});

// A one-player game steered twice, then left to run into the walls until the score screen, a
// still picture. The page's program wakes on the page's clock, so its poll points are not yet
// those of a headless run of its record: the field and the scores may differ. The score box's
// frame and words (left of the scores) are what every replay must come to.
function scoreBox(rgb) {
  const rows = [];
  for (let y = 50; y <= 100; ++y) rows.push(rgb.subarray((y * 320 + 40) * 3, (y * 320 + 205) * 3));
  return Buffer.concat(rows);
}
test('a game recorded in the page replays to its score screen: headless, dropped on the page, by address', async () => {
  // No offline worker: the test answers for the record's address itself.
  const context = await browser.newContext({viewport: {width: 800, height: 640}, acceptDownloads: true,
                                            serviceWorkers: 'block'});
  const on = await context.newPage();
  watchConsole(on);
  await on.goto(server.url);
  await waitForTitle(on);
  await on.click('#start');
  const hold = async (key, ms = 150) => {
    await on.keyboard.down(key);
    await on.waitForTimeout(ms);
    await on.keyboard.up(key);
  };
  await hold('Enter');
  await on.waitForTimeout(700);
  await hold('ArrowUp');
  await on.waitForTimeout(400);
  await hold('ArrowRight');
  const stillFor = async (ms) => {
    const end = Date.now() + 40000;
    for (let last = await canvasRgb(on), since = Date.now(); ; await on.waitForTimeout(100)) {
      const now = await canvasRgb(on);
      if (differingPixels(now, last) > 0) {
        last = now;
        since = Date.now();
      } else if (Date.now() - since >= ms) {
        return now;
      }
      assert.ok(Date.now() < end, 'the game did not come to its score screen within 40 s');
    }
  };
  const final = await stillFor(1500);
  const [download] = await Promise.all([on.waitForEvent('download'), on.click('#save-replay')]);
  const record = path.join(work, 'page.rec');
  await download.saveAs(record);
  const text = fs.readFileSync(record, 'utf8');
  assert.match(text, /^# wormpit record/);
  assert.match(text, /^\d+ down e0:77$/m, 'the record lacks the right arrow');

  const shot = path.join(work, 'page-replayed.png');
  execFileSync(path.join(root, 'build', 'app', 'wormpit'),
               ['--headless', '--data', path.join(root, 'build', 'data'), '--replay', record,
                '--time-limit', '40000', '--screenshot', shot]);
  fs.writeFileSync(path.join(work, 'page-final.rgb'), final);
  assert.ok(scoreBox(readPng(shot).rgb).equals(scoreBox(final)), `the headless replay ends elsewhere (${work})`);

  const replayed = async (what) => {
    await statusIs(on);
    await on.click('#start');
    assert.equal(await on.textContent('#status'), 'Replaying');
    await waitForPicture(what, (rgb) => scoreBox(rgb).equals(scoreBox(final)),
                         () => 'no score screen as the one played', 40000, on);
  };
  await on.evaluate((content) => {
    const data = new DataTransfer();
    data.items.add(new File([content], 'game.rec'));
    document.dispatchEvent(new DragEvent('drop', {dataTransfer: data, bubbles: true, cancelable: true}));
  }, text);
  await replayed('the dropped record');

  await on.route('**/games/given.rec', (route) => route.fulfill({status: 200, body: text}));
  await on.goto(`${server.url}?replay=games/given.rec`);
  await replayed('the record by its address');
  // Esc ends a replay; Play again after it is a game of one's own.
  await on.keyboard.press('Escape');
  await hold('Escape', 200);
  await on.waitForFunction(() => !document.getElementById('ended').hidden, null, {timeout: 5000});
  assert.equal(await isShown('#ended-save', on), false, 'a replay offers to save itself');
  await on.click('#again');
  await statusIs(on);
  assert.equal(new URL(on.url()).search, '');

  await on.goto(`${server.url}?replay=games/missing.rec`);
  await on.waitForFunction(() => !document.getElementById('failure').hidden, null, {timeout: 10000});
  assert.match(await on.textContent('#failure-words'), /^games\/missing\.rec could not be loaded: the server answered 404/);
  await context.close();
});

// The level of 16-bit mono samples in dB of full scale.
function levelDb(sumOfSquares, count) {
  return 10 * Math.log10(sumOfSquares / count);
}

test('the title music plays from the start gesture at the native level', async (t) => {
  const context = await browser.newContext({viewport: {width: 800, height: 640}});
  const on = await context.newPage();
  watchConsole(on);
  await on.goto(server.url);
  await statusIs(on);
  await on.click('#start');
  const seconds = 5;
  await on.waitForFunction((s) => Module.wormpitAudio.frames >= s * Module.wormpitAudio.rate, seconds,
                           {timeout: 20000, polling: 20});
  const audio = await on.evaluate(() => Module.wormpitAudio);
  await context.close();
  assert.equal(audio.skipped, 0, 'the page skipped sound');
  const page = levelDb(audio.energy, audio.frames);

  // The native program's sound over the same emulated time: from where the page's clock stood
  // still for the gesture (100 ms) on.
  const wav = path.join(work, 'title.wav');
  const played = audio.frames / audio.rate;
  execFileSync(path.join(root, 'build', 'app', 'wormpit'),
               ['--headless', '--data', path.join(root, 'build', 'data'), '--time-limit',
                String(Math.ceil((0.1 + played) * 1000)), '--wav', wav]);
  const samples = fs.readFileSync(wav).subarray(44);
  let energy = 0, count = 0;
  for (let i = Math.round(0.1 * 49716) * 2; i + 1 < samples.length; i += 2, ++count) {
    const v = samples.readInt16LE(i) / 32768;
    energy += v * v;
  }
  const native = levelDb(energy, count);
  assert.ok(native > -40, `the native title music is silent (${native.toFixed(1)} dB)`);
  t.diagnostic(`the page ${page.toFixed(2)} dB, the native program ${native.toFixed(2)} dB`);
  assert.ok(Math.abs(page - native) <= 1, `the page plays at ${page.toFixed(2)} dB, the native program at ${native.toFixed(2)} dB`);
});
