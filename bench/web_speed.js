// The WebAssembly engine's speed under Node: renders the embedded piece (at
// the pinned renders' tick) with each module given, one after another,
// and prints the seconds each took and the real-time factor. Compare with
// `quillmoor-figures --song piece --threads 1` on the native paths in the
// same minute: the machine's load moves every figure.
//
// Usage: node --no-experimental-fetch bench/web_speed.js MODULE.wasm... [--runs N]
import fs from 'node:fs';
import { BLOCK_FRAMES, SAMPLE_RATE, startEngine } from '../web/engine.js';

const args = process.argv.slice(2);
let runs = 1;
const modules = [];
for (let i = 0; i < args.length; ++i) {
  if (args[i] === '--runs') runs = Number(args[++i]);
  else modules.push(args[i]);
}
if (modules.length === 0 || !(runs >= 1)) {
  console.error('usage: node --no-experimental-fetch bench/web_speed.js MODULE.wasm... [--runs N]');
  process.exit(2);
}

for (const file of modules) {
  const module = new WebAssembly.Module(fs.readFileSync(file));
  const times = [];
  for (let r = 0; r < runs; ++r) {
    const engine = startEngine(module, 1000, null);
    const start = process.hrtime.bigint();
    for (let b = 0; b < engine.blocks; ++b) engine.renderBlock();
    times.push(Number(process.hrtime.bigint() - start) / 1e9);
    var seconds = (engine.blocks * BLOCK_FRAMES) / SAMPLE_RATE;
  }
  times.sort((a, b) => a - b);
  const median = times[times.length >> 1];
  console.log(`${file}: ${median.toFixed(2)} s for ${seconds.toFixed(1)} s of sound ` +
              `(real-time factor ${(seconds / median).toFixed(1)}; runs ${times.map((t) => t.toFixed(2)).join(', ')})`);
}
