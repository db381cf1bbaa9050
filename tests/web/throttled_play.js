// Plays the page in headless Chromium with its CPU throttled through the
// DevTools protocol (Emulation.setCPUThrottlingRate) and reports how the
// worklet kept up: the times it ran dry, and the engine's real-time headroom
// (seconds of sound per second the engine took on the audio thread).
// By default the whole piece, in real time (about three minutes); the test
// command plays a few seconds. It fails when the page cannot play or its
// figures do not move; the count of underruns is reported, not judged,
// since a loaded machine can starve any real-time thread.
// Usage: node throttled_play.js WEB_FOLDER [--seconds S] [--rate R] [--slowdown N] [--require-underruns]
import fs from 'node:fs';
import path from 'node:path';
import { launchBrowser, requireChromium, serveFolder } from './browser.js';

const args = process.argv.slice(2);
const option = (name, fallback) => {
  const at = args.indexOf(name);
  return at >= 0 ? Number(args[at + 1]) : fallback;
};
const folder = path.resolve(args[0] || '');
const seconds = option('--seconds', Infinity);
const rate = option('--rate', 4);
const slowdown = option('--slowdown', 1);
// For a check of the count itself: an engine slowed past real time must run dry.
const requireUnderruns = args.includes('--require-underruns');
if (!args[0] || !fs.existsSync(path.join(folder, 'index.html')) || !(seconds > 0) || !(rate >= 1) || !(slowdown >= 1)) {
  console.error('usage: node throttled_play.js WEB_FOLDER [--seconds S] [--rate R] [--slowdown N] [--require-underruns]  (the build\'s web folder)');
  process.exit(2);
}

const text = (id) => `document.getElementById('${id}').textContent`;

requireChromium();
const server = await serveFolder(folder);
const browser = await launchBrowser(['--window-size=800,640']);
let failed = false;
try {
  const page = await browser.newPage();
  await page.send('Runtime.enable');
  await page.send('Page.navigate', { url: slowdown > 1 ? `${server.url}?slowdown=${slowdown}` : server.url });
  await page.waitFor(`document.readyState === 'complete' && (window.quillmoorReady === true ||
                      !document.getElementById('notice').hidden)`, 30, 'the page to load');
  if (!(await page.evaluate('window.quillmoorReady === true'))) throw new Error(await page.evaluate(text('notice')));
  await page.send('Emulation.setCPUThrottlingRate', { rate });

  // A real click: starting sound needs a user gesture.
  const box = await page.evaluate(`(() => { const r = document.getElementById('play').getBoundingClientRect();
                                     return { x: r.x + r.width / 2, y: r.y + r.height / 2 }; })()`);
  for (const type of ['mousePressed', 'mouseReleased']) {
    await page.send('Input.dispatchMouseEvent', { type, x: box.x, y: box.y, button: 'left', clickCount: 1 });
  }
  await page.waitFor(`${text('play')} === 'Stop' || /Could not/.test(${text('status')})`, 60, 'Play to start');
  if ((await page.evaluate(text('play'))) !== 'Stop') throw new Error(await page.evaluate(text('status')));
  const startedAt = Date.now();

  const whole = !Number.isFinite(seconds);
  const done = whole ? `${text('status')} === 'The piece has ended.'`
                     : `window.quillmoorStats.soundSeconds >= ${seconds}`;
  const limit = whole ? 400 : 2 * seconds + 60;
  await page.waitFor(`${done} || /failed/.test(${text('status')})`, limit, whole ? 'the piece to end' : `${seconds} s of sound`);
  const stats = await page.evaluate('window.quillmoorStats');
  const wallSeconds = (Date.now() - startedAt) / 1000;
  if (!whole && (await page.evaluate(text('play'))) === 'Stop') {
    await page.evaluate(`document.getElementById('play').click()`);
  }

  if (!(stats.soundSeconds > 0 && stats.renderSeconds > 0 && Number.isInteger(stats.underruns))) {
    throw new Error(`the worklet's figures did not move: ${JSON.stringify(stats)}`);
  }
  if (requireUnderruns && stats.underruns === 0) {
    throw new Error(`no underrun counted with the engine at ${(stats.soundSeconds / stats.renderSeconds).toFixed(2)}x real time`);
  }
  console.log(`CPU throttled ${rate}x${slowdown > 1 ? `, engine slowed ${slowdown}x` : ''}: ${stats.soundSeconds.toFixed(1)} s of sound in ${wallSeconds.toFixed(1)} s, ` +
              `${stats.underruns} underruns; the engine took ${stats.renderSeconds.toFixed(2)} s on the audio thread ` +
              `(real-time headroom ${(stats.soundSeconds / stats.renderSeconds).toFixed(1)}x; ` +
              `longest block ${(1000 * stats.longestBlockSeconds).toFixed(1)} ms of the ` +
              `${(1000 * stats.slackSeconds).toFixed(0)} ms it may be late)`);
} catch (error) {
  failed = true;
  console.error(`FAIL: ${error.message}`);
} finally {
  await browser.close();
  await server.close();
}
process.exit(failed ? 1 : 0);
