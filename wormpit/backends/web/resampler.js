// The machine's sound at the sound device's rate, made on the audio thread: a band-limited
// interpolation (a sinc windowed by a Kaiser window, its phases tabulated and interpolated
// between), so that what the score has above the device's Nyquist frequency is filtered out
// rather than folded back into the audible band. Every input sample's place in time is kept
// exactly (the step is the ratio of the two rates as whole numbers), so a long stream never
// drifts. The sound device's processor takes its source from this class's text.
class WormpitResampler {
  constructor(inputRate, outputRate) {
    // The band passed flat ends at this share of the lower rate's Nyquist frequency; the band
    // stopped begins at that Nyquist frequency.
    const kPassShare = 0.8;
    // Taps for each output sample on a device at least as fast as the machine; a slower
    // device's narrower transition band takes as many more as the machine is faster.
    const kTaps = 64;
    // Rows of the table between two input samples.
    const kPhases = 256;
    // The Kaiser window's shape for about 90 dB in the stop band.
    const kKaiserBeta = 9;
    this.inputRate = inputRate;
    this.outputRate = outputRate;
    this.phaseCount = kPhases;
    this.half = Math.ceil(kTaps / 2 * Math.max(1, inputRate / outputRate));
    this.taps = 2 * this.half;
    const besselI0 = (x) => {
      let sum = 1, term = 1;
      for (let k = 1; k < 50 && term > 1e-12 * sum; ++k) {
        term *= (x / (2 * k)) * (x / (2 * k));
        sum += term;
      }
      return sum;
    };
    const cutoff = (1 + kPassShare) / 2 * (Math.min(inputRate, outputRate) / 2) / inputRate;
    // The filter's response `t` input samples from an output sample's instant.
    const response = (t) => {
      const edge = t / this.half;
      if (Math.abs(edge) >= 1) return 0;
      const x = 2 * cutoff * t;
      const sinc = x === 0 ? 1 : Math.sin(Math.PI * x) / (Math.PI * x);
      return 2 * cutoff * sinc * besselI0(kKaiserBeta * Math.sqrt(1 - edge * edge)) / besselI0(kKaiserBeta);
    };
    // Row p, tap i weighs the input sample half - 1 - i before the output instant's whole
    // part; each row passes a constant unchanged.
    this.phases = new Float32Array((kPhases + 1) * this.taps);
    const row = new Float64Array(this.taps);
    for (let p = 0; p <= kPhases; ++p) {
      let sum = 0;
      for (let i = 0; i < this.taps; ++i) sum += row[i] = response(p / kPhases + this.half - 1 - i);
      for (let i = 0; i < this.taps; ++i) this.phases[p * this.taps + i] = row[i] / sum;
    }
    this.reset();
  }

  // Forgets the stream: the next input is the first of a fresh one, after silence.
  reset() {
    this.history = new Float32Array(Math.max(4096, 2 * this.taps));
    this.historyStart = -this.taps;  // the stream's number of history[0]
    this.taken = 0;                  // input samples taken
    this.filled = this.taps;         // history's samples held
    // The next output sample's instant in input samples: whole + part / outputRate.
    this.whole = 0;
    this.part = 0;
  }

  // Takes `input`, the machine's samples (an Int16Array, full scale ±32,768).
  take(input) {
    const unused = this.whole - this.half + 1 - this.historyStart;
    if (this.filled + input.length > this.history.length) {
      // What no output sample needs any more goes; the rest moves to the front.
      const kept = this.filled - unused;
      if (kept + input.length > this.history.length) {
        const grown = new Float32Array(2 * (kept + input.length));
        grown.set(this.history.subarray(unused, this.filled));
        this.history = grown;
      } else {
        this.history.copyWithin(0, unused, this.filled);
      }
      this.historyStart += unused;
      this.filled = kept;
    }
    for (let i = 0; i < input.length; ++i) this.history[this.filled + i] = input[i] / 32768;
    this.filled += input.length;
    this.taken += input.length;
  }

  // Writes up to `count` output samples (full scale ±1) into `output` from `at` on, as far as
  // the input taken makes them; returns how many.
  make(output, at, count) {
    const taps = this.taps, phases = this.phases, history = this.history;
    let made = 0;
    for (; made < count && this.whole + this.half < this.taken; ++made) {
      const place = this.part * this.phaseCount / this.outputRate;
      const row = Math.floor(place), between = place - row;
      const before = row * taps, after = before + taps;
      const x = this.whole - this.half + 1 - this.historyStart;
      let near = 0, far = 0;
      for (let i = 0; i < taps; ++i) {
        near += history[x + i] * phases[before + i];
        far += history[x + i] * phases[after + i];
      }
      output[at + made] = near + (far - near) * between;
      this.part += this.inputRate;
      this.whole += Math.floor(this.part / this.outputRate);
      this.part %= this.outputRate;
    }
    return made;
  }

  // The input samples taken that no output sample has passed yet, from the next output
  // sample's instant to the end of the input (the filter's look-ahead and what waits to play).
  pending() {
    return this.taken - this.whole - this.part / this.outputRate;
  }
}

if (typeof module === 'object' && module.exports) module.exports = WormpitResampler;
