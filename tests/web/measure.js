// The page's figures for docs/performance.md: what a visitor downloads, how long the page takes
// to show the title menu, and the CPU the browser uses while the title waits and while two
// worms play. Run after ./scripts/web:  node tests/web/measure.js [seconds]
'use strict';

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const zlib = require('node:zlib');
const {chromium} = require('playwright-core');
const {root, serve, chromiumPath} = require('./support.js');

const pageDir = process.env.WORMPIT_WEB_DIR || path.join(root, 'build-web');
const seconds = Number(process.argv[2] || 10);

// CPU seconds (user + system) of every process started with this profile folder.
function browserCpuSeconds(profile) {
  const hz = 100;  // USER_HZ on Linux
  let total = 0;
  for (const pid of fs.readdirSync('/proc').filter((p) => /^\d+$/.test(p))) {
    try {
      const cmdline = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8');
      if (!cmdline.includes(profile)) continue;
      const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      total += (Number(fields[11]) + Number(fields[12])) / hz;
    } catch {
      // gone meanwhile
    }
  }
  return total;
}

// The browser's CPU (all its processes) and the page's main thread (its tasks: the program,
// the sound callbacks, the page's scripts), each as a share of one core.
async function cpuShare(profile, cdp, ms, during) {
  const taskSeconds = async () => {
    const {metrics} = await cdp.send('Performance.getMetrics');
    return metrics.find((m) => m.name === 'TaskDuration').value;
  };
  const start = browserCpuSeconds(profile), startTasks = await taskSeconds();
  const begun = Date.now();
  await during(ms);
  const elapsed = (Date.now() - begun) / 1000;
  const browser = (browserCpuSeconds(profile) - start) / elapsed;
  const page = (await taskSeconds() - startTasks) / elapsed;
  return `browser ${(100 * browser).toFixed(1)} %, page main thread ${(100 * page).toFixed(1)} % of a core`;
}

async function main() {
  const files = fs.readdirSync(pageDir).filter((f) => fs.statSync(path.join(pageDir, f)).isFile());
  let bytes = 0, gzipped = 0;
  for (const f of files) {
    const content = fs.readFileSync(path.join(pageDir, f));
    bytes += content.length;
    gzipped += zlib.gzipSync(content, {level: 9}).length;
    console.log(`  ${f}: ${content.length} bytes (${zlib.gzipSync(content, {level: 9}).length} gzipped)`);
  }
  console.log(`download: ${bytes} bytes, ${gzipped} gzipped`);

  const server = await serve(pageDir);
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'wormpit-measure-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: chromiumPath(),
    headless: true,
    viewport: {width: 960, height: 760},
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
           '--disable-component-update', '--disable-sync'],
  });
  const page = context.pages()[0] || await context.newPage();
  const wait = (ms) => page.waitForTimeout(ms);
  const cdp = await context.newCDPSession(page);
  await cdp.send('Performance.enable');
  await page.goto(`${server.url}blank`).catch(() => {});
  console.log(`CPU, an empty page: ${await cpuShare(profile, cdp, seconds * 1000, wait)}`);
  const begun = Date.now();
  await page.goto(server.url);
  // The title menu is up once the picture stops being black.
  await page.waitForFunction(() => {
    const rgba = document.getElementById('screen').getContext('2d').getImageData(0, 0, 320, 200).data;
    for (let i = 0; i < rgba.length; i += 4) if (rgba[i] || rgba[i + 1] || rgba[i + 2]) return true;
    return false;
  }, null, {polling: 10});
  console.log(`load to title menu: ${Date.now() - begun} ms`);

  console.log(`CPU, title menu waiting: ${await cpuShare(profile, cdp, seconds * 1000, wait)}`);

  await page.keyboard.press('Space');
  await wait(300);
  await page.keyboard.press('Enter');
  // Both worms turn in small squares, away from each other and the walls.
  const steer = async (ms) => {
    const blue = ['ArrowUp', 'ArrowRight', 'ArrowDown', 'ArrowLeft'];
    const red = ['KeyW', 'KeyA', 'KeyS', 'KeyD'];
    for (let i = 0, end = Date.now() + ms; Date.now() < end; ++i) {
      // Held past a tick of the play loop, which looks at the keys held.
      await page.keyboard.down(blue[i % 4]);
      await page.keyboard.down(red[i % 4]);
      await wait(150);
      await page.keyboard.up(blue[i % 4]);
      await page.keyboard.up(red[i % 4]);
      await wait(130);
    }
  };
  await wait(500);
  const before = await page.evaluate(() => ({frames: Module.wormpitAudio.frames, at: performance.now(),
                                             device: Module.wormpitAudio.device()}));
  console.log(`CPU, two worms playing: ${await cpuShare(profile, cdp, seconds * 1000, steer)}`);
  const audio = await page.evaluate(() => Module.wormpitAudio);
  const after = await page.evaluate(() => ({at: performance.now(), device: Module.wormpitAudio.device()}));
  console.log(`device clock: ${(after.device - before.device).toFixed(2)} s; ${JSON.stringify(audio)}`);
  const played = (audio.frames - before.frames) / audio.rate, elapsed = (after.at - before.at) / 1000;
  console.log(`sound while playing: ${played.toFixed(2)} s in ${elapsed.toFixed(2)} s, peak ${audio.peak.toFixed(3)}`);

  await context.close();
  await server.close();
  fs.rmSync(profile, {recursive: true, force: true});
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
