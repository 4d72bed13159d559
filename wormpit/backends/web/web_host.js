// The page's side of the browser backend: the canvas, the page's clock that stands still while
// the tab is hidden or the page holds it, the yield of the program's waits, and the sound output,
// which plays the samples the program queued and reports how far it got (the program's clock
// follows it).
mergeInto(LibraryManager.library, {
  $WormpitPage: {
    canvas: null,
    context: null,
    image: null,  // the program's RGBA picture, seen in place in its memory
    hiddenSince: null,  // the clock reading when the clock stopped (tab hidden, or held)
    hiddenTotal: 0,     // time stood still, left out of the clock
    holds: {},          // the page's reasons to hold the clock, by name
    startAt: null,      // while the page waits for its start gesture: when the clock stops
    wakeUp: null,       // resumes the sleeping program
    sleepTimer: null,
    audio: null,       // the sound device: its context and (once its processor is loaded) its node
    closed: false,
    // The machine's sound at its own rate, posted to the device's processor in blocks (which
    // resamples it on the audio thread), and what the processor last reported. A drop starts a
    // new epoch: the processor forgets what it holds, and its reports of an older epoch count
    // nothing the program queued since. Posting costs the page's thread about as much for a few
    // samples as for many, so the program's small pieces wait in `pending` while the processor
    // holds more than kLowSamples (23 ms) and there are fewer than kPostSamples (41 ms) of them;
    // a sleep of the program that would let the processor run low posts them first.
    sink: {open: false, rate: 0, epoch: 0, sent: 0, pending: null, pendingCount: 0, report: null,
           takenAt: -1, lastFull: false, buffers: 0, short: 0},
    kLowSamples: 1152,
    kPostSamples: 2048,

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

    dropQueued: function() {
      var sink = WormpitPage.sink;
      sink.epoch += 1;
      sink.sent = 0;
      sink.pendingCount = 0;
      var audio = WormpitPage.audio;
      if (audio && audio.node) audio.node.port.postMessage({epoch: sink.epoch});
    },

    // The machine's samples queued and not yet played, as far as the page knows, with those the
    // processor's resampler holds for its look-ahead; a device that ran dry (what it holds is
    // no more than that look-ahead) has nothing queued.
    deviceQueued: function() {
      var sink = WormpitPage.sink, report = sink.report;
      var queued = WormpitPage.postedQueued() + sink.pendingCount;
      return report && queued <= report.lookAhead ? 0 : queued;
    },

    postedQueued: function() {
      var sink = WormpitPage.sink, report = sink.report;
      if (!report || report.epoch !== sink.epoch) return sink.sent;
      return report.held + sink.sent - report.received;
    },

    // What the processor holds now: what it held at its last report and was posted since, less
    // what it has played since that report (as far as the page's clock tells).
    processorHolds: function() {
      var sink = WormpitPage.sink;
      var played = sink.takenAt < 0 ? 0 : (WormpitPage.now() - sink.takenAt) * sink.rate / 1000;
      return Math.max(0, WormpitPage.postedQueued() - played);
    },

    // Posts what is pending when the processor would hold less than kLowSamples after `ms`.
    postIfLowIn: function(ms) {
      var sink = WormpitPage.sink;
      if (sink.pendingCount > 0 && WormpitPage.processorHolds() < WormpitPage.kLowSamples + ms * sink.rate / 1000) {
        WormpitPage.postPending();
      }
    },

    postPending: function() {
      var sink = WormpitPage.sink, audio = WormpitPage.audio;
      var block = sink.pending.slice(0, sink.pendingCount);
      audio.node.port.postMessage({epoch: sink.epoch, rate: sink.rate, block: block}, [block.buffer]);
      sink.sent += sink.pendingCount;
      sink.pendingCount = 0;
    },

    // The processor's report of the 1,024 frames it played last (eight render quanta).
    onReport: function(report) {
      var sink = WormpitPage.sink;
      sink.report = report;
      sink.takenAt = WormpitPage.now();
      sink.buffers += 1;
      if (!report.full) sink.short += 1;
      sink.lastFull = report.full;
      var stats = Module['wormpitAudio'];
      for (var name in report.totals) stats[name] = report.totals[name];
      stats.queuedMs = 1000 * WormpitPage.deviceQueued() / WormpitPage.sink.rate;
    },

    // The sound device's processor, run on the audio thread (its source is this function's,
    // given the resampler's class): it resamples the machine's blocks the page posts, in order,
    // to the device's rate and plays them, silence when they run out, and every eight render
    // quanta (1,024 frames, 23 ms) reports the machine's samples it holds, whether those quanta
    // were all sound, and its totals since it started.
    sinkProcessor: function(Resampler) {
      var kReportQuanta = 8;
      class WormpitSink extends AudioWorkletProcessor {
        constructor() {
          super();
          this.resampler = null;
          this.epoch = 0;
          this.received = 0;  // the machine's samples posted in this epoch
          this.sounding = false;
          this.quanta = 0;
          this.full = true;
          // The loudest sample, the sum of the samples' squares, the frames of sound played, the
          // frames of silence where sound was due and the render quanta that fell short so.
          this.totals = {peak: 0, energy: 0, frames: 0, skipped: 0, underruns: 0};
          this.port.onmessage = (event) => this.take(event.data);
        }
        take(message) {
          if (message.epoch !== this.epoch) {
            this.epoch = message.epoch;
            if (this.resampler) this.resampler.reset();
            this.received = 0;
          }
          if (!message.block) return;
          if (!this.resampler || this.resampler.inputRate !== message.rate) {
            this.resampler = new Resampler(message.rate, sampleRate);
          }
          this.resampler.take(message.block);
          this.received += message.block.length;
          this.sounding = true;
        }
        process(inputs, outputs) {
          var out = outputs[0][0], totals = this.totals, resampler = this.resampler;
          var made = resampler ? resampler.make(out, 0, out.length) : 0;
          var energy = 0, peak = totals.peak;
          for (var i = 0; i < made; ++i) {
            var v = out[i];
            energy += v * v;
            if (Math.abs(v) > peak) peak = Math.abs(v);
          }
          out.fill(0, made);
          totals.peak = peak;
          totals.energy += energy;
          totals.frames += made;
          if (made < out.length) {
            this.full = false;
            // Silence is skipped sound only once sound has come (not while the first is on its way).
            if (this.sounding) {
              totals.skipped += out.length - made;
              totals.underruns += 1;
            }
          }
          if (++this.quanta === kReportQuanta) {
            this.port.postMessage({epoch: this.epoch, received: this.received, held: resampler ? resampler.pending() : 0,
                                   lookAhead: resampler ? resampler.half : 0, full: this.full, totals: totals});
            this.quanta = 0;
            this.full = true;
          }
          return true;
        }
      }
      registerProcessor('wormpit-sink', WormpitSink);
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
      var audio = {context: context, node: null};
      WormpitPage.audio = audio;
      var stats = Module['wormpitAudio'];
      stats.rate = context.sampleRate;
      stats.device = function() { return context.currentTime; };
      // A processor on the audio thread plays the sound: the page's own thread, busy with the
      // program, never holds the device up. Browsers give it only on a secure page (https or
      // this machine).
      if (!context.audioWorklet) {
        stats.problem = 'no AudioWorklet here (the page must come over https or from this machine)';
        return;
      }
      var source = URL.createObjectURL(new Blob(['(' + WormpitPage.sinkProcessor + ')(' + WormpitResampler + ');'],
                                                {type: 'application/javascript'}));
      context.audioWorklet.addModule(source).then(function() {
        URL.revokeObjectURL(source);
        if (WormpitPage.audio !== audio) return;  // closed meanwhile
        var node = new AudioWorkletNode(context, 'wormpit-sink',
                                        {numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [1]});
        node.port.onmessage = function(event) { WormpitPage.onReport(event.data); };
        node.connect(context.destination);
        audio.node = node;
      }).catch(function(error) {
        stats.problem = 'the sound processor did not load: ' + error;
      });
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
    WormpitPage.image = null;
    WormpitPage.audio = null;
    WormpitPage.sink.report = null;
    WormpitPage.closed = false;
    WormpitPage.holds = {};
    WormpitPage.hiddenSince = null;
    // The first moments are counted from the program's first wait, not from its loading.
    WormpitPage.startAt = Module['wormpitHoldStart'] ? Infinity : null;
    Module['wormpitBegin'] = WormpitPage.begin;
    Module['wormpitHold'] = WormpitPage.hold;
    // What the sound output did, for tests, measurements and the page's debug line: the loudest
    // sample, the sum of the samples' squares, the frames played and skipped (silence where the
    // queue had run dry) and the render quanta that ran dry so, the device's rate and (once
    // sound runs) its clock and the milliseconds queued for it; `problem` says why there is none.
    Module['wormpitAudio'] = {peak: 0, energy: 0, frames: 0, skipped: 0, underruns: 0, rate: 0};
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
    var audio = WormpitPage.audio;
    if (audio) {
      if (audio.node) audio.node.disconnect();
      audio.context.close().catch(function() {});
    }
  },

  wormpit_web_audio_open__deps: ['$WormpitPage'],
  wormpit_web_audio_open: function(rate) {
    if (!(window.AudioContext || window.webkitAudioContext)) return 0;
    WormpitPage.sink.open = true;
    WormpitPage.sink.rate = rate;
    if (!WormpitPage.sink.pending) WormpitPage.sink.pending = new Int16Array(4 * WormpitPage.kPostSamples);
    return 1;
  },

  // The machine's samples (at the rate the sound was opened with), posted to the device's
  // processor; dropped while there is no device to play them (until the visitor's first key
  // or click makes it).
  wormpit_web_audio_queue__deps: ['$WormpitPage'],
  wormpit_web_audio_queue: function(samples, count) {
    var sink = WormpitPage.sink, audio = WormpitPage.audio;
    if (!sink.open || !audio || !audio.node || count <= 0) return;
    if (sink.pendingCount + count > sink.pending.length) {
      var grown = new Int16Array(2 * (sink.pendingCount + count));
      grown.set(sink.pending.subarray(0, sink.pendingCount));
      sink.pending = grown;
    }
    sink.pending.set(HEAP16.subarray(samples >> 1, (samples >> 1) + count), sink.pendingCount);
    sink.pendingCount += count;
    if (sink.pendingCount >= WormpitPage.kPostSamples || WormpitPage.processorHolds() < WormpitPage.kLowSamples) {
      WormpitPage.postPending();
    }
  },

  wormpit_web_audio_drop__deps: ['$WormpitPage'],
  wormpit_web_audio_drop: function() { WormpitPage.dropQueued(); },

  wormpit_web_audio_close__deps: ['$WormpitPage'],
  wormpit_web_audio_close: function() {
    WormpitPage.dropQueued();
    WormpitPage.sink.open = false;
  },

  wormpit_web_audio_position__deps: ['$WormpitPage'],
  wormpit_web_audio_position: function(position) {
    var sink = WormpitPage.sink;
    var at = position >> 3;
    var audio = WormpitPage.audio;
    HEAPF64[at] = WormpitPage.postedQueued() + sink.pendingCount;
    HEAPF64[at + 1] = sink.takenAt;
    HEAPF64[at + 2] = sink.lastFull ? 1 : 0;
    HEAPF64[at + 3] = sink.buffers;
    HEAPF64[at + 4] = sink.short;
    HEAPF64[at + 5] = sink.report ? sink.report.lookAhead : -1;
    HEAPF64[at + 6] = sink.open && audio && audio.node ? 1 : 0;
  },

  wormpit_web_now_ms__deps: ['$WormpitPage'],
  wormpit_web_now_ms: function() { return WormpitPage.now(); },

  wormpit_web_sleep__deps: ['$WormpitPage'],
  wormpit_web_sleep: function(ms) {
    if (WormpitPage.startAt === Infinity) WormpitPage.startAt = performance.now() + WormpitPage.startLeadMs;
    WormpitPage.postIfLowIn(ms);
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
  // The picture is seen where the program keeps it (seen afresh when its memory grew, which
  // moves it), so nothing is copied but the rows put on the canvas.
  wormpit_web_present: function(rgba, first, end) {
    var image = WormpitPage.image;
    if (!image || image.data.buffer !== HEAPU8.buffer || image.data.byteOffset !== rgba) {
      image = WormpitPage.image = new ImageData(new Uint8ClampedArray(HEAPU8.buffer, rgba, 320 * 200 * 4), 320, 200);
    }
    WormpitPage.context.putImageData(image, 0, 0, 0, first, 320, end - first);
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
