// The studio's module under Node against the native tools: every source of
// the song language's guide, the fuzz seeds and the piece (and a few faulty
// ones) compile to the same image, or fail with the same messages, as
// quillmoor-songc (a loudness line, which the page cannot measure, is left
// with a warning); images decompile to its text; the parameter reference
// is its --params; the page's loudness meter reads the render tool's
// integrated loudness from the same samples; and a switch to a new version
// while playing is taken at a bar line, before it the output is the old
// version's native render and from it on the new one's, at the same samples.
// Usage: node studio_module_test.js WEB_FOLDER QUILLMOOR_SONGC QUILLMOOR_RENDER SOURCE_FOLDER
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { performance } from 'node:perf_hooks';
import { pathToFileURL } from 'node:url';
import { SWITCH_SOURCE, SWITCHED_SOURCE } from './switch_song.js';

const [webArg, songcArg, renderArg, sourceArg] = process.argv.slice(2);
if (!sourceArg) {
  console.error('usage: node studio_module_test.js WEB_FOLDER QUILLMOOR_SONGC QUILLMOOR_RENDER SOURCE_FOLDER');
  process.exit(2);
}
const web = path.resolve(webArg);
const songc = path.resolve(songcArg);
const render = path.resolve(renderArg);
const sourceFolder = path.resolve(sourceArg);
const { studioInstance } = await import(pathToFileURL(path.join(web, 'studio_module.js')));
const { LoudnessMeter } = await import(pathToFileURL(path.join(web, 'loudness.js')));
const { BLOCK_FRAMES } = await import(pathToFileURL(path.join(web, 'engine.js')));
const module = new WebAssembly.Module(fs.readFileSync(path.join(web, 'quillmoor-studio.wasm')));
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'quillmoor-studio-module-'));

// Runs a native tool in the work folder; its status, output and errors.
function run(tool, args) {
  const result = spawnSync(tool, args, { cwd: work, encoding: 'latin1' });
  return { status: result.status, stdout: result.stdout, stderr: result.stderr };
}

