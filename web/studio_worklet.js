// The studio's audio worklet: plays song images with the studio module on
// the audio thread, through a ring of two engine blocks as the listener's
// worklet does, and reports the position, each instrument's level and the
// loudness about ten times a second.
//
// Messages from the page:
//   { type: 'module', moduleBytes }          compile the module (answer: 'ready')
//   { type: 'song', id, image, tick, fromRow, switchAt, loop, instruments }
//       play this image (of that many instruments) from fromRow. switchAt
//       'restart' starts a fresh engine there at once; an engine that can
//       switch songs exactly at its next bar line will take 'next-bar' here
//       and keep its voices, answering 'switched' with the row it switched
//       at. loop, when not null, is { frames, restartRow, restartFrames }:
//       after frames the image starts again at restartRow, and from then on
//       every restartFrames.
//   { type: 'mute', mask }                   instruments left out (bit k: instrument k)
//   { type: 'stop' }                         silence; the engine is dropped
// Messages to the page:
//   { type: 'switched', id, fromRow }         song id sounds from here, from that row
//   { type: 'position', id, frames, levels, momentary, integrated }
//       frames played of song id since it started at its fromRow
//   { type: 'error', id, message }           the song could not start; the
//       one playing before goes on
import { BLOCK_FRAMES } from './engine.js';
import { LoudnessMeter } from './loudness.js';
import { studioInstance } from './studio_module.js';

const RING_FRAMES = 2 * BLOCK_FRAMES;
const POSITION_EVERY_FRAMES = 4096;

class StudioProcessor extends AudioWorkletProcessor {
  constructor() {
    super();
    this.module = null;
    this.studio = null;
    this.song = null;     // { id, image, tick, fromRow, loop, instruments }
    this.left = new Float32Array(RING_FRAMES);
    this.right = new Float32Array(RING_FRAMES);
    this.readAt = 0;
    this.buffered = 0;
    this.blocksLeft = 0;
    this.frames = 0;      // of the current song since it started
    this.nextPosition = 0;
    this.mask = 0;
    this.peaks = new Float32Array(32);
    this.meter = new LoudnessMeter(sampleRate);
    this.port.onmessage = ({ data }) => this.receive(data);
  }

  receive(message) {
    if (message.type === 'module') {
      WebAssembly.compile(message.moduleBytes).then((module) => {
        this.module = module;
        this.port.postMessage({ type: 'ready' });
      }, (error) => this.port.postMessage({ type: 'error', id: null, message: String(error.message || error) }));
    } else if (message.type === 'song') {
      this.startSong(message);
    } else if (message.type === 'mute') {
      this.mask = message.mask >>> 0;
      if (this.studio) this.studio.mute(this.mask);
    } else if (message.type === 'stop') {
      this.studio = null;
      this.song = null;
      this.buffered = 0;
      this.meter.reset();
    }
  }

  // A fresh engine on the song from its row; on failure the song that was
  // playing goes on.
  startSong({ id, image, tick, fromRow, loop, instruments }) {
    let studio;
    let blocks;
    try {
      studio = studioInstance(this.module);
      blocks = studio.start(image, tick, fromRow);
      studio.mute(this.mask);
    } catch (error) {
      // The song playing goes on, without a loop that would try again.
      if (this.song) this.song.loop = null;
      this.port.postMessage({ type: 'error', id, message: String(error.message || error) });
      return;
    }
    if (!this.song) this.meter.reset();
    this.studio = studio;
    this.song = { id, image, tick, fromRow, loop, instruments };
    this.blocksLeft = blocks;
    this.buffered = 0;
    this.readAt = 0;
    this.frames = 0;
    this.nextPosition = 0;
    this.peaks.fill(0);
    this.port.postMessage({ type: 'switched', id, fromRow });
  }

  fill() {
    const pcm = this.studio.renderBlock();
    const levels = this.studio.levels(this.song.instruments);
    for (let k = 0; k < levels.length; ++k) this.peaks[k] = Math.max(this.peaks[k], levels[k]);
    let at = (this.readAt + this.buffered) % RING_FRAMES;
    for (let i = 0; i < BLOCK_FRAMES; ++i) {
      this.left[at] = pcm[2 * i] / 32768;
      this.right[at] = pcm[2 * i + 1] / 32768;
      at = (at + 1) % RING_FRAMES;
    }
    this.buffered += BLOCK_FRAMES;
    this.blocksLeft -= 1;
  }

  report() {
    const levels = Array.from(this.peaks.subarray(0, this.song.instruments));
    this.peaks.fill(0);
    this.port.postMessage({ type: 'position', id: this.song.id, frames: this.frames, levels,
                            momentary: this.meter.momentary, integrated: this.meter.integrated() });
  }

  process(inputs, outputs) {
    const output = outputs[0];
    const left = output[0];
    const right = output.length > 1 ? output[1] : left;
    const frames = left.length;
    if (!this.studio) {
      left.fill(0);
      right.fill(0);
      return true;
    }
    const song = this.song;
    if (song.loop && this.frames >= song.loop.frames) {
      const { restartRow, restartFrames } = song.loop;
      this.startSong({ ...song, fromRow: restartRow, loop: { frames: restartFrames, restartRow, restartFrames } });
    }
    while (this.buffered < frames && this.blocksLeft > 0) this.fill();
    const count = Math.min(frames, this.buffered);
    for (let i = 0; i < count; ++i) {
      left[i] = this.left[this.readAt];
      if (right !== left) right[i] = this.right[this.readAt];
      this.readAt = (this.readAt + 1) % RING_FRAMES;
    }
    left.fill(0, count);
    if (right !== left) right.fill(0, count);
    this.meter.add(left, right, frames);
    this.buffered -= count;
    this.frames += count;
    if (this.frames >= this.nextPosition || count < frames) {
      this.report();
      this.nextPosition = this.frames + POSITION_EVERY_FRAMES;
    }
    if (count < frames) {
      this.port.postMessage({ type: 'ended', id: song.id });
      this.studio = null;
      this.song = null;
    }
    return true;
  }
}

registerProcessor('quillmoor-studio', StudioProcessor);
