// The studio's audio worklet: plays song images with the studio module on
// the audio thread, through a ring of two engine blocks as the listener's
// worklet does, and reports the position, each instrument's level and the
// loudness about ten times a second. A new version of the playing song is
// switched to at the next bar line with the engine's exact switch: its
// changed instruments are rendered forward from the song's start a little
// after each quantum's audio (at most about a millisecond of the audio
// thread's time), while the running song plays on; the unchanged ones keep
// running, their held notes too.
//
// Messages from the page:
//   { type: 'module', moduleBytes }          compile the module (answer: 'ready')
//   { type: 'song', id, image, bars, tick, fromRow, switchAt, loop, instruments, mask }
//       play this image (of that many instruments, bars the compiler's bar
//       runs, mask the instruments left out). switchAt 'restart' starts a
//       fresh engine at fromRow at once; 'next-bar' switches the playing
//       song to it at its next bar line (a switch on its way is replaced);
//       while a loop plays, a bar line at or past the loop's end is not
//       waited for: the loop's next pass plays the new version. loop, when
//       not null, is { frames, restartRow, restartFrames, endRow, rowFrames }:
//       after frames the image starts again at restartRow, and from then on
//       every restartFrames; the loop ends at endRow, rows being rowFrames
//       frames long (a 'next-bar' song's frames are those of a whole pass).
//   { type: 'mute', mask }                   instruments left out (bit k: instrument k)
//   { type: 'capture', on }                  keep every block played from now
//       (the tests); off answers 'captured' with them
//   { type: 'stop' }                         silence; the engine is dropped
// Messages to the page:
//   { type: 'switched', id, fromRow, bar, block, changed, prepare }
//       song id sounds from here, from that row; for a switch at a bar line
//       also the bar, the song's block it was made at, the instruments
//       rendered forward and what rendering them forward cost the audio
//       thread ({ quanta, longestMs, totalMs }, in the clock's whole ms)
//   { type: 'position', id, frames, levels, momentary, integrated }
//       frames played of song id since it started at its fromRow
//   { type: 'error', id, message }           the song could not start or be
//       switched to; the one playing before goes on
//   { type: 'captured', pcm }                the blocks kept, interleaved 16-bit
import { BlockRing } from './block_ring.js';
import { BLOCK_FRAMES } from './engine.js';
import { LoudnessMeter } from './loudness.js';
import { studioInstance } from './studio_module.js';

const POSITION_EVERY_FRAMES = 4096;
// Preparing a switch takes at most about this much of each quantum (the
// clock counts whole milliseconds), one block rendered forward at a time.
const SWITCH_BUDGET_MS = 1;
const SWITCH_STEP_BLOCKS = 1;

