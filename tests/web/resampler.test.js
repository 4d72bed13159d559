// The page's resampler from the machine's 49,716 Hz to the rates sound devices run at: tones in
// the pass band come out at their level and nothing else with them; tones above the device's
// Nyquist frequency (which a linear interpolation folds back into the audible band) are
// stopped; a stream given and taken in blocks of any size comes out the same, of its length.
'use strict';

const assert = require('node:assert/strict');
const path = require('node:path');
const {test} = require('node:test');
const {root} = require('./support.js');

const WormpitResampler = require(path.join(root, 'wormpit/backends/web/resampler.js'));

const kMachineRate = 49716;
// What a good resampler of this length does: flat within 0.1 dB up to the pass band's edge,
// at least 80 dB down from the stop band's beginning (the device's Nyquist frequency), and no
// more than -80 dB of anything but the tone passed.
const kFlatDb = 0.1, kStopDb = -80;
// Device rates below the machine's (the band above their Nyquist frequency must go) and above
// it (the images of the machine's own band must go).
const kDeviceRates = [22050, 44100, 48000, 96000];
const kPassShare = 0.8;

function tone(hz, seconds, amplitude = 0.5) {
  const samples = new Int16Array(Math.floor(seconds * kMachineRate));
  for (let i = 0; i < samples.length; ++i) samples[i] = Math.round(amplitude * 32767 * Math.sin(2 * Math.PI * hz * i / kMachineRate));
  return samples;
}

function resampled(input, rate) {
  const resampler = new WormpitResampler(kMachineRate, rate);
  resampler.take(input);
  const output = new Float32Array(Math.ceil(input.length * rate / kMachineRate) + 2);
  return output.subarray(0, resampler.make(output, 0, output.length));
}

const db = (ratio) => 20 * Math.log10(ratio);

// The sine at `hz` nearest to `y` (least squares over the steady part): its amplitude and the
// RMS of what is left.
function fitTone(y, hz, rate) {
  const from = Math.floor(y.length / 10), to = y.length - Math.floor(y.length / 10);
  let cc = 0, ss = 0, cs = 0, yc = 0, ys = 0;
  for (let i = from; i < to; ++i) {
    const w = 2 * Math.PI * hz * i / rate, c = Math.cos(w), s = Math.sin(w);
    cc += c * c; ss += s * s; cs += c * s; yc += y[i] * c; ys += y[i] * s;
  }
  const det = cc * ss - cs * cs, a = (yc * ss - ys * cs) / det, b = (ys * cc - yc * cs) / det;
  let left = 0;
  for (let i = from; i < to; ++i) {
    const w = 2 * Math.PI * hz * i / rate, e = y[i] - (a * Math.cos(w) + b * Math.sin(w));
    left += e * e;
  }
  return {amplitude: Math.hypot(a, b), residualRms: Math.sqrt(left / (to - from))};
}

function rms(y) {
  const from = Math.floor(y.length / 10), to = y.length - Math.floor(y.length / 10);
  let sum = 0;
  for (let i = from; i < to; ++i) sum += y[i] * y[i];
  return Math.sqrt(sum / (to - from));
}

test('pass band tones keep their level with nothing beside them', () => {
  for (const rate of kDeviceRates) {
    const edge = kPassShare * Math.min(rate, kMachineRate) / 2;
    for (const share of [0.002, 0.05, 0.3, 0.6, 0.9, 1.0]) {
      const hz = share * edge, fit = fitTone(resampled(tone(hz, 0.5), rate), hz, rate);
      const where = `${rate} Hz device, ${hz.toFixed(1)} Hz tone`;
      assert.ok(Math.abs(db(fit.amplitude / 0.5)) < kFlatDb, `${where}: ${db(fit.amplitude / 0.5)} dB`);
      assert.ok(db(fit.residualRms / (0.5 / Math.SQRT2)) < kStopDb, `${where}: ${db(fit.residualRms / (0.5 / Math.SQRT2))} dB beside it`);
    }
    // A constant comes out unchanged once the filter is past the stream's start.
    const level = resampled(new Int16Array(kMachineRate / 10).fill(-12345), rate);
    const taps = new WormpitResampler(kMachineRate, rate).taps;
    for (let i = taps; i < level.length; ++i) assert.ok(Math.abs(level[i] - -12345 / 32768) < 1e-6, `${rate}: ${level[i]}`);
  }
});

test('tones above the device\'s Nyquist frequency are stopped', () => {
  for (const rate of [22050, 44100, 48000]) {
    // A sweep of tones from the stop band's beginning to the machine's Nyquist frequency.
    for (let hz = rate / 2; hz < kMachineRate / 2; hz += 701) {
      const out = db(rms(resampled(tone(hz, 0.25), rate)) / (0.5 / Math.SQRT2));
      assert.ok(out < kStopDb, `${rate} Hz device, ${hz} Hz tone: ${out} dB`);
    }
  }
});

test('blocks of any size make the same stream of the right length', () => {
  const input = tone(1234.5, 2.0, 0.9);
  for (const rate of kDeviceRates) {
    const whole = resampled(input, rate);
    // Given in blocks of 1 to 1021 samples, taken 128 at a time as the device takes them.
    const resampler = new WormpitResampler(kMachineRate, rate);
    const blocks = new Float32Array(whole.length + 256);
    let made = 0;
    for (let at = 0, size = 1; at < input.length; size = size * 7 % 1021 + 1) {
      resampler.take(input.subarray(at, Math.min(at + size, input.length)));
      at += size;
      for (let n; (n = resampler.make(blocks, made, 128)) > 0;) made += n;
    }
    assert.deepEqual(blocks.subarray(0, made), whole, `${rate}`);
    // Two seconds of input make two seconds of output, less the look-ahead still pending.
    const pending = resampler.pending();
    assert.ok(pending > 0 && pending <= resampler.taps / 2 + 1, `${rate}: ${pending} pending`);
    assert.ok(Math.abs(whole.length - (2 * kMachineRate - pending) * rate / kMachineRate) <= 1, `${rate}: ${whole.length}`);
    resampler.reset();
    assert.equal(resampler.pending(), 0);
  }
});
