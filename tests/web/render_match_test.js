// The WebAssembly engine renders byte for byte what the native render tool
// renders: the piece and the given songs, each at its tick and length, run
// either under Node (both modules, with SIMD and plain) or in headless
// Chromium through the page's audio worklet in an offline audio context.
// The native engine runs with flush-to-zero and WebAssembly has none (the
// engine settles its states itself): equal bytes show that the difference
// never reaches the 16-bit output.
//
// Usage: node --no-experimental-fetch render_match_test.js node|chromium WEB_FOLDER RENDER_TOOL [SONG_WRITER]
// SONG_WRITER FOLDER writes song images there and lists them, a line each:
// NAME TICK BLOCKS IMAGE_FILE (pinned_song_images does, for the pinned renders).
import { spawnSync } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { BLOCK_FRAMES, PLAIN_MODULE, SIMD_MODULE, startEngine } from '../../web/engine.js';
import { launchBrowser, requireChromium, serveFolder } from './browser.js';

const [where, webFolder, renderTool, songWriter] = process.argv.slice(2);
if (!['node', 'chromium'].includes(where) || !webFolder || !renderTool) {
  console.error('usage: node --no-experimental-fetch render_match_test.js node|chromium WEB_FOLDER RENDER_TOOL [SONG_WRITER]');
  process.exit(2);
}
if (where === 'chromium') requireChromium();

// The piece at the tick the pinned renders use, for its whole length.
const cases = [{ name: 'the piece', tick: 1000, blocks: null, image: null }];
if (songWriter) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'quillmoor-songs-'));
  const run = spawnSync(songWriter, [folder], { encoding: 'utf8' });
  if (run.status !== 0) {
    console.log(`FAIL: ${songWriter} ${folder}: ${run.stderr}`);
    process.exit(1);
  }
  for (const line of run.stdout.split('\n')) {
    if (!line.trim()) continue;
    const [name, tick, blocks, file] = line.trim().split(/\s+/);
    cases.push({ name, tick: Number(tick), blocks: Number(blocks),
                 image: new Uint8Array(fs.readFileSync(path.join(folder, file))) });
  }
  fs.rmSync(folder, { recursive: true });
}

function nativeRender(c) {
  const args = ['--raw', '-o', '-', '--tick', String(c.tick)];
  let songFile = null;
  if (c.blocks) args.push('--blocks', String(c.blocks));
  if (c.image) {
    songFile = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'quillmoor-song-')), 'song.bin');
    fs.writeFileSync(songFile, c.image);
    args.push(songFile);
  }
  const run = spawnSync(renderTool, args, { maxBuffer: 1 << 30 });
  if (songFile) fs.rmSync(path.dirname(songFile), { recursive: true });
  if (run.status !== 0) throw new Error(`${renderTool} ${args.join(' ')}: ${run.stderr}`);
  return run.stdout;
}

const sha256 = (bytes) => crypto.createHash('sha256').update(bytes).digest('hex');

function firstDifference(a, b) {
  const x = new Int16Array(a.buffer, a.byteOffset, a.length >> 1);
  const y = new Int16Array(b.buffer, b.byteOffset, b.length >> 1);
  for (let i = 0; i < Math.min(x.length, y.length); ++i) {
    if (x[i] !== y[i]) return `first at frame ${i >> 1} (${i & 1 ? 'right' : 'left'}): native ${x[i]}, wasm ${y[i]}`;
  }
  return `lengths ${x.length} and ${y.length}`;
}

const modules = [SIMD_MODULE, PLAIN_MODULE].map((name) => ({
  name, module: new WebAssembly.Module(fs.readFileSync(path.join(webFolder, name))) }));

function wasmRender(module, c) {
  const engine = startEngine(module, c.tick, c.image);
  const blocks = c.blocks || engine.blocks;
  const out = new Uint8Array(blocks * BLOCK_FRAMES * 4);
  for (let b = 0; b < blocks; ++b) {
    const pcm = engine.renderBlock();
    out.set(new Uint8Array(pcm.buffer, pcm.byteOffset, pcm.byteLength), b * BLOCK_FRAMES * 4);
  }
  return out;
}

let browser = null;
let server = null;
let page = null;
let failures = 0;
try {
  if (where === 'chromium') {
    server = await serveFolder(path.resolve(webFolder));
    browser = await launchBrowser();
    page = await browser.newPage();
    await page.send('Page.navigate', { url: server.url });
    await page.waitFor('window.quillmoorReady === true', 30, 'the page to load the engine');
  }
  for (const c of cases) {
    const started = Date.now();
    const native = nativeRender(c);
    let verdict;
    if (where === 'node') {
      verdict = null;
      for (const { name, module } of modules) {
        const wasm = wasmRender(module, c);
        if (Buffer.compare(Buffer.from(wasm), native) !== 0) verdict = `${name}: ${firstDifference(native, wasm)}`;
      }
    } else {
      const song = c.image ? Buffer.from(c.image).toString('base64') : null;
      const result = await page.evaluate(`window.quillmoorOfflineDigest(${c.tick}, ${JSON.stringify(song)}, ${c.blocks})`);
      verdict = result.sha256 === sha256(native) && result.frames * 4 === native.length ? null
        : `native ${sha256(native)} (${native.length / 4} frames), page ${result.sha256} (${result.frames} frames)`;
    }
    const seconds = ((Date.now() - started) / 1000).toFixed(1);
    if (verdict) {
      ++failures;
      console.log(`DIFFERENT ${c.name} (tick ${c.tick}): ${verdict}`);
    } else {
      console.log(`identical ${c.name} (tick ${c.tick}, ${native.length / 4} frames, sha256 ${sha256(native).slice(0, 16)}…) in ${seconds} s`);
    }
  }
} catch (error) {
  ++failures;
  console.log(`FAIL: ${error.message}`);
} finally {
  if (browser) await browser.close();
  if (server) await server.close();
}
console.log(`${cases.length - failures} of ${cases.length} renders identical in ${where}`);
process.exit(failures ? 1 : 0);
