// The program's waits yield to the page with Asyncify, which keeps the stack only of the
// functions its list names (wormpit/backends/web/asyncify_only.txt); a wait reached through any
// other function would lose that function's place. Every page the tests open has its waits
// watched: each call of a wait records the program's stack, and when the browser closes every
// function seen on such a stack must be one the list names. The program's function numbers are
// named by the symbol map scripts/web writes beside it (build-emscripten/page/wormpit.wasm.symbols).
'use strict';

const crypto = require('node:crypto');
const fs = require('node:fs');
const path = require('node:path');

const root = path.resolve(__dirname, '..', '..');
// WORMPIT_WEB_BUILT: where the program beside a page elsewhere (WORMPIT_WEB_DIR) was built.
const kBuilt = process.env.WORMPIT_WEB_BUILT || path.join(root, 'build-emscripten', 'page');
const kList = path.join(root, 'wormpit', 'backends', 'web', 'asyncify_only.txt');
// The page's imports that yield to the browser (the web host's and the network link's).
const kWaits = ['wormpit_web_sleep', 'wormpit_web_wait_for_again', 'emscripten_sleep'];
// The table's trampolines, by which the glue's exception wrappers call back into the program,
// hold nothing of their own: a rewind passes through them by calling them again.
const kTrampoline = /^(legalstub\$)?dynCall_\w+$/;

// The names of the function imports of a wasm module, in their order (the first numbers).
function importedFunctions(wasm) {
  let at = 8;
  const uleb = () => {
    let value = 0, shift = 0, byte;
    do {
      byte = wasm[at++];
      value += (byte & 0x7f) * 2 ** shift;
      shift += 7;
    } while (byte & 0x80);
    return value;
  };
  const name = () => {
    const length = uleb();
    at += length;
    return wasm.toString('utf8', at - length, at);
  };
  while (at < wasm.length) {
    const id = wasm[at++];
    const size = uleb();
    if (id !== 2) {
      at += size;
      continue;
    }
    const imports = [];
    for (let count = uleb(); count > 0; --count) {
      const module = name(), field = name();
      const kind = wasm[at++];
      if (kind === 0) {
        uleb();
        imports.push({module, field});
      } else if (kind === 1) {
        at += 1;
        if (uleb() & 1) uleb();
        uleb();
      } else if (kind === 2) {
        if (uleb() & 1) uleb();
        uleb();
      } else {
        at += 2;
      }
    }
    return imports;
  }
  return [];
}

// A name pattern of the list as Asyncify matches it: '*' stands for any run of characters.
function patternMatcher(pattern) {
  const escaped = pattern.split('*').map((part) => part.replace(/[.+?^${}()|[\]\\]/g, '\\$&'));
  return new RegExp(`^${escaped.join('[^]*')}$`);
}

// What the page needs to watch its waits, or null when no built program is beside the page's
// (then there is no symbol map to name its functions by).
function waitWatch(listFile) {
  const wasmFile = path.join(kBuilt, 'wormpit.wasm'), symbolsFile = path.join(kBuilt, 'wormpit.wasm.symbols');
  if (!fs.existsSync(wasmFile) || !fs.existsSync(symbolsFile)) return null;
  const wasm = fs.readFileSync(wasmFile);
  const names = new Map();
  for (const line of fs.readFileSync(symbolsFile, 'utf8').split('\n')) {
    const colon = line.indexOf(':');
    // The map writes the characters of a name beyond letters and a few signs as \ and two hex digits.
    const name = line.slice(colon + 1).replace(/\\([0-9a-f]{2})/g, (_, hex) => String.fromCharCode(parseInt(hex, 16)));
    if (colon > 0) names.set(Number(line.slice(0, colon)), name);
  }
  const imports = importedFunctions(wasm);
  const waits = [];
  imports.forEach((entry, index) => {
    if (kWaits.includes(names.get(index))) waits.push(entry);
  });
  const patterns = fs.readFileSync(listFile, 'utf8').split('\n').map((l) => l.trim()).filter(Boolean)
    .map((p) => ({pattern: p, matches: patternMatcher(p)}));
  return {digest: crypto.createHash('sha256').update(wasm).digest('hex'), waits, names, patterns,
          firstDefined: imports.length};
}

// Runs in the page before its scripts: the waits of the built program are wrapped to record
// their stacks (each distinct one once) and report them to the test.
function pageWatch({digest, waits}) {
  Error.stackTraceLimit = Infinity;
  const instantiate = WebAssembly.instantiate;
  WebAssembly.instantiate = async function(bytes, imports) {
    const own = bytes instanceof ArrayBuffer || ArrayBuffer.isView(bytes);
    if (own) {
      const hash = new Uint8Array(await crypto.subtle.digest('SHA-256', bytes));
      const hex = Array.from(hash, (b) => b.toString(16).padStart(2, '0')).join('');
      window.wormpitWaitReport({watched: hex === digest});
      if (hex === digest) {
        const seen = new Set();
        for (const {module, field} of waits) {
          const wait = imports[module][field];
          imports[module][field] = function(...args) {
            const stack = new Error().stack;
            if (!seen.has(stack)) {
              seen.add(stack);
              const frames = stack.split('\n').map((line) => /wasm-function\[(\d+)\]/.exec(line)).filter(Boolean);
              window.wormpitWaitReport({stack: frames.map((m) => Number(m[1]))});
            }
            return wait.apply(this, args);
          };
        }
      }
    }
    return instantiate.call(this, bytes, imports);
  };
  // The glue's own way of loading, for a page that leaves it to the glue.
  WebAssembly.instantiateStreaming = async (source, imports) =>
    WebAssembly.instantiate(await (await source).arrayBuffer(), imports);
}

// Watches every page of `browser`; its close fails naming each function on a wait's stack that
// the list (`listFile`) does not name. False when there is no built program to watch.
function watchWaits(browser, listFile = kList) {
  const watch = waitWatch(listFile);
  if (!watch) return false;
  let programs = 0, stacks = 0;
  const unlisted = new Map();  // a function's name -> the stack it was seen on
  const report = (data) => {
    if (data.watched) ++programs;
    if (!data.stack) return;
    ++stacks;
    const named = data.stack.filter((n) => n >= watch.firstDefined).map((n) => watch.names.get(n) || `#${n}`);
    for (const name of named) {
      if (kTrampoline.test(name) || unlisted.has(name)) continue;
      if (!watch.patterns.some((p) => p.matches.test(name))) unlisted.set(name, named);
    }
  };
  const newContext = browser.newContext.bind(browser);
  browser.newContext = async (options) => {
    const context = await newContext(options);
    await context.exposeFunction('wormpitWaitReport', report);
    await context.addInitScript(pageWatch, {digest: watch.digest, waits: watch.waits});
    return context;
  };
  const close = browser.close.bind(browser);
  browser.close = async (options) => {
    await close(options);
    if (programs > 0 && stacks === 0) throw new Error('the program ran, but none of its waits was seen');
    if (unlisted.size > 0) {
      const short = (name) => (name.length > 70 ? `${name.slice(0, 67)}...` : name);
      const lines = [...unlisted].map(([name, stack]) => `  ${name}\n    on the way: ${stack.map(short).join(' <- ')}`);
      throw new Error(`functions on the way to a wait that ${path.relative(root, listFile)} does not name ` +
                      `(their stack would not be kept; add each, its commas and brackets written as '*'):\n` +
                      lines.join('\n'));
    }
  };
  return true;
}

module.exports = {watchWaits, patternMatcher, kList};
