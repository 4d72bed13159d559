// The page's figures for docs/performance.md: what a visitor downloads, how long the page takes
// to show the title menu, and the CPU the browser uses while the title waits (after the start
// click) and while two worms play. Run after ./scripts/web:  node tests/web/measure.js [seconds]
'use strict';

const fs = require('node:fs');
const path = require('node:path');
const zlib = require('node:zlib');
const {root, serve, launchChromium, statusIs} = require('./support.js');

const pageDir = process.env.WORMPIT_WEB_DIR || path.join(root, 'build-web');
const seconds = Number(process.argv[2] || 10);

// CPU seconds (user + system) of the browser started with `marker` on its command line and of
// all its descendants (renderers, the GPU and audio processes, the zygotes).
function browserCpuSeconds(marker) {
  const hz = 100;  // USER_HZ on Linux
  const processes = [];
  for (const pid of fs.readdirSync('/proc').filter((p) => /^\d+$/.test(p))) {
    try {
      const cmdline = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8');
      const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      processes.push({pid: Number(pid), parent: Number(fields[1]), marked: cmdline.includes(marker),
                      cpu: (Number(fields[11]) + Number(fields[12])) / hz});
    } catch {
      // gone meanwhile
    }
  }
  const ours = new Set(processes.filter((p) => p.marked).map((p) => p.pid));
  for (let grown = true; grown;) {
    grown = false;
    for (const p of processes) {
      if (!ours.has(p.pid) && ours.has(p.parent)) {
        ours.add(p.pid);
        grown = true;
      }
    }
  }
  return processes.filter((p) => ours.has(p.pid)).reduce((sum, p) => sum + p.cpu, 0);
}

// The browser's CPU (all its processes) and the page's main thread (its tasks: the program,
// the sound callbacks, the page's scripts), each as a share of one core.
async function cpuShare(marker, cdp, ms, during) {
  const taskSeconds = async () => {
    const {metrics} = await cdp.send('Performance.getMetrics');
    return metrics.find((m) => m.name === 'TaskDuration').value;
  };
  const start = browserCpuSeconds(marker), startTasks = await taskSeconds();
  const begun = Date.now();
  await during(ms);
  const elapsed = (Date.now() - begun) / 1000;
  const browser = (browserCpuSeconds(marker) - start) / elapsed;
  const page = (await taskSeconds() - startTasks) / elapsed;
  return `browser ${(100 * browser).toFixed(1)} %, page main thread ${(100 * page).toFixed(1)} % of a core`;
}

async function main() {
  const files = fs.readdirSync(pageDir, {recursive: true}).filter((f) => fs.statSync(path.join(pageDir, f)).isFile());
  let bytes = 0, gzipped = 0, brotli = 0;
  for (const f of files) {
    const content = fs.readFileSync(path.join(pageDir, f));
    const gz = zlib.gzipSync(content, {level: 9}).length;
    const br = zlib.brotliCompressSync(content, {params: {[zlib.constants.BROTLI_PARAM_QUALITY]: 11}}).length;
    bytes += content.length;
    gzipped += gz;
    brotli += br;
    console.log(`  ${f}: ${content.length} bytes (${gz} gzipped, ${br} brotli)`);
  }
  console.log(`download: ${bytes} bytes, ${gzipped} gzipped, ${brotli} brotli`);

  const server = await serve(pageDir);
  const marker = `--wormpit-measure-${process.pid}`;  // a switch the browser ignores, to find it by
  const browser = await launchChromium([marker]);
  const context = await browser.newContext({viewport: {width: 960, height: 760}});
  const page = await context.newPage();
  const wait = (ms) => page.waitForTimeout(ms);
  const cdp = await context.newCDPSession(page);
  await cdp.send('Performance.enable');
  await page.goto(`${server.url}blank`).catch(() => {});
  console.log(`CPU, an empty page: ${await cpuShare(marker, cdp, seconds * 1000, wait)}`);
  const begun = Date.now();
  await page.goto(server.url);
  // The title menu is up once the picture stops being black.
  await page.waitForFunction(() => {
    const rgba = document.getElementById('screen').getContext('2d').getImageData(0, 0, 320, 200).data;
    for (let i = 0; i < rgba.length; i += 4) if (rgba[i] || rgba[i + 1] || rgba[i + 2]) return true;
    return false;
  }, null, {polling: 10});
  console.log(`load to title menu: ${Date.now() - begun} ms`);
  // The start screen: the program's clock goes on (and the sound starts) with the click.
  await statusIs(page);
  await page.click('#start');

  console.log(`CPU, title menu waiting: ${await cpuShare(marker, cdp, seconds * 1000, wait)}`);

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
  console.log(`CPU, two worms playing: ${await cpuShare(marker, cdp, seconds * 1000, steer)}`);
  const audio = await page.evaluate(() => Module.wormpitAudio);
  const after = await page.evaluate(() => ({at: performance.now(), device: Module.wormpitAudio.device()}));
  console.log(`device clock: ${(after.device - before.device).toFixed(2)} s; ${JSON.stringify(audio)}`);
  const played = (audio.frames - before.frames) / audio.rate, elapsed = (after.at - before.at) / 1000;
  console.log(`sound while playing: ${played.toFixed(2)} s in ${elapsed.toFixed(2)} s, peak ${audio.peak.toFixed(3)}`);

  await browser.close();
  await server.close();
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
