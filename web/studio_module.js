// The studio's module (the engine with the piece compiler) as the compile
// worker, the WAV worker and the audio worklet use it. One instance plays
// one song, as the engine's own does; each call takes its input through
// one buffer and leaves bytes and text behind (web/studio_entry.cpp).
import { BLOCK_FRAMES } from './engine.js';

export const STUDIO_MODULE = 'quillmoor-studio.wasm';

// UTF-8 both ways; the worklet's scope has no TextEncoder or TextDecoder.
export function utf8Bytes(text) {
  if (typeof TextEncoder === 'function') return new TextEncoder().encode(text);
  const bytes = [];
  for (const c of unescape(encodeURIComponent(text))) bytes.push(c.charCodeAt(0));
  return Uint8Array.from(bytes);
}

function utf8Text(bytes) {
  if (typeof TextDecoder === 'function') return new TextDecoder().decode(bytes);
  let binary = '';
  for (const b of bytes) binary += String.fromCharCode(b);
  return decodeURIComponent(escape(binary));
}

const SWITCH_STEPS = ['none', 'preparing', 'offered', 'past-the-end'];

// An image with its bar runs after it, as little-endian words.
function withBars(image, bars) {
  const all = new Uint8Array(image.length + 12 * bars.length);
  all.set(image);
  const words = new DataView(all.buffer, image.length);
  bars.forEach((run, i) => run.slice(0, 3).forEach((word, j) => words.setUint32(12 * i + 4 * j, word, true)));
  return all;
}

export function studioInstance(module) {
  let e = null;
  const instance = new WebAssembly.Instance(module, {
    env: { emscripten_notify_memory_growth() {} },
    wasi_snapshot_preview1: {
      proc_exit(code) {
        throw new Error(`the compiler stopped with code ${code}`);
      },
      // The C library asks for the environment: there is none.
      environ_sizes_get(countAt, bytesAt) {
        new DataView(e.memory.buffer).setUint32(countAt, 0, true);
        new DataView(e.memory.buffer).setUint32(bytesAt, 0, true);
        return 0;
      },
      environ_get() { return 0; },
    },
  });
  e = instance.exports;
  e._initialize();
  // Each view is made after the call it reads: a call may grow the memory,
  // which leaves older views empty.
  const view = (Type, at, count) => new Type(e.memory.buffer, at, count);
  const put = (bytes) => {
    const at = e.studio_input(bytes.length);
    if (!at && bytes.length) throw new Error('no memory for the input');
    view(Uint8Array, at, bytes.length).set(bytes);
  };
  const text = () => utf8Text(view(Uint8Array, e.studio_text(), e.studio_text_size()).slice());
  const bytes = () => view(Uint8Array, e.studio_bytes(), e.studio_bytes_size()).slice();
  // name + file as one input: the name's length is the call's argument.
  const putNamed = (prefix, data) => {
    const head = utf8Bytes(prefix);
    const all = new Uint8Array(head.length + data.length);
    all.set(head);
    all.set(data, head.length);
    put(all);
    return head.length;
  };
  return {
    // { ok, image, result }: result the compiler's JSON (errors, warnings, layout).
    compile(source) {
      put(utf8Bytes(source));
      const ok = e.studio_compile() === 1;
      return { ok, image: ok ? bytes() : null, result: JSON.parse(text()) };
    },
    decompile(image) {
      put(image);
      const ok = e.studio_decompile() === 1;
      return { ok, text: text() };
    },
    addMidi(name, data) {
      const ok = e.studio_add_midi(putNamed(name, data)) === 1;
      return { ok, text: text() };
    },
    exportMidi(image, title, names) {
      const ok = e.studio_export_midi(putNamed(`#${title}\n${names.map((n) => `${n}\n`).join('')}`, image)) === 1;
      return { ok, midi: ok ? bytes() : null, text: text() };
    },
    params(markdown) {
      e.studio_params(markdown ? 1 : 0);
      return markdown ? text() : JSON.parse(text());
    },
    // Starts the engine on image from a row (0: the whole song, exactly as
    // the player and quillmoor-render --tick play it); bars are the
    // compiler's bar runs, [[startRow, rowsPerBar, rowsPerBeat], ...].
    // Throws when refused.
    start(image, tick, fromRow, bars = []) {
      put(withBars(image, bars));
      if (e.studio_start(tick >>> 0, fromRow >>> 0, image.length) !== 1) throw new Error(text());
      return e.quillmoor_song_blocks();
    },
    // The next block; a switch offered for it is taken first.
    renderBlock() {
      return view(Int16Array, e.studio_render_block(), 2 * BLOCK_FRAMES);
    },
    // Begins switching the playing song to image at its next bar line, mask
    // the instruments it leaves out; the slots of the instruments rendered
    // forward. Throws when refused.
    switchBegin(image, bars = [], mask = 0) {
      put(withBars(image, bars));
      if (e.studio_switch_begin(image.length, mask >>> 0) !== 1) throw new Error(text());
      return JSON.parse(text());
    },
    // Renders the switch forward by up to that many blocks: 'none',
    // 'preparing', 'offered' (for a bar line's block ahead) or, with an end
    // row (a loop's), 'past-the-end' when that bar line is at or past it
    // (the switch is dropped).
    switchStep(blocks, endRow = 0) { return SWITCH_STEPS[e.studio_switch_step(blocks >>> 0, endRow >>> 0)]; },
    // After a block: { block, bar, row, blocks } when it took the switch, else null.
    switchTaken() { return e.studio_switch_taken() === 1 ? JSON.parse(text()) : null; },
    mute(mask) { e.studio_mute(mask >>> 0); },
    // The instruments' peaks in the last block, in full scale.
    levels(count) { return view(Float32Array, e.studio_levels(), count); },
  };
}
