// The check that every function a wait is reached through keeps its stack: the list's name
// patterns as Asyncify matches them, and a page whose wait goes through a function the list
// leaves out failing the test with that function's name.
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const {test} = require('node:test');
const {chromium} = require('playwright-core');
const {root, serve, chromiumPath, statusIs} = require('./support.js');
const {watchWaits, patternMatcher, kList} = require('./wait_stacks.js');

const pageDir = process.env.WORMPIT_WEB_DIR || path.join(root, 'build-web');

test('a name pattern stands for the names Asyncify matches with it', () => {
  const cases = [
    ['main', 'main', true],
    ['main', 'main::$_0::operator()() const', false],
    ['pc::Session::wait*long long*', 'pc::Session::wait(long long)', true],
    ['pc::Session::wait*long long*', 'pc::Session::wait_until(long long)', true],
    ['pc::Session::wait*long long*', 'pc::Session::wait(int)', false],
    // A '*' of the name itself is matched by the pattern's '*' too.
    ['std::__2::__function::__func*bool *char32_t*', 'std::__2::__function::__func<bool (*)(char32_t, int)>', true],
    ['game::Start*', 'xgame::Start()', false],
  ];
  for (const [pattern, name, matches] of cases) assert.equal(patternMatcher(pattern).test(name), matches, `${pattern} / ${name}`);
});

test('a wait reached through a function the list leaves out fails, naming the function', async () => {
  // The title's waits are reached through the game's Start.
  const left = 'game::Start*';
  const patterns = fs.readFileSync(kList, 'utf8').split('\n');
  assert.ok(patterns.includes(left), `${kList} names ${left}`);
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'wormpit-waits-'));
  const list = path.join(work, 'asyncify_only.txt');
  fs.writeFileSync(list, patterns.filter((p) => p !== left).join('\n'));
  const server = await serve(pageDir);
  const browser = await chromium.launch({executablePath: chromiumPath(), headless: true,
                                         args: ['--disable-gpu', '--no-first-run', '--disable-background-networking']});
  try {
    assert.ok(watchWaits(browser, list), 'the built program and its symbol map are there: make them with ./scripts/web');
    const page = await browser.newPage();
    await page.goto(server.url);
    await statusIs(page);
    await page.click('#start');
    await statusIs(page, 'Playing');
    await page.waitForTimeout(500);
  } finally {
    await assert.rejects(browser.close(), /does not name[^]*\n {2}game::Start\(\)\n/);
    await server.close();
    fs.rmSync(work, {recursive: true, force: true});
  }
});
