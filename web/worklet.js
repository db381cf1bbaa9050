// The audio worklet: runs the engine on the audio thread. The engine renders
// blocks of 512 frames; the audio thread asks for quanta of 128; a ring of
// two blocks sits between them. The page hands the module's bytes over
// through the port (the worklet's scope cannot fetch them, and not every
// browser can pass it a compiled module); the processor compiles them and
// answers "started" with the song's length, or "error" with the reason.
//
// The engine renders on the audio thread itself, so the worklet runs dry
// when a call for sound comes after the sound handed out so far has been
// played: the device had nothing to play in between. Playing live, each
// such call counts one underrun, and the time the engine takes is summed;
// both travel with the position messages. A slowdown above 1 stretches
// every block's rendering by busy waiting, so the engine runs as on a
// slower processor (for measurements: throttling a page's CPU through the
// browser's developer tools leaves the audio thread alone).
import { BlockRing } from './block_ring.js';
import { BLOCK_FRAMES, startEngine } from './engine.js';

// How often the page hears where the song is: about ten times a second.
const POSITION_EVERY_FRAMES = 4096;

// Milliseconds of the wall clock. Chromium's worklet scope has no
// performance, and Date.now() counts whole milliseconds: a block's time is
// then 0 or 1 ms, but the sum over many blocks is right on average.
const now = () => (globalThis.performance ? globalThis.performance.now() : Date.now());

class QuillmoorProcessor extends AudioWorkletProcessor {
  constructor() {
    super();
    this.engine = null;
    this.ring = new BlockRing();
    this.blocksLeft = 0;
    this.framesPlayed = 0;
    this.nextPosition = 0;
    this.ended = false;
    // Live playing only: how late a call may come before the device has run
    // out of sound (its own buffer and the ring), and when the sound began.
    this.slackMs = null;
    this.clockStartMs = null;
    this.underruns = 0;
    this.renderMs = 0;
    this.longestBlockMs = 0;
    this.slowdown = 1;
    this.port.onmessage = (event) => this.start(event.data);
    this.port.onmessageerror = () => {
      this.port.postMessage({ type: 'error', message: 'the audio thread could not read the synthesizer sent to it' });
    };
  }

  async start({ moduleBytes, tick, song, blocks, slackSeconds, slowdown }) {
    try {
      const module = await WebAssembly.compile(moduleBytes);
      const engine = startEngine(module, tick, song || null);
      this.blocksLeft = blocks || engine.blocks;
      const frames = this.blocksLeft * BLOCK_FRAMES;
      if (slackSeconds !== undefined && slackSeconds !== null) this.slackMs = 1000 * slackSeconds;
      if (slowdown > 1) this.slowdown = slowdown;
      this.engine = engine;
      // The first block takes by far the longest (about sixty usual ones):
      // rendered here, before the sound begins, it cannot make the device wait.
      this.fill();
      this.longestBlockMs = 0;
      this.port.postMessage({ type: 'started', frames });
    } catch (error) {
      this.port.postMessage({ type: 'error', message: String(error && error.message || error) });
    }
  }

  // One engine block into the ring.
  fill() {
    const startedAt = now();
    this.ring.push(this.engine.renderBlock());
    this.blocksLeft -= 1;
    if (this.slowdown > 1) {
      const until = startedAt + this.slowdown * (now() - startedAt);
      while (now() < until) { /* as a slower processor would */ }
    }
    const tookMs = now() - startedAt;
    this.renderMs += tookMs;
    this.longestBlockMs = Math.max(this.longestBlockMs, tookMs);
  }

  // Live playing: counts an underrun when this call comes after every frame
  // handed out so far was due at the device, and moves the clock on by the
  // gap (the device played silence for it, so what follows is due later).
  countUnderrun() {
    if (this.slackMs === null || this.ended) return;
    const calledAt = now();
    if (this.clockStartMs === null) {
      this.clockStartMs = calledAt;
      return;
    }
    const dueAt = this.clockStartMs + (1000 * this.framesPlayed) / sampleRate + this.slackMs;
    if (calledAt > dueAt) {
      this.underruns += 1;
      this.clockStartMs += calledAt - dueAt;
    }
  }

  report(type) {
    this.port.postMessage({ type, frames: this.framesPlayed, underruns: this.underruns,
                            renderSeconds: this.renderMs / 1000, longestBlockSeconds: this.longestBlockMs / 1000 });
  }

  process(inputs, outputs) {
    const output = outputs[0];
    const frames = output[0].length;
    if (!this.engine) return true;
    this.countUnderrun();
    while (this.ring.buffered < frames && this.blocksLeft > 0) this.fill();
    const count = this.ring.pull(output[0], output.length > 1 ? output[1] : null, frames);
    this.framesPlayed += count;
    if (this.framesPlayed >= this.nextPosition) {
      this.report('position');
      this.nextPosition += POSITION_EVERY_FRAMES;
    }
    if (count < frames && !this.ended) {
      this.ended = true;
      this.report('ended');
    }
    return true;
  }
}

registerProcessor('quillmoor-engine', QuillmoorProcessor);
