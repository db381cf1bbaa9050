// The WebAssembly engine, one song per instance. Shared by the page, its
// audio worklet and the tests under Node: each compiles the module (or is
// handed one) and starts an instance here.

export const BLOCK_FRAMES = 512;
export const SAMPLE_RATE = 44100;

// The engine's two modules: the same engine with and without WebAssembly
// SIMD. Both render the same bytes; the SIMD one is about three times as fast.
export const SIMD_MODULE = 'quillmoor.wasm';
export const PLAIN_MODULE = 'quillmoor-plain.wasm';

// The bytes of the SIMD module, or of the plain one where this browser's
// WebAssembly.validate refuses SIMD. fetchFile is fetch, or a stand-in.
export async function engineModuleBytes(fetchFile) {
  const bytesOf = async (name) => {
    const response = await fetchFile(name);
    if (!response.ok) throw new Error(`${name}: ${response.status} ${response.statusText}`);
    return new Uint8Array(await response.arrayBuffer());
  };
  const simd = await bytesOf(SIMD_MODULE);
  return WebAssembly.validate(simd) ? simd : bytesOf(PLAIN_MODULE);
}

// Starts the module's engine as the player starts: tick is the value every
// read of its millisecond clock returns (it seeds the voices' random
// phases), song a song image (Uint8Array) or null for the embedded piece.
// Throws when the image is refused.
export function startEngine(module, tick, song) {
  let instance;
  const imports = {
    // The views below are made afresh for every block, so growth needs no news.
    env: { emscripten_notify_memory_growth() {} },
    // The engine never exits; if the C library ever tries, the instance stops.
    wasi_snapshot_preview1: {
      proc_exit(code) {
        throw new Error(`the engine stopped with code ${code}`);
      },
    },
  };
  instance = new WebAssembly.Instance(module, imports);
  const engine = instance.exports;
  engine._initialize();
  if (song) {
    const at = engine.quillmoor_song_buffer(song.length);
    if (!at) throw new Error('no memory for the song image');
    new Uint8Array(engine.memory.buffer, at, song.length).set(song);
  }
  if (!engine.quillmoor_start(tick >>> 0)) throw new Error('the song image was refused');
  return {
    // The song's length in blocks: its last event plus ten seconds.
    blocks: engine.quillmoor_song_blocks(),
    // The next block, 512 interleaved stereo frames of 16-bit samples; a view
    // into the engine's memory, valid until the next call.
    renderBlock() {
      const at = engine.quillmoor_render_block();
      return new Int16Array(engine.memory.buffer, at, 2 * BLOCK_FRAMES);
    },
  };
}
