// The page in headless Chromium, as a listener uses it: it loads without a
// console error, Play starts the worklet and the time moves, the spectrum
// shows sound, Stop stops, Download WAV saves the piece; Play that cannot
// start says why; a browser without what the page needs is told so.
// Usage: node page_test.js WEB_FOLDER [--screenshot PNG]
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { click, collectErrors, launchBrowser, requireChromium, serveFolder } from './browser.js';

const folder = path.resolve(process.argv[2] || '');
const shotAt = process.argv.indexOf('--screenshot');
const screenshotPath = shotAt > 0 ? process.argv[shotAt + 1] : null;
if (!process.argv[2] || !fs.existsSync(path.join(folder, 'index.html'))) {
  console.error('usage: node page_test.js WEB_FOLDER [--screenshot PNG]  (the build\'s web folder)');
  process.exit(2);
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function openPage(browser, url, beforeLoad) {
  const page = await browser.newPage();
  const errors = collectErrors(browser, page);
  await page.send('Runtime.enable');
  await page.send('Log.enable');
  await page.send('Page.enable');
  if (beforeLoad) await page.send('Page.addScriptToEvaluateOnNewDocument', { source: beforeLoad });
  await page.send('Emulation.setDeviceMetricsOverride', { width: 800, height: 640, deviceScaleFactor: 1, mobile: false });
  await page.send('Page.navigate', { url });
  await page.waitFor(`document.readyState === 'complete' && (window.quillmoorReady === true ||
                      !document.getElementById('notice').hidden)`, 30, 'the page to load');
  return { page, errors };
}

const text = (id) => `document.getElementById('${id}').textContent`;
const secondsShown = `(() => { const [m, s] = ${text('time')}.split(' / ')[0].split(':'); return 60 * +m + +s; })()`;
// How many pixels of the spectrum are lit (any colour channel above a dim floor).
const litPixels = `(() => { const c = document.getElementById('spectrum');
  const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data; let n = 0;
  for (let i = 0; i < d.length; i += 4) if (Math.max(d[i], d[i + 1], d[i + 2]) > 80) ++n; return n; })()`;

requireChromium();
const server = await serveFolder(folder);
const browser = await launchBrowser(['--host-resolver-rules=MAP quillmoor.test 127.0.0.1',
                                                '--window-size=800,640']);
let failed = false;
try {
  // Playing.
  const { page, errors } = await openPage(browser, server.url);
  assert.equal(await page.evaluate(`document.title`), 'Ostravel - Brindlewake');
  assert.equal(await page.evaluate(`document.getElementById('notice').hidden`), true,
               await page.evaluate(text('notice')));
  console.log(`page transfer: ${server.bytesSent()} bytes (${fs.statSync(path.join(folder, 'quillmoor.wasm')).size} of them the module)`);
  assert.equal(await page.evaluate(secondsShown), 0);

  await click(page, 'play');
  await page.waitFor(`${text('play')} === 'Stop'`, 20, 'Play to start the worklet');
  await page.waitFor(`${secondsShown} >= 3`, 30, 'the time to advance');
  await page.waitFor(`${litPixels} > 500`, 20, 'the spectrum to show sound');
  const progress = await page.evaluate(`parseFloat(document.getElementById('progress').style.width)`);
  assert.ok(progress > 0 && progress < 100, `progress bar at ${progress}%`);
  if (screenshotPath) {
    await page.waitFor(`${secondsShown} >= 40`, 60, 'forty seconds of sound for the picture');
    const shot = await page.send('Page.captureScreenshot', { format: 'png' });
    fs.writeFileSync(screenshotPath, Buffer.from(shot.data, 'base64'));
    console.log(`screenshot: ${screenshotPath}`);
  }

  await click(page, 'play');
  await page.waitFor(`${text('play')} === 'Play' && ${text('status')} === 'Stopped.'`, 10, 'Stop to stop');
  const stoppedAt = await page.evaluate(text('time'));
  await sleep(1500);
  assert.equal(await page.evaluate(text('time')), stoppedAt, 'the time moves after Stop');
  console.log(`played to ${stoppedAt}, stopped`);

  // Download WAV: the whole piece rendered in the page, saved as a file.
  const downloads = fs.mkdtempSync(path.join(os.tmpdir(), 'quillmoor-download-'));
  await browser.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
  const songFrames = await page.evaluate(`(() => { const [m, s] = ${text('time')}.split(' / ')[1].split(':');
                                            return 60 * +m + +s; })()`) * 44100;
  await click(page, 'download');
  // The whole piece: well under a minute on an idle machine, far longer on a busy one.
  await page.waitFor(`/ready|Could not/.test(${text('status')})`, 600, 'the WAV file to be rendered');
  assert.equal(await page.evaluate(text('status')), 'The WAV file is ready.');
  const wavPath = path.join(downloads, 'Ostravel - Brindlewake.wav');
  for (let tries = 0; tries < 100 && !fs.existsSync(wavPath); ++tries) await sleep(100);
  const wav = fs.readFileSync(wavPath);
  fs.rmSync(downloads, { recursive: true });
  assert.equal(wav.toString('latin1', 0, 4) + wav.toString('latin1', 8, 16), 'RIFFWAVEfmt ');
  assert.deepEqual([wav.readUInt16LE(22), wav.readUInt32LE(24), wav.readUInt16LE(34)], [2, 44100, 16]);
  const dataBytes = wav.readUInt32LE(40);
  assert.equal(wav.length, 44 + dataBytes);
  // The shown length is rounded down to a second; the render is whole blocks.
  assert.ok(dataBytes / 4 >= songFrames && dataBytes / 4 < songFrames + 44100 + 512, `${dataBytes / 4} frames`);
  let loudest = 0;
  for (let at = 44; at < wav.length; at += 2) loudest = Math.max(loudest, Math.abs(wav.readInt16LE(at)));
  assert.ok(loudest > 1000, `the WAV file's loudest sample is ${loudest}`);
  console.log(`Download WAV: ${wav.length} bytes, loudest sample ${loudest}`);
  assert.deepEqual(errors, [], 'console errors');
  console.log('no console errors');

  // Play that cannot start says why within the page's limit, and can be tried again.
  const startFailures = [
    ['the worklet cannot be loaded', 'AudioWorklet.prototype.addModule = () => Promise.reject(new Error("refused"));',
     /^Could not start: refused$/],
    ['the audio thread never answers', 'MessagePort.prototype.postMessage = function () {};',
     /^Could not start: the audio thread did not start the synthesizer/],
  ];
  for (const [name, beforeLoad, expected] of startFailures) {
    const { page: other } = await openPage(browser, server.url, beforeLoad);
    await click(other, 'play');
    await other.waitFor(`/Could not/.test(${text('status')})`, 45, `a message when ${name}`);
    const status = await other.evaluate(text('status'));
    assert.match(status, expected, name);
    assert.equal(await other.evaluate(`document.getElementById('play').disabled`), false, name);
    console.log(`${name}: "${status}"`);
  }

  // What a browser without what the page needs says.
  const cases = [
    ['not a secure context', 'http://quillmoor.test:' + new URL(server.url).port + '/', null, /secure context/],
    ['no WebAssembly', server.url, 'delete window.WebAssembly;', /WebAssembly/],
    ['no AudioWorklet', server.url, 'delete window.AudioWorkletNode;', /AudioWorklet/],
  ];
  for (const [name, url, beforeLoad, expected] of cases) {
    const { page: other } = await openPage(browser, url, beforeLoad);
    const notice = await other.evaluate(text('notice'));
    assert.match(notice, expected, name);
    assert.equal(await other.evaluate(`document.getElementById('play').disabled`), true, name);
    console.log(`${name}: "${notice}"`);
  }
} catch (error) {
  failed = true;
  console.error(`FAIL: ${error.message}`);
} finally {
  await browser.close();
  await server.close();
}
process.exit(failed ? 1 : 0);
