// The WebAssembly engine's speed under Node: renders the embedded piece (at
// the pinned renders' tick) with each module given, the modules taking
// turns run by run, and prints each one's median processor seconds (the
// process's user and system time, which a busy machine moves less than
// the wall clock) and the real-time factor per processor second. Compare
// with `quillmoor-figures --song piece --threads 1` on the native paths in
// the same minute (its "per processor second" line).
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

const compiled = modules.map((file) => new WebAssembly.Module(fs.readFileSync(file)));
const times = modules.map(() => []);
let soundSeconds = 0;
for (let r = 0; r < runs; ++r) {
  compiled.forEach((module, m) => {
    const engine = startEngine(module, 1000, null);
    const start = process.cpuUsage();
    for (let b = 0; b < engine.blocks; ++b) engine.renderBlock();
    const used = process.cpuUsage(start);
    times[m].push((used.user + used.system) / 1e6);
    soundSeconds = (engine.blocks * BLOCK_FRAMES) / SAMPLE_RATE;
  });
}
modules.forEach((file, m) => {
  const sorted = [...times[m]].sort((a, b) => a - b);
  const median = sorted[sorted.length >> 1];
  console.log(`${file}: ${median.toFixed(2)} processor seconds for ${soundSeconds.toFixed(1)} s of sound ` +
              `(real-time factor per processor second ${(soundSeconds / median).toFixed(1)}; ` +
              `runs ${times[m].map((t) => t.toFixed(2)).join(', ')})`);
});
