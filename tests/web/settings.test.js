// The page's settings: the desktop's settings file as TOML text in the browser's storage, read
// by the program's own reader, edited in the page's panel, kept across a reload, and Reset.
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const {spawnSync} = require('node:child_process');
const {test, before, after} = require('node:test');
const {root, serve, launchChromium, statusIs, openReadyPage} = require('./support.js');

const pageDir = process.env.WORMPIT_WEB_DIR || path.join(root, 'build-web');

let server, browser;

before(async () => {
  server = await serve(pageDir);
  browser = await launchChromium();
});

after(async () => {
  if (browser) await browser.close();
  if (server) await server.close();
});

const stored = (page) => page.evaluate(() => localStorage.getItem('wormpit.settings'));
const pictureSize = (page) => page.evaluate(() => {
  const box = document.getElementById('screen').getBoundingClientRect();
  return [box.width, box.height];
});

test('the settings panel keeps the settings file in the browser', async () => {
  const {context, page, errors} = await openReadyPage(browser, server.url);
  assert.equal(await stored(page), null, 'a first visit keeps nothing yet');
  assert.deepEqual(await pictureSize(page), [640, 400]);

  await page.click('#open-settings');
  const defaults = await page.inputValue('#set-text');
  assert.match(defaults, /^\[video\]$/m);
  assert.match(defaults, /^scale = "integer"$/m);

  await page.fill('#set-master', '40');
  await page.check('#set-mute');
  await page.selectOption('#set-scale', 'aspect');
  const kept = await stored(page);
  assert.match(kept, /^master = 40$/m);
  assert.match(kept, /^mute = true$/m);
  assert.match(kept, /^scale = "aspect"$/m);
  assert.equal(await page.inputValue('#set-text'), kept);
  assert.deepEqual(await pictureSize(page), [800, 600], 'the picture fills at 4:3 at once');

  // The program's reader judges the text: a refused one says where and why, and is not kept.
  await page.fill('#set-text', '[audio]\nmaster = 300\n');
  await page.dispatchEvent('#set-text', 'change');
  assert.equal(await page.textContent('#settings-error'), 'the settings:2: audio.master: 300 is not from 0 to 100');
  assert.equal(await stored(page), kept);

  // After a reload the program plays with them: muted, nothing is heard.
  await page.reload();
  await statusIs(page);
  assert.equal(await stored(page), kept);
  assert.deepEqual(await pictureSize(page), [800, 600]);
  await page.click('#start');
  await page.keyboard.press('Space');  // the menu's "ting"
  await page.waitForFunction(() => Module.wormpitAudio.frames > 49716, null, {timeout: 10000});
  assert.equal(await page.evaluate(() => Module.wormpitAudio.peak), 0, 'muted, the page still sounded');

  await page.click('#open-settings');
  assert.equal(await page.isChecked('#set-mute'), true);
  assert.equal(await page.inputValue('#set-master'), '40');
  await page.click('#set-reset');
  assert.equal(await stored(page), defaults);
  assert.equal(await page.isChecked('#set-mute'), false);
  assert.deepEqual(await pictureSize(page), [640, 400]);
  await page.click('#set-close');
  assert.equal(await page.isHidden('#settings'), true);
  assert.deepEqual(errors, []);
  await context.close();
});

// What the native program says of a settings file `text`, its name given as the page names it;
// '' when it takes the file.
function nativeSettingsError(text) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'wormpit-web-settings-'));
  const file = path.join(dir, 'settings.toml');
  fs.writeFileSync(file, text);
  const run = spawnSync(path.join(root, 'build', 'app', 'wormpit'),
                        ['--config', file, '--headless', '--time-limit', '1', '--data', path.join(root, 'build', 'data')],
                        {encoding: 'utf8'});
  fs.rmSync(dir, {recursive: true});
  const line = run.stderr.split('\n').find((l) => l.startsWith(`wormpit: ${file}:`));
  return line ? line.replace(`wormpit: ${file}`, 'the settings') : '';
}

test('the page reads the numbers of the settings as the native program does', async () => {
  const {context, page, errors} = await openReadyPage(browser, server.url);
  // A number as the settings take it, and those the reader turns into something else first
  // (a fraction, a number too large or too small for its kind) or refuses.
  const values = [['0b101', 5], ['-0o17'], ['1.5'], ['1e999'], ['-1e999'], ['1e-320'], ['99999999999999999999'],
                  ['0x7FFFFFFFFFFFFFFFF'], [`1.${'0'.repeat(130)}1`], ['1e+_5']];
  for (const [value, master] of values) {
    const text = `[audio]\nmaster = ${value}\n`;
    const read = await page.evaluate((t) => {
      const top = stackSave();
      const size = lengthBytesUTF8(t) + 1, copy = stackAlloc(size);
      stringToUTF8(t, copy, size);
      const answer = JSON.parse(UTF8ToString(Module._wormpit_web_read_settings(copy)));
      stackRestore(top);
      return answer;
    }, text);
    assert.equal(read.error || '', nativeSettingsError(text), value);
    if (master !== undefined) assert.equal(read.master, master, value);
  }
  assert.deepEqual(errors, []);
  await context.close();
});
