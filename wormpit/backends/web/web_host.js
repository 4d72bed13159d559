// The page's side of the browser backend: the canvas, the page's clock that stands still while
// the tab is hidden or the page holds it, the yield of the program's waits, and the sound output,
// which plays the samples the program queued and reports how far it got (the program's clock
// follows it).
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
    audio: null,
    closed: false,
    // The machine's rate, resampled to the device's.
    sourceRate: 49716,
    // The samples queued by the program and what the device did with them.
    sink: {open: false, sounding: false, chunks: [], queued: 0, takenAt: -1, lastFull: false, buffers: 0, short: 0},
    carry: null,       // queued samples taken out of the chunks, not yet used up
    phase: 0,          // position of the next output sample within `carry`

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

    // Moves queued samples into `carry` until it holds `count` (or the queue is empty).
    takeQueued: function(count) {
      var sink = WormpitPage.sink;
      var have = WormpitPage.carry.length;
      if (have >= count || sink.chunks.length === 0) return;
      var parts = [WormpitPage.carry];
      while (have < count && sink.chunks.length > 0) {
        var chunk = sink.chunks.shift();
        parts.push(chunk);
        have += chunk.length;
        sink.queued -= chunk.length;
      }
      var joined = new Float32Array(have);
      var at = 0;
      parts.forEach(function(part) { joined.set(part, at); at += part.length; });
      WormpitPage.carry = joined;
    },

    dropQueued: function() {
      var sink = WormpitPage.sink;
      sink.chunks = [];
      sink.queued = 0;
      WormpitPage.carry = new Float32Array(0);
      WormpitPage.phase = 0;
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
      node.onaudioprocess = function(event) {
        var out = event.outputBuffer.getChannelData(0);
        var sink = WormpitPage.sink;
        if (WormpitPage.closed || WormpitPage.hiddenSince !== null || !sink.open) {
          out.fill(0);
          return;
        }
        var frames = out.length;
        // Source samples for the whole buffer, linear interpolation needing one past the last.
        var needed = Math.floor(WormpitPage.phase + (frames - 1) * ratio) + 2;
        WormpitPage.takeQueued(needed);
        var source = WormpitPage.carry;
        var full = source.length >= needed;
        var made = full ? frames : Math.max(0, Math.min(frames, Math.floor((source.length - 2 - WormpitPage.phase) / ratio) + 1));
        var peak = stats.peak, energy = 0;
        for (var j = 0; j < made; ++j) {
          var x = WormpitPage.phase + j * ratio;
          var k = Math.floor(x);
          var f = x - k;
          var v = source[k] * (1 - f) + source[k + 1] * f;
          out[j] = v;
          if (Math.abs(v) > peak) peak = Math.abs(v);
          energy += v * v;
        }
        out.fill(0, made);
        stats.peak = peak;
        stats.energy += energy;
        stats.frames += made;
        if (full) {
          var next = WormpitPage.phase + frames * ratio;
          var used = Math.floor(next);
          WormpitPage.carry = source.slice(used);
          WormpitPage.phase = next - used;
        } else {
          // Ran dry: the next sound starts afresh.
          WormpitPage.carry = new Float32Array(0);
          WormpitPage.phase = 0;
          // Silence is skipped sound only once sound has come (not while the first is on its way).
          if (sink.sounding) stats.skipped += frames - made;
          sink.short += 1;
        }
        sink.buffers += 1;
        sink.lastFull = full;
        sink.takenAt = WormpitPage.now();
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
    WormpitPage.phase = 0;
    WormpitPage.audio = null;
    WormpitPage.closed = false;
    WormpitPage.holds = {};
    WormpitPage.hiddenSince = null;
    // The first moments are counted from the program's first wait, not from its loading.
    WormpitPage.startAt = Module['wormpitHoldStart'] ? Infinity : null;
    Module['wormpitBegin'] = WormpitPage.begin;
    Module['wormpitHold'] = WormpitPage.hold;
    // What the sound output did, for tests and measurements: the loudest sample, the sum of the
    // samples' squares, the frames played and skipped (silence where the queue had run dry),
    // the device's rate and (once sound runs) its clock.
    Module['wormpitAudio'] = {peak: 0, energy: 0, frames: 0, skipped: 0, rate: 0};
    document.addEventListener('visibilitychange', WormpitPage.onVisibility);
    WormpitPage.onVisibility();
    ['keydown', 'mousedown', 'touchstart'].forEach(function(type) {
      window.addEventListener(type, WormpitPage.startAudio, true);
    });
    // A fresh run asked for by a click starts its sound at once.
    if (WormpitPage.startAt === null) WormpitPage.startAudio();
  },

  wormpit_web_close__deps: ['$WormpitPage'],
  wormpit_web_close: function() {
    WormpitPage.closed = true;
    document.removeEventListener('visibilitychange', WormpitPage.onVisibility);
    ['keydown', 'mousedown', 'touchstart'].forEach(function(type) {
      window.removeEventListener(type, WormpitPage.startAudio, true);
    });
    if (WormpitPage.audio) {
      WormpitPage.audio.node.disconnect();
      WormpitPage.audio.context.close().catch(function() {});
    }
  },

  wormpit_web_audio_open__deps: ['$WormpitPage'],
  wormpit_web_audio_open: function(rate) {
    if (!(window.AudioContext || window.webkitAudioContext)) return 0;
    WormpitPage.sourceRate = rate;
    WormpitPage.sink.open = true;
    return 1;
  },

  wormpit_web_audio_queue__deps: ['$WormpitPage'],
  wormpit_web_audio_queue: function(samples, count) {
    var sink = WormpitPage.sink;
    // Until the visitor's first key or click there is no device: nothing waits for it.
    if (!sink.open || !WormpitPage.audio || count <= 0) return;
    var chunk = new Float32Array(count);
    var from = samples >> 1;
    for (var i = 0; i < count; ++i) chunk[i] = HEAP16[from + i] / 32768;
    sink.chunks.push(chunk);
    sink.queued += count;
    sink.sounding = true;
  },

  wormpit_web_audio_drop__deps: ['$WormpitPage'],
  wormpit_web_audio_drop: function() { WormpitPage.dropQueued(); },

  wormpit_web_audio_close__deps: ['$WormpitPage'],
  wormpit_web_audio_close: function() {
    WormpitPage.dropQueued();
    WormpitPage.sink.open = false;
    WormpitPage.sink.sounding = false;
  },

  wormpit_web_audio_position__deps: ['$WormpitPage'],
  wormpit_web_audio_position: function(position) {
    var sink = WormpitPage.sink;
    var at = position >> 3;
    HEAPF64[at] = sink.queued + Math.max(0, Math.floor(WormpitPage.carry.length - WormpitPage.phase));
    HEAPF64[at + 1] = sink.takenAt;
    HEAPF64[at + 2] = sink.lastFull ? 1 : 0;
    HEAPF64[at + 3] = sink.buffers;
    HEAPF64[at + 4] = sink.short;
  },

  wormpit_web_now_ms__deps: ['$WormpitPage'],
  wormpit_web_now_ms: function() { return WormpitPage.now(); },

  wormpit_web_sleep__deps: ['$WormpitPage'],
  wormpit_web_sleep: function(ms) {
    if (WormpitPage.startAt === Infinity) WormpitPage.startAt = performance.now() + WormpitPage.startLeadMs;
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