// The sources: the guide's examples (but those that read files the page
// does not have), the fuzz seeds, the piece, and faults.
const guide = fs.readFileSync(path.join(sourceFolder, 'docs/song-language.md'), 'utf8');
const sources = [...guide.matchAll(/```song\n([^`]*)```/g)].map((m, i) => [`guide example ${i}`, m[1]])
  .filter(([, text]) => !/^\s*midi "|from preset/m.test(text));
const seeds = path.join(sourceFolder, 'fuzz/seeds/sources');
for (const name of fs.readdirSync(seeds)) sources.push([name, fs.readFileSync(path.join(seeds, name), 'utf8')]);
const piece = fs.readFileSync(path.join(sourceFolder, 'song/piece/brindlewake.song'), 'utf8');
sources.push(['the piece', piece]);
sources.push(['a misspelt parameter', piece.replace('LP_ON = 100', 'LP_OM = 100')]);
sources.push(['two faults', 'tempo x\ninstrument a from init\n  VOLUME = 300\n']);
sources.push(['a wrong event count', piece.replace(/events \d+/, 'events 1')]);

let failed = false;
try {
  const studio = studioInstance(module);
  for (const [name, text] of sources) {
    fs.writeFileSync(path.join(work, 'song.song'), text);
    fs.rmSync(path.join(work, 'song.bin'), { force: true });
    const native = run(songc, ['song.song', '-o', 'song.bin']);
    const page = studio.compile(text);
    assert.equal(page.ok, native.status === 0, `${name}: ${native.stderr} / ${page.result.errors}`);
    // The native compiler writes the warnings, then the errors, to standard error.
    assert.equal(page.result.warnings + page.result.errors + (page.result.errors ? '\n' : ''), native.stderr, name);
    if (page.ok) {
      const image = fs.readFileSync(path.join(work, 'song.bin'));
      assert.ok(Buffer.from(page.image).equals(image), `${name}: the images differ`);
      const decompiled = run(songc, ['--decompile', 'song.bin']);
      const studioDecompiled = studio.decompile(page.image);
      // The title line is the file's name natively, "Decompiled" in the page.
      assert.equal(studioDecompiled.text.replace(/^title "Decompiled"\n/m, ''),
                   decompiled.stdout.replace(/^title "song".*\n/m, ''), `${name}: decompiled`);
    }
  }
  console.log(`${sources.length} sources compile as quillmoor-songc compiles them, images decompile alike`);

  // A MIDI file dropped into the page is read by midi lines as the native
  // compiler reads it from disk: the guide's first piece exported, then read back.
  const first = studio.compile(sources[0][1]);
  const exported = studio.exportMidi(first.image, 'First', first.result.instruments);
  fs.writeFileSync(path.join(work, 'theme.mid'), exported.midi);
  assert.equal(studio.addMidi('theme.mid', exported.midi).ok, true);
  const withMidi = 'tempo 120\ninstrument lead from init\nmidi "theme.mid" track 1 -> lead\nsection s 2\n  lead: rest rest\n';
  fs.writeFileSync(path.join(work, 'song.song'), withMidi);
  assert.equal(run(songc, ['song.song', '-o', 'song.bin']).status, 0);
  assert.ok(Buffer.from(studio.compile(withMidi).image).equals(fs.readFileSync(path.join(work, 'song.bin'))),
            'a midi line reads the dropped file as the native compiler reads it');
  const missing = studio.compile(withMidi.replace('theme.mid', 'other.mid'));
  assert.match(missing.result.errors, /^song\.song:3:6: other\.mid: /);
  console.log(`a dropped MIDI file reads as from disk; a missing one: "${missing.result.errors}"`);

  // A loudness line: the page has no loudness measure, says so in one
  // line, and leaves the volumes as written.
  const leveled = studio.compile(`loudness -16\n${sources[0][1]}`);
  assert.equal(leveled.ok, true, leveled.result.errors);
  assert.match(leveled.result.warnings, /^song\.song:1: warning: loudness is set by the native compiler only/m);
  assert.ok(Buffer.from(leveled.image).equals(Buffer.from(first.image)), 'a loudness line moved the volumes');
  console.log(`a loudness line: "${leveled.result.warnings.trim()}"`);

  assert.equal(studio.params(true), run(songc, ['--params']).stdout, 'the parameter reference');
  console.log('the parameter reference is quillmoor-songc --params');

  // The loudness meter against the render tool's summary of one render.
  fs.writeFileSync(path.join(work, 'song.song'), sources[0][1]);
  const rendered = run(render, ['song.song', '--tick', '1000', '-o', 'song.wav']);
  const stated = rendered.stderr.match(/(-?\d+\.\d) LUFS/);
  if (stated) {
    const wav = fs.readFileSync(path.join(work, 'song.wav'));
    const frames = (wav.length - 44) / 4;
    const left = new Float32Array(frames);
    const right = new Float32Array(frames);
    for (let i = 0; i < frames; ++i) {
      left[i] = wav.readInt16LE(44 + 4 * i) / 32768;
      right[i] = wav.readInt16LE(46 + 4 * i) / 32768;
    }
    const meter = new LoudnessMeter(44100);
    meter.add(left, right, frames);
    const integrated = meter.integrated();
    // The tool prints a tenth: the two agree to its rounding.
    assert.ok(Math.abs(integrated - Number(stated[1])) <= 0.051,
              `the page reads ${integrated} LUFS, the render tool ${stated[1]}`);
    console.log(`integrated loudness: ${integrated.toFixed(2)} LUFS, the render tool says ${stated[1]}`);
  } else {
    console.log('the render tool measures no loudness here (built without libebur128): not compared');
  }

  // Switches while playing: the short song of switch_song.js, switched early;
  // and the piece with one note of its theme changed at the start of bar 70
  // of 96. After each played block the switch renders STEP_BLOCKS blocks
  // forward, less than the worklet's budget allows.
  const TICK = 777;
  const STEP_BLOCKS = 64;
  const cases = [
    { name: 'a short song', text: SWITCH_SOURCE, edited: SWITCHED_SOURCE, playBlocks: 100, changed: [0] },
    // Played from bar 2, the song's instruments are not those it has there: all are rendered forward.
    { name: 'a short song played from bar 2', text: SWITCH_SOURCE, edited: SWITCHED_SOURCE, fromRow: 32,
      playBlocks: 100, changed: [0, 1] },
    // At tempo 0 there are no bar lines: the switch comes at the first block it can reach.
    { name: 'a song at tempo 0', text: SWITCH_SOURCE.replace('tempo 128', 'tempo 0'), edited: SWITCH_SOURCE,
      playBlocks: 10, changed: [0, 1] },
    { name: 'the piece', text: piece, edited: piece.replace('Bb4:2 F5:8', 'Bb4:2 Eb5:8'),
      playBlocks: Math.round((70 * 16 * 15 / 137) * 44100 / BLOCK_FRAMES), changed: [5] },
  ];
  const blockValues = 2 * BLOCK_FRAMES;
  for (const c of cases) {
    assert.notEqual(c.edited, c.text, `${c.name}: the edit`);
    const [old, edited] = [c.text, c.edited].map((text) => studio.compile(text));
    assert.ok(old.ok && edited.ok, `${c.name}: ${old.result.errors} ${edited.result.errors}`);
    const player = studioInstance(module);
    player.start(old.image, TICK, c.fromRow || 0, old.result.bars);
    const played = [];
    for (let b = 0; b < c.playBlocks; ++b) played.push(player.renderBlock().slice());
    let started = performance.now();
    const changed = player.switchBegin(edited.image, edited.result.bars);
    const beginMs = performance.now() - started;
    assert.deepEqual(changed, c.changed, `${c.name}: the instruments rendered forward`);
    let taken = null;
    let stepMs = 0;
    let steps = 0;
    while (!taken) {
      played.push(player.renderBlock().slice());
      taken = player.switchTaken();
      if (taken) break;
      started = performance.now();
      player.switchStep(STEP_BLOCKS);
      const took = performance.now() - started;
      stepMs = Math.max(stepMs, took);
      steps += 1;
      assert.ok(steps < 100000, `${c.name}: the switch is never taken`);
    }
    // Where the switch block lies in what was played, and in the song.
    const switchIndex = played.length - 1;
    const after = 2 * Math.round(44100 / BLOCK_FRAMES);
    for (let b = 0; b < after; ++b) played.push(player.renderBlock().slice());
    const blocks = taken.block + after + 1;
    const [nativeOld, nativeNew] = [c.text, c.edited].map((text) => {
      fs.writeFileSync(path.join(work, 'switch.song'), text);
      const raw = spawnSync(render, ['switch.song', '--raw', '-o', '-', '--tick', String(TICK), '--blocks',
                                     String(blocks)], { cwd: work, maxBuffer: 1 << 30 });
      assert.equal(raw.status, 0, String(raw.stderr));
      return new Int16Array(raw.stdout.buffer, raw.stdout.byteOffset, raw.stdout.length / 2);
    });
    const page = new Int16Array(played.length * blockValues);
    played.forEach((block, b) => page.set(block, b * blockValues));
    const firstDifference = (a, aFrom, b, bFrom, count) => {
      for (let i = 0; i < count; ++i) if (a[aFrom + i] !== b[bFrom + i]) return i;
      return -1;
    };
    const at = taken.block * blockValues;
    const afterValues = (after + 1) * blockValues;
    if (!c.fromRow) {
      assert.equal(taken.block, switchIndex, `${c.name}: the block reported`);
      assert.equal(firstDifference(page, 0, nativeOld, 0, at), -1, `${c.name}: before the switch`);
    }
    assert.equal(firstDifference(page, switchIndex * blockValues, nativeNew, at, afterValues), -1,
                 `${c.name}: from the switch on`);
    // The edit is heard after the switch.
    assert.notEqual(firstDifference(nativeOld, at, nativeNew, at, afterValues), -1, `${c.name}: the edit is not heard`);
    const barSeconds = 16 * 15 / old.result.tempo;
    const latency = (switchIndex - c.playBlocks) * BLOCK_FRAMES / 44100;
    console.log(`${c.name}: switched at bar ${taken.bar} (block ${taken.block}), ${latency.toFixed(2)} s ` +
                `(${(latency / barSeconds).toFixed(2)} bars) after the edit; begin ${beginMs.toFixed(1)} ms, ` +
                `${steps} steps of ${STEP_BLOCKS} blocks, the longest ${stepMs.toFixed(2)} ms; ` +
                `${c.fromRow ? '' : 'before it the old version\'s render, '}from it the new one's`);
  }
  // In a loop of bar 0 the next bar line is the loop's end: the switch is
  // dropped there, and the loop's next pass plays the new version.
  {
    const [old, edited] = [SWITCH_SOURCE, SWITCHED_SOURCE].map((text) => studio.compile(text));
    const player = studioInstance(module);
    player.start(old.image, TICK, 0, old.result.bars);
    for (let b = 0; b < 100; ++b) player.renderBlock();
    player.switchBegin(edited.image, edited.result.bars);
    assert.deepEqual([player.switchStep(1, 16), player.switchStep(1, 16)], ['past-the-end', 'none']);
    console.log('a bar line at a loop\'s end: the switch is dropped for the next pass');
  }
} catch (error) {
  failed = true;
  console.error(`FAIL: ${error.stack || error.message}`);
} finally {
  fs.rmSync(work, { recursive: true, force: true });
}
process.exit(failed ? 1 : 0);
