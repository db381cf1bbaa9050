// The audio worklet: runs the engine on the audio thread. The engine renders
// blocks of 512 frames; the audio thread asks for quanta of 128; a ring of
// two blocks sits between them. The page hands the module's bytes over
// through the port (the worklet's scope cannot fetch them, and not every
// browser can pass it a compiled module); the processor compiles them and
// answers "started" with the song's length, or "error" with the reason.
import { BLOCK_FRAMES, startEngine } from './engine.js';

const RING_FRAMES = 2 * BLOCK_FRAMES;
// How often the page hears where the song is: about ten times a second.
const POSITION_EVERY_FRAMES = 4096;

class QuillmoorProcessor extends AudioWorkletProcessor {
  constructor() {
    super();
    this.engine = null;
    this.left = new Float32Array(RING_FRAMES);
    this.right = new Float32Array(RING_FRAMES);
    this.readAt = 0;
    this.buffered = 0;
    this.blocksLeft = 0;
    this.framesPlayed = 0;
    this.nextPosition = 0;
    this.ended = false;
    this.port.onmessage = (event) => this.start(event.data);
    this.port.onmessageerror = () => {
      this.port.postMessage({ type: 'error', message: 'the audio thread could not read the synthesizer sent to it' });
    };
  }

  async start({ moduleBytes, tick, song, blocks }) {
    try {
      const module = await WebAssembly.compile(moduleBytes);
      const engine = startEngine(module, tick, song || null);
      this.blocksLeft = blocks || engine.blocks;
      this.engine = engine;
      this.port.postMessage({ type: 'started', frames: this.blocksLeft * BLOCK_FRAMES });
    } catch (error) {
      this.port.postMessage({ type: 'error', message: String(error && error.message || error) });
    }
  }

  // One engine block into the ring, converted as 16-bit samples are heard:
  // s / 32768, which a float holds exactly.
  fill() {
    const pcm = this.engine.renderBlock();
    let at = (this.readAt + this.buffered) % RING_FRAMES;
    for (let i = 0; i < BLOCK_FRAMES; ++i) {
      this.left[at] = pcm[2 * i] / 32768;
      this.right[at] = pcm[2 * i + 1] / 32768;
      at = (at + 1) % RING_FRAMES;
    }
    this.buffered += BLOCK_FRAMES;
    this.blocksLeft -= 1;
  }

  process(inputs, outputs) {
    const output = outputs[0];
    const frames = output[0].length;
    if (!this.engine) return true;
    while (this.buffered < frames && this.blocksLeft > 0) this.fill();
    const left = output[0];
    const right = output.length > 1 ? output[1] : null;
    const count = Math.min(frames, this.buffered);
    for (let i = 0; i < count; ++i) {
      left[i] = this.left[this.readAt];
      if (right) right[i] = this.right[this.readAt];
      this.readAt = (this.readAt + 1) % RING_FRAMES;
    }
    left.fill(0, count);
    if (right) right.fill(0, count);
    this.buffered -= count;
    this.framesPlayed += count;
    if (this.framesPlayed >= this.nextPosition) {
      this.port.postMessage({ type: 'position', frames: this.framesPlayed });
      this.nextPosition += POSITION_EVERY_FRAMES;
    }
    if (count < frames && !this.ended) {
      this.ended = true;
      this.port.postMessage({ type: 'ended', frames: this.framesPlayed });
    }
    return true;
  }
}

registerProcessor('quillmoor-engine', QuillmoorProcessor);
