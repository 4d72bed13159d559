// The page's side of the browser backend: the canvas, the page's clock that stands still while
// the tab is hidden or the page holds it, the yield of the program's waits, and the sound output.
mergeInto(LibraryManager.library, {
  $WormpitPage: {
    canvas: null,
    context: null,
    image: null,
    hiddenSince: null,  // the clock reading when the clock stopped (tab hidden, or held)
    hiddenTotal: 0,     // time stood still, left out of the clock
    holds: {},          // the page's reasons to hold the clock, by name
    startAt: null,      // while the page waits for its start gesture: when the clock stops
    wakeUp: null,       // resumes the sleeping program
    sleepTimer: null,
    clockTimer: null,
    audio: null,
    closed: false,
    // The machine's rate, resampled to the device's.
    sourceRate: 49716,
    carry: null,       // input samples not yet used up
    carryStart: 0,     // the place of carry[0] in the machine's stream since sound started
    phase: 0,          // position of the next output sample within `carry`
    lastAudioMs: -1e9, // when the sound device last asked for samples

    // Before the visitor's start gesture the program runs its first moments (its first picture
    // is drawn), then its clock stands still until the gesture, so no sound is lost unheard.
    startLeadMs: 100,

    now: function() {
      var t = performance.now();
      if (WormpitPage.startAt !== null && t >= WormpitPage.startAt) {
        WormpitPage.holds['start'] = true;
        if (WormpitPage.hiddenSince === null) WormpitPage.hiddenSince = WormpitPage.startAt;
        WormpitPage.startAt = null;
      }
      if (WormpitPage.hiddenSince !== null) t = WormpitPage.hiddenSince;
      return t - WormpitPage.hiddenTotal;
    },

    wake: function() {
      var wakeUp = WormpitPage.wakeUp;
      if (!wakeUp) return;
      WormpitPage.wakeUp = null;
      clearTimeout(WormpitPage.sleepTimer);
      // Never from inside a call of the program: the program resumes on its own turn.
      setTimeout(function() { callUserCallback(wakeUp); }, 0);
    },

    // The clock stands still while the tab is hidden or the page holds it.
    onVisibility: function() {
      if (document.hidden || Object.keys(WormpitPage.holds).length > 0) {
        if (WormpitPage.hiddenSince === null) WormpitPage.hiddenSince = performance.now();
        if (WormpitPage.audio) WormpitPage.audio.context.suspend().catch(function() {});
      } else if (WormpitPage.hiddenSince !== null) {
        WormpitPage.hiddenTotal += performance.now() - WormpitPage.hiddenSince;
        WormpitPage.hiddenSince = null;
        if (WormpitPage.audio) WormpitPage.audio.context.resume().catch(function() {});
        WormpitPage.wake();
      }
    },

    // The page holds the clock (`on`) or lets it go for one reason of its own.
    hold: function(reason, on) {
      if (on) WormpitPage.holds[reason] = true;
      else delete WormpitPage.holds[reason];
      WormpitPage.onVisibility();
    },

    // The visitor's start gesture: the clock goes on, and the sound starts with it.
    begin: function() {
      WormpitPage.startAt = null;
      WormpitPage.hold('start', false);
      WormpitPage.startAudio();
    },

    // Browsers let sound start only from a key press or a click.
    startAudio: function() {
      if (WormpitPage.audio || WormpitPage.closed) return;
      // Not every key counts as the visitor's consent (Esc does not): wait for one that does.
      if (navigator.userActivation && !navigator.userActivation.isActive) return;
      var AudioContextClass = window.AudioContext || window.webkitAudioContext;
      if (!AudioContextClass) return;
      var context = new AudioContextClass();
      // About 11 ms a buffer at the usual device rates (44.1 and 48 kHz).
      var node = context.createScriptProcessor(512, 0, 1);
      var ratio = WormpitPage.sourceRate / context.sampleRate;
      var stats = Module['wormpitAudio'];
      var start = null;  // the device's time of the first buffer
      // Source samples from `render` appended to `carry`, as a Float32Array.
      function render(count, keep) {
        var pointer = _wormpit_web_render_audio(count);
        if (!pointer) return false;
        if (!keep) return true;
        var fresh = HEAP16.subarray(pointer >> 1, (pointer >> 1) + count);
        var source = new Float32Array(WormpitPage.carry.length + count);
        source.set(WormpitPage.carry);
        for (var i = 0; i < count; ++i) source[WormpitPage.carry.length + i] = fresh[i] / 32768;
        WormpitPage.carry = source;
        return true;
      }
      node.onaudioprocess = function(event) {
        var out = event.outputBuffer.getChannelData(0);
        if (WormpitPage.closed || WormpitPage.hiddenSince !== null) {
          out.fill(0);
          return;
        }
        WormpitPage.lastAudioMs = performance.now();
        var frames = out.length;
        var due = event.playbackTime !== undefined ? event.playbackTime : context.currentTime;
        if (start === null) start = due;
        // The device's clock is the emulated clock's: buffers the page missed (a busy page
        // gets fewer calls) still pass in emulated time, and their sound is skipped.
        var position = (due - start) * WormpitPage.sourceRate;
        var cursor = WormpitPage.carryStart + WormpitPage.phase;
        if (position > cursor + frames * ratio) {
          var missed = Math.floor(position) - WormpitPage.carryStart - WormpitPage.carry.length;
          if (missed > 0 && !render(missed, false)) return out.fill(0);
          WormpitPage.carryStart = Math.floor(position);
          WormpitPage.carry = new Float32Array(0);
          WormpitPage.phase = position - Math.floor(position);
          stats.skipped += frames;
        }
        var needed = Math.floor(WormpitPage.phase + (frames - 1) * ratio) + 2 - WormpitPage.carry.length;
        if (needed > 0 && !render(needed, true)) return out.fill(0);
        var source = WormpitPage.carry;
        // Linear interpolation between the machine's samples.
        var peak = stats.peak, energy = 0;
        for (var j = 0; j < frames; ++j) {
          var x = WormpitPage.phase + j * ratio;
          var k = Math.floor(x);
          var f = x - k;
          var v = source[k] * (1 - f) + source[k + 1] * f;
          out[j] = v;
          if (Math.abs(v) > peak) peak = Math.abs(v);
          energy += v * v;
        }
        stats.peak = peak;
        stats.energy += energy;
        stats.frames += frames;
        var next = WormpitPage.phase + frames * ratio;
        var used = Math.floor(next);
        WormpitPage.carry = source.slice(used);
        WormpitPage.carryStart += used;
        WormpitPage.phase = next - used;
      };
      node.connect(context.destination);
      WormpitPage.audio = {context: context, node: node};
      stats.rate = context.sampleRate;
      stats.device = function() { return context.currentTime; };
      (WormpitPage.hiddenSince !== null ? context.suspend() : context.resume()).catch(function() {});
    },
  },

  $WormpitPage__deps: ['$callUserCallback'],
  wormpit_web_open__deps: ['$WormpitPage'],
  wormpit_web_open: function() {
    var canvas = document.getElementById('screen');
    canvas.width = 320;
    canvas.height = 200;
    WormpitPage.canvas = canvas;
    WormpitPage.context = canvas.getContext('2d', {alpha: false});
    WormpitPage.image = WormpitPage.context.createImageData(320, 200);
    WormpitPage.carry = new Float32Array(0);
    WormpitPage.carryStart = 0;
    WormpitPage.phase = 0;
    WormpitPage.audio = null;
    WormpitPage.closed = false;
    WormpitPage.holds = {};
    WormpitPage.hiddenSince = null;
    WormpitPage.startAt = Module['wormpitHoldStart'] ? performance.now() + WormpitPage.startLeadMs : null;
    Module['wormpitBegin'] = WormpitPage.begin;
    Module['wormpitHold'] = WormpitPage.hold;
    // What the sound output did, for tests and measurements: the loudest sample, the sum of the
    // samples' squares, the frames played and skipped, the device's rate and (once sound runs)
    // its clock.
    Module['wormpitAudio'] = {peak: 0, energy: 0, frames: 0, skipped: 0, rate: 0};
    document.addEventListener('visibilitychange', WormpitPage.onVisibility);
    WormpitPage.onVisibility();
    ['keydown', 'mousedown', 'touchstart'].forEach(function(type) {
      window.addEventListener(type, WormpitPage.startAudio, true);
    });
    // A fresh run asked for by a click starts its sound at once.
    if (WormpitPage.startAt === null) WormpitPage.startAudio();
    // The clock's own timer, for as long as no sound device drives it.
    // Held by the page, the machine still catches up with the clock's reading (a busy page may
    // hold it before the program's first picture is drawn), and goes no further.
    WormpitPage.clockTimer = setInterval(function() {
      if (WormpitPage.closed || document.hidden || WormpitPage.wakeUp === null) return;
      var audio = WormpitPage.audio;
      var driven = audio && audio.context.state === 'running' && performance.now() - WormpitPage.lastAudioMs < 200;
      if (!driven) _wormpit_web_run_clock();
    }, 10);
  },

  wormpit_web_close__deps: ['$WormpitPage'],
  wormpit_web_close: function() {
    WormpitPage.closed = true;
    clearInterval(WormpitPage.clockTimer);
    document.removeEventListener('visibilitychange', WormpitPage.onVisibility);
    ['keydown', 'mousedown', 'touchstart'].forEach(function(type) {
      window.removeEventListener(type, WormpitPage.startAudio, true);
    });
    if (WormpitPage.audio) {
      WormpitPage.audio.node.disconnect();
      WormpitPage.audio.context.close().catch(function() {});
    }
  },

  wormpit_web_now_ms__deps: ['$WormpitPage'],
  wormpit_web_now_ms: function() { return WormpitPage.now(); },

  wormpit_web_sleep__deps: ['$WormpitPage'],
  wormpit_web_sleep: function(ms) {
    Asyncify.handleSleep(function(wakeUp) {
      WormpitPage.wakeUp = wakeUp;
      // While the tab is hidden only its coming back wakes the program.
      if (WormpitPage.hiddenSince === null) {
        WormpitPage.sleepTimer = setTimeout(function() {
          WormpitPage.wakeUp = null;
          callUserCallback(wakeUp);
        }, ms);
      }
    });
  },

  // The page shows that the program ended and offers a fresh run; Module.wormpitPlayAgain()
  // starts it.
  wormpit_web_wait_for_again__deps: ['$WormpitPage'],
  wormpit_web_wait_for_again: function() {
    Asyncify.handleSleep(function(wakeUp) {
      Module['wormpitPlayAgain'] = function() {
        Module['wormpitPlayAgain'] = null;
        setTimeout(function() { callUserCallback(wakeUp); }, 0);
      };
      if (Module['onWormpitEnded']) Module['onWormpitEnded']();
    });
  },

  wormpit_web_wake__deps: ['$WormpitPage'],
  wormpit_web_wake: function() { WormpitPage.wake(); },

  wormpit_web_present__deps: ['$WormpitPage'],
  wormpit_web_present: function(rgb) {
    var data = WormpitPage.image.data;
    for (var i = 0, j = rgb; i < 320 * 200 * 4; i += 4, j += 3) {
      data[i] = HEAPU8[j];
      data[i + 1] = HEAPU8[j + 1];
      data[i + 2] = HEAPU8[j + 2];
      data[i + 3] = 255;
    }
    WormpitPage.context.putImageData(WormpitPage.image, 0, 0);
  },

  wormpit_web_set_cursor_hidden__deps: ['$WormpitPage'],
  wormpit_web_set_cursor_hidden: function(hidden) {
    WormpitPage.canvas.style.cursor = hidden ? 'none' : '';
  },

  // The page shows it (a network game's "waiting for red...", how it ended).
  wormpit_web_note: function(text) {
    if (Module['onWormpitNote']) Module['onWormpitNote'](UTF8ToString(text));
  },

  wormpit_web_picture_rect__deps: ['$WormpitPage'],
  wormpit_web_picture_rect: function(rect) {
    var r = WormpitPage.canvas.getBoundingClientRect();
    HEAPF64[(rect >> 3)] = r.left;
    HEAPF64[(rect >> 3) + 1] = r.top;
    HEAPF64[(rect >> 3) + 2] = r.width;
    HEAPF64[(rect >> 3) + 3] = r.height;
    return 1;
  },
});
