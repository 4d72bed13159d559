// The page's resampler as its sound processor runs it: one second of the machine's sound
// (49,716 samples, given 1,152 at a time) to a device's rate, taken 128 frames at a time, in
// the browser's JavaScript engine (node's). Prints the time for one second of sound.
//   node bench/web_resampler.js [seconds]
'use strict';

const path = require('node:path');
const WormpitResampler = require(path.join(__dirname, '..', 'wormpit/backends/web/resampler.js'));

const kMachineRate = 49716, kBlock = 1152, kQuantum = 128;
const seconds = Number(process.argv[2] || 20);
const second = new Int16Array(kMachineRate);
for (let i = 0; i < second.length; ++i) second[i] = Math.round(12000 * Math.sin(2 * Math.PI * 440 * i / kMachineRate));

for (const rate of [44100, 48000]) {
  const resampler = new WormpitResampler(kMachineRate, rate);
  const quantum = new Float32Array(kQuantum);
  const run = () => {
    for (let at = 0; at < second.length; at += kBlock) {
      resampler.take(second.subarray(at, Math.min(at + kBlock, second.length)));
      while (resampler.make(quantum, 0, kQuantum) === kQuantum);
    }
  };
  run();  // warmed up
  const begun = process.hrtime.bigint();
  for (let i = 0; i < seconds; ++i) run();
  const ms = Number(process.hrtime.bigint() - begun) / 1e6 / seconds;
  console.log(`${rate} Hz: ${ms.toFixed(2)} ms for one second of sound (${(ms / 10).toFixed(2)} % of a core)`);
}
