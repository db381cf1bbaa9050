// The ring between the engine and the audio thread: the engine hands over
// blocks of BLOCK_FRAMES 16-bit stereo frames, the audio thread takes quanta
// of 128. Two blocks are enough: a block is rendered as soon as a quantum
// would find fewer frames than it needs.
import { BLOCK_FRAMES } from './engine.js';

const RING_FRAMES = 2 * BLOCK_FRAMES;

export class BlockRing {
  constructor() {
    this.left = new Float32Array(RING_FRAMES);
    this.right = new Float32Array(RING_FRAMES);
    this.readAt = 0;
    this.buffered = 0;
  }

  clear() {
    this.readAt = 0;
    this.buffered = 0;
  }

  // One engine block, converted as 16-bit samples are heard: s / 32768,
  // which a float holds exactly.
  push(pcm) {
    let at = (this.readAt + this.buffered) % RING_FRAMES;
    for (let i = 0; i < BLOCK_FRAMES; ++i) {
      this.left[at] = pcm[2 * i] / 32768;
      this.right[at] = pcm[2 * i + 1] / 32768;
      at = (at + 1) % RING_FRAMES;
    }
    this.buffered += BLOCK_FRAMES;
  }

  // Up to `frames` frames into left and right (right may be null, or left
  // itself for a mono output), silence after what the ring held; returns
  // the frames taken from the ring.
  pull(left, right, frames) {
    const stereo = right && right !== left;
    const count = Math.min(frames, this.buffered);
    for (let i = 0; i < count; ++i) {
      left[i] = this.left[this.readAt];
      if (stereo) right[i] = this.right[this.readAt];
      this.readAt = (this.readAt + 1) % RING_FRAMES;
    }
    left.fill(0, count, frames);
    if (stereo) right.fill(0, count, frames);
    this.buffered -= count;
    return count;
  }
}