class StudioProcessor extends AudioWorkletProcessor {
  constructor() {
    super();
    this.module = null;
    this.studio = null;
    this.song = null;     // { id, image, bars, tick, fromRow, loop, instruments, mask }
    this.pending = null;  // a song on its way in at a bar line, with its cost so far
    this.coming = null;   // a song switched to, heard from this.frames === coming.atFrame
    this.nextPass = null; // a song the loop's next pass plays
    this.captured = null;
    this.ring = new BlockRing();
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
      if (message.switchAt === 'next-bar' && this.studio) {
        // Should the loop's end come first, its next pass plays the new version.
        this.nextPass = this.song.loop && message.loop ? message : null;
        this.switchSong(message);
      } else {
        this.startSong(message);
      }
    } else if (message.type === 'mute') {
      // The lanes the page shows are the latest version's: one on its way takes the mask too.
      this.mask = message.mask >>> 0;
      if (this.studio) this.studio.mute(this.mask);
      if (this.pending) this.pending.message.mask = this.mask;
    } else if (message.type === 'capture') {
      if (message.on) {
        this.captured = [];
      } else {
        const pcm = new Int16Array(this.captured.length * 2 * BLOCK_FRAMES);
        this.captured.forEach((block, b) => pcm.set(block, b * 2 * BLOCK_FRAMES));
        this.captured = null;
        this.port.postMessage({ type: 'captured', pcm }, [pcm.buffer]);
      }
    } else if (message.type === 'stop') {
      this.studio = null;
      this.song = null;
      this.pending = this.coming = this.nextPass = null;
      this.ring.clear();
      this.meter.reset();
    }
  }

  // Begins the switch to a new version at the next bar line; a refused one
  // leaves the song playing as it is.
  switchSong(message) {
    let changed;
    try {
      changed = this.studio.switchBegin(message.image, message.bars, message.mask);
    } catch (error) {
      this.pending = null;
      this.port.postMessage({ type: 'error', id: message.id, message: String(error.message || error) });
      return;
    }
    this.pending = { message, changed, prepare: { quanta: 0, longestMs: 0, totalMs: 0 } };
  }

  // A few blocks of the switch's preparation, within the quantum's budget.
  prepareSwitch() {
    const started = Date.now();
    const endRow = this.song.loop ? this.song.loop.endRow : 0;
    let stage = this.studio.switchStep(SWITCH_STEP_BLOCKS, endRow);
    if (stage === 'offered') return;  // waiting for the bar line
    while (stage === 'preparing' && Date.now() - started < SWITCH_BUDGET_MS) {
      stage = this.studio.switchStep(SWITCH_STEP_BLOCKS, endRow);
    }
    if (stage === 'past-the-end') {
      this.pending = null;  // the loop's next pass plays it
      return;
    }
    const took = Date.now() - started;
    const { prepare } = this.pending;
    prepare.quanta += 1;
    prepare.totalMs += took;
    prepare.longestMs = Math.max(prepare.longestMs, took);
    if (stage === 'none') {
      this.port.postMessage({ type: 'error', id: this.pending.message.id, message: 'no memory to switch' });
      this.pending = null;
    }
  }

  // After the block that took the switch: the new version is heard once
  // the blocks before it in the ring have been played.
  tookSwitch(taken) {
    const { message, changed, prepare } = this.pending;
    this.pending = null;
    this.mask = message.mask >>> 0;
    this.blocksLeft = taken.blocks - taken.block - 1;
    // Within a loop, the new version plays to the loop's end, then loops itself.
    const { loop } = message;
    this.nextPass = null;
    this.coming = {
      atFrame: this.frames + this.ring.buffered - BLOCK_FRAMES,
      song: { ...message, fromRow: taken.row,
              loop: loop && { ...loop, frames: Math.round((loop.endRow - taken.row) * loop.rowFrames) } },
      news: { type: 'switched', id: message.id, fromRow: taken.row, bar: taken.bar, block: taken.block, changed,
              prepare },
    };
  }

  // A fresh engine on the song from its row; on failure the song that was
  // playing goes on.
  startSong({ id, image, bars, tick, fromRow, loop, instruments, mask = this.mask }) {
    let studio;
    let blocks;
    try {
      studio = studioInstance(this.module);
      blocks = studio.start(image, tick, fromRow, bars);
      this.mask = mask >>> 0;
      studio.mute(this.mask);
    } catch (error) {
      // The song playing goes on, without a loop that would try again.
      if (this.song) this.song.loop = null;
      this.port.postMessage({ type: 'error', id, message: String(error.message || error) });
      return;
    }
    if (!this.song) this.meter.reset();
    this.studio = studio;
    this.song = { id, image, bars, tick, fromRow, loop, instruments, mask };
    this.pending = this.coming = null;
    this.blocksLeft = blocks;
    this.ring.clear();
    this.frames = 0;
    this.nextPosition = 0;
    this.peaks.fill(0);
    this.port.postMessage({ type: 'switched', id, fromRow });
  }

  fill() {
    const pcm = this.studio.renderBlock();
    if (this.captured) this.captured.push(pcm.slice());
    const levels = this.studio.levels(this.song.instruments);
    for (let k = 0; k < levels.length; ++k) this.peaks[k] = Math.max(this.peaks[k], levels[k]);
    this.ring.push(pcm);
    this.blocksLeft -= 1;
    const taken = this.pending && this.studio.switchTaken();
    if (taken) this.tookSwitch(taken);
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
      const pass = this.nextPass && this.nextPass.loop ? this.nextPass : song;
      this.nextPass = null;
      const { restartRow, restartFrames } = pass.loop;
      this.startSong({ ...pass, fromRow: restartRow, loop: { ...pass.loop, frames: restartFrames } });
    }
    while (this.ring.buffered < frames && this.blocksLeft > 0) this.fill();
    const count = this.ring.pull(left, right, frames);
    this.meter.add(left, right, frames);
    this.frames += count;
    if (this.coming && this.frames >= this.coming.atFrame) {
      this.frames -= this.coming.atFrame;
      this.song = this.coming.song;
      this.port.postMessage(this.coming.news);
      this.coming = null;
      this.peaks.fill(0);
      this.nextPosition = 0;
    }
    if (this.frames >= this.nextPosition || count < frames) {
      this.report();
      this.nextPosition = this.frames + POSITION_EVERY_FRAMES;
    }
    if (count < frames) {
      this.port.postMessage({ type: 'ended', id: this.song.id });
      this.studio = null;
      this.song = null;
      this.pending = this.coming = this.nextPass = null;
    } else if (this.pending) {
      this.prepareSwitch();
    }
    return true;
  }
}

registerProcessor('quillmoor-studio', StudioProcessor);
