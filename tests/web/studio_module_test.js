// The studio's module under Node against the native tools: every source of
// the song language's guide, the fuzz seeds and the piece (and a few faulty
// ones) compile to the same image, or fail with the same messages, as
// quillmoor-songc; images decompile to its text; the parameter reference
// is its --params; and the page's loudness meter reads the render tool's
// integrated loudness from the same samples.
// Usage: node studio_module_test.js WEB_FOLDER QUILLMOOR_SONGC QUILLMOOR_RENDER SOURCE_FOLDER
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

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
} catch (error) {
  failed = true;
  console.error(`FAIL: ${error.stack || error.message}`);
} finally {
  fs.rmSync(work, { recursive: true, force: true });
}
process.exit(failed ? 1 : 0);
