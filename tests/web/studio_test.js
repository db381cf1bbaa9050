// The studio page in headless Chromium: the first load on a processor
// throttled 4x is editable and playable within 3 s; the arrangement has a
// lane per instrument and its playhead moves (a screenshot is kept); muting
// every instrument silences the output; a link that holds a source shows
// it, compiles it, and its WAV download is the native render's, byte for
// byte; a loop of one bar comes back; a misspelt parameter typed while
// playing is shown at its line and column within a second (in CodeMirror
// underlined, with the message on hover; also in the plain text area's
// list) and the sound goes on; CodeMirror completes a parameter's name with
// its reference line; a note changed while playing is switched to at the
// next bar line, the worklet's output the old source's native render before
// the switch and the new one's from it, a chord held across the bar line
// going on; a link that cannot be read is refused in one line.
// Usage: node studio_test.js WEB_FOLDER QUILLMOOR_RENDER ARTEFACT_FOLDER
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import { BLOCK_FRAMES } from '../../web/engine.js';
import { SWITCH_SOURCE, SWITCHED_SOURCE } from './switch_song.js';
import { click, collectErrors, launchBrowser, requireChromium, serveFolder } from './browser.js';

const [folderArg, renderTool, artefactsArg] = process.argv.slice(2);
if (!folderArg || !renderTool || !artefactsArg || !fs.existsSync(path.join(folderArg, 'studio.html'))) {
  console.error('usage: node studio_test.js WEB_FOLDER QUILLMOOR_RENDER ARTEFACT_FOLDER');
  process.exit(2);
}
const folder = path.resolve(folderArg);
const artefacts = path.resolve(artefactsArg);
fs.mkdirSync(artefacts, { recursive: true });

// The clock the page's engines read in these tests, as quillmoor-render --tick.
const TICK = 4321;
// The studio's first load must reach an editable, playable page within this.
const FIRST_LOAD_LIMIT_MS = 3000;
const THROTTLE_RATE = 4;
// A compile runs 300 ms after the last keystroke: the underline must show within this.
const UNDERLINE_LIMIT_MS = 1000;

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// A short song: two instruments, so that the WAV comparison stays quick.
const SOURCE = `title "Link Test"
tempo 128

instrument lead from init
  LP_ON = 100
  LP_CUTOFF = 70

instrument bass from init
  octave -1

pattern tune 16
  play C4:4 E4:2 G4:2 C5:8
pattern low 16
  play C3:8 G2:8

section verse 2
  lead: tune tune
  bass: low low
`;

const fragmentOf = (text) => `#song=${zlib.deflateSync(Buffer.from(text)).toString('base64url')}`;

async function openStudio(browser, url, throttle = 1) {
  const page = await browser.newPage();
  const errors = collectErrors(browser, page);
  await page.send('Runtime.enable');
  await page.send('Log.enable');
  await page.send('Page.enable');
  // Every load is a first one: nothing comes from the cache.
  await page.send('Network.enable');
  await page.send('Network.setCacheDisabled', { cacheDisabled: true });
  await page.send('Emulation.setDeviceMetricsOverride', { width: 1200, height: 800, deviceScaleFactor: 1, mobile: false });
  if (throttle > 1) await page.send('Emulation.setCPUThrottlingRate', { rate: throttle });
  await page.send('Page.navigate', { url });
  await page.waitFor(`window.studioReady === true || (document.getElementById('notice') && !document.getElementById('notice').hidden)`, 60,
                     'the studio to load');
  return { page, errors };
}

const stateOf = (page) => page.evaluate('JSON.parse(JSON.stringify(window.studioState))');

// The native render of a source at TICK, that many blocks, 16-bit interleaved.
function nativeRaw(text, blocks) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'quillmoor-studio-switch-'));
  fs.writeFileSync(path.join(folder, 'switch.song'), text);
  const raw = execFileSync(renderTool, [path.join(folder, 'switch.song'), '--raw', '-o', '-', '--tick', String(TICK),
                                        '--blocks', String(blocks), '--quiet'], { maxBuffer: 1 << 28 });
  fs.rmSync(folder, { recursive: true });
  return new Int16Array(raw.buffer, raw.byteOffset, raw.length / 2);
}

// Types a misspelt parameter as a new line 7 of SOURCE while it plays: the
// error must show at 7:3 within a second (underlined in CodeMirror, listed
// under the plain text area), the song must go on, and the link must hold
// the edited source.
async function typeMisspeltParameter(page) {
  await click(page, 'play');
  await page.waitFor('window.studioState.playing && window.studioState.positions > 2', 30, 'the song to play');
  const { songId, compiles, editorKind } = await stateOf(page);
  // The cursor at the end of line 6 ("  LP_CUTOFF = 70").
  if (editorKind === 'codemirror') {
    const at = await page.evaluate(`(() => {
      const line = document.querySelectorAll('.cm-content .cm-line')[5].getBoundingClientRect();
      return { x: line.right - 2, y: line.y + line.height / 2 }; })()`);
    for (const type of ['mousePressed', 'mouseReleased']) {
      await page.send('Input.dispatchMouseEvent', { type, x: at.x, y: at.y, button: 'left', clickCount: 1 });
    }
    await page.send('Input.dispatchKeyEvent', { type: 'keyDown', key: 'End', code: 'End', windowsVirtualKeyCode: 35 });
    await page.send('Input.dispatchKeyEvent', { type: 'keyUp', key: 'End', code: 'End', windowsVirtualKeyCode: 35 });
  } else {
    await page.evaluate(`(() => { const area = document.querySelector('#editor textarea');
      const end = area.value.split('\\n').slice(0, 6).join('\\n').length;
      area.focus(); area.setSelectionRange(end, end); })()`);
  }
  const framesBefore = (await stateOf(page)).frames;
  const typedAt = Date.now();
  await page.send('Input.insertText', { text: '\n  LP_CUTOF = 40' });
  const shown = editorKind === 'codemirror' ? `document.querySelector('.cm-lintRange-error') !== null`
                                            : `document.querySelector('#problems .error') !== null`;
  await page.waitFor(`window.studioState.compiles > ${compiles} && ${shown}`, 10, 'the error to show');
  const shownMs = Date.now() - typedAt;
  const after = await stateOf(page);
  const error = after.diagnostics.find((d) => d.severity === 'error');
  assert.deepEqual([error.line, error.column], [7, 3], JSON.stringify(after.diagnostics));
  assert.match(error.message, /LP_CUTOF/);
  if (editorKind === 'codemirror') {
    assert.equal(await page.evaluate(`document.querySelector('.cm-lintRange-error').textContent`), 'LP_CUTOF');
    // The message shows on hover.
    const under = await page.evaluate(`(() => { const r = document.querySelector('.cm-lintRange-error')
      .getBoundingClientRect(); return { x: r.x + r.width / 2, y: r.y + r.height / 2 }; })()`);
    await page.send('Input.dispatchMouseEvent', { type: 'mouseMoved', x: under.x, y: under.y });
    await page.waitFor(`/LP_CUTOF/.test(document.querySelector('.cm-tooltip-lint')?.textContent || '')`, 5,
                       'the message on hover');
  }
  assert.match(await page.evaluate(`document.querySelector('#problems .error').textContent`), /^7:3: 'LP_CUTOF'/);
  assert.ok(shownMs < UNDERLINE_LIMIT_MS, `the error took ${shownMs} ms to show`);
  await sleep(1000);
  const later = await stateOf(page);
  assert.equal(later.playing, true, 'the sound stopped');
  assert.equal(later.songId, songId, 'the song was changed by a source that does not compile');
  assert.ok(later.frames > framesBefore + 22050, `the worklet went from ${framesBefore} to ${later.frames} frames`);
  console.log(`${editorKind}: a misspelt parameter shown at 7:3 after ${shownMs} ms ("${error.message}"); the sound went on`);
  // The link now holds the edited source, as the page deflated it.
  const hash = await page.evaluate('window.location.hash');
  const linked = zlib.inflateSync(Buffer.from(hash.replace(/^#song=/, ''), 'base64url')).toString();
  assert.equal(linked, await page.evaluate('window.studioText()'), 'the link does not hold the edited source');

  // Mended ("LP_CUTOF = 40" becomes "LP_CUTOFF = 40", a new cutoff), the new song plays.
  const { compiles: before } = await stateOf(page);
  for (let i = 0; i < ' = 40'.length; ++i) {
    for (const type of ['keyDown', 'keyUp']) {
      await page.send('Input.dispatchKeyEvent', { type, key: 'Backspace', code: 'Backspace', windowsVirtualKeyCode: 8 });
    }
  }
  await page.send('Input.insertText', { text: 'F = 40' });
  await page.waitFor(`window.studioState.compiles > ${before} && window.studioState.compiledOk`, 10, 'the mended source');
  await page.waitFor(`window.studioState.songId > ${songId} && window.studioState.positions > 0`, 10,
                     'the mended song to play');
  assert.equal((await stateOf(page)).playing, true);
  console.log(`${editorKind}: the mended source compiled and plays from bar ${(await stateOf(page)).lastSwitch.bar}`);
  await click(page, 'play');
  if (editorKind !== 'codemirror') return;

  // Completion of a parameter's name, with its reference line and units:
  // typed at the end of line 7, back in the editor.
  const end = await page.evaluate(`(() => {
    const line = document.querySelectorAll('.cm-content .cm-line')[6].getBoundingClientRect();
    return { x: line.right - 2, y: line.y + line.height / 2 }; })()`);
  for (const type of ['mousePressed', 'mouseReleased']) {
    await page.send('Input.dispatchMouseEvent', { type, x: end.x, y: end.y, button: 'left', clickCount: 1 });
  }
  for (const type of ['keyDown', 'keyUp']) {
    await page.send('Input.dispatchKeyEvent', { type, key: 'End', code: 'End', windowsVirtualKeyCode: 35 });
  }
  await page.send('Input.insertText', { text: '\n  LP_CU' });
  // Ctrl-Space asks for it, should typing not have.
  for (const type of ['keyDown', 'keyUp']) {
    await page.send('Input.dispatchKeyEvent', { type, key: ' ', code: 'Space', windowsVirtualKeyCode: 32, modifiers: 2 });
  }
  await page.waitFor(`[...document.querySelectorAll('.cm-tooltip-autocomplete li')]
                      .some((item) => item.textContent.startsWith('LP_CUTOFF'))`, 5, 'the completion of LP_CUTOFF');
  await page.waitFor(`/Hz/.test(document.querySelector('.cm-completionInfo')?.textContent || '')`, 5,
                     'the reference line in Hz');
  const info = await page.evaluate(`document.querySelector('.cm-completionInfo').textContent`);
  console.log(`completion: LP_CUTOFF, "${info.slice(0, 90)}…"`);
}

requireChromium();
const server = await serveFolder(folder);
const browser = await launchBrowser(['--window-size=1200,800', '--autoplay-policy=no-user-gesture-required']);
let failed = false;
// The text the editor had last on this origin: what localStorage keeps.
let lastText = null;
try {
  // The first load, on a processor throttled 4x, nothing cached. A machine
  // busy with other work may slow a load down: the best of three counts.
  {
    let page;
    let errors;
    let loadMs = Infinity;
    for (let attempt = 0; attempt < 3 && loadMs >= FIRST_LOAD_LIMIT_MS; ++attempt) {
      if (page) await page.send('Page.close').catch(() => {});
      ({ page, errors } = await openStudio(browser, `${server.url}studio.html`, THROTTLE_RATE));
      const took = (await stateOf(page)).loadMs;
      console.log(`first load with the CPU throttled ${THROTTLE_RATE}x: editable and playable after ${Math.round(took)} ms`);
      loadMs = Math.min(loadMs, took);
    }
    const { editorKind } = await stateOf(page);
    console.log(`editor: ${editorKind}`);
    assert.ok(loadMs < FIRST_LOAD_LIMIT_MS, `the first load took ${Math.round(loadMs)} ms`);
    assert.equal(await page.evaluate(`document.getElementById('play').disabled`), false);
    assert.deepEqual(errors, [], 'console errors');
    await page.send('Emulation.setCPUThrottlingRate', { rate: 1 });

    // The arrangement: a lane per instrument of the piece, and a moving playhead.
    const state = await stateOf(page);
    const instruments = (fs.readFileSync(path.join(folder, 'examples/piece.song'), 'utf8').match(/^instrument /gm) || []).length;
    assert.equal(state.lanes, instruments, 'lanes against the piece\'s instruments');
    assert.equal(await page.evaluate(`document.querySelectorAll('#lanes .meter').length`), instruments);
    await click(page, 'play');
    await page.waitFor('window.studioState.playing && window.studioState.positions > 2', 30, 'the piece to play');
    const before = (await stateOf(page)).playheadRow;
    await page.waitFor(`window.studioState.playheadRow > ${before} + 8`, 20, 'the playhead to move two bars');
    const metersLit = await page.evaluate(`[...document.querySelectorAll('#lanes .meter div')]
                                           .filter((m) => parseFloat(m.style.width) > 0).length`);
    assert.ok(metersLit > 0, 'no instrument meter moves');
    const shot = await page.send('Page.captureScreenshot', { format: 'png' });
    fs.writeFileSync(path.join(artefacts, 'studio-arrangement.png'), Buffer.from(shot.data, 'base64'));
    console.log(`arrangement: ${instruments} lanes, playhead from row ${before.toFixed(1)} to` +
                ` ${(await stateOf(page)).playheadRow.toFixed(1)}, ${metersLit} meters lit;` +
                ` screenshot ${path.join(artefacts, 'studio-arrangement.png')}`);
    // Every instrument muted: the output falls silent, and the song plays on.
    const muteButtons = `[...document.querySelectorAll('#lanes button')].filter((b) => b.textContent === 'M')`;
    await page.evaluate(`${muteButtons}.forEach((b) => b.click())`);
    const positions = (await stateOf(page)).positions;
    await page.waitFor(`window.studioState.positions > ${positions} + 6 &&
                        !(window.studioState.loudness.momentary > -70)`, 10, 'the muted output to fall silent');
    await page.evaluate(`${muteButtons}.forEach((b) => b.click())`);
    await page.waitFor(`window.studioState.loudness.momentary > -60`, 10, 'the sound to come back');
    console.log('all muted: silence; unmuted: sound again');
    await click(page, 'play');
    await page.waitFor('!window.studioState.playing', 10, 'Stop to stop');
  }

  // A link that holds a source: shown, compiled, and its WAV is the native render's.
  {
    const { page, errors } = await openStudio(browser, `${server.url}studio.html?tick=${TICK}${fragmentOf(SOURCE)}`);
    assert.equal(await page.evaluate('window.studioText()'), SOURCE, 'the editor shows the link\'s source');
    const state = await stateOf(page);
    assert.equal(state.compiledOk, true, JSON.stringify(state.diagnostics));
    assert.equal(state.lanes, 2);

    const downloads = fs.mkdtempSync(path.join(os.tmpdir(), 'quillmoor-studio-download-'));
    await browser.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
    await click(page, 'download-wav');
    await page.waitFor(`window.studioState.wav === 'ready' || window.studioState.wav === 'failed'`, 300, 'the WAV render');
    assert.equal((await stateOf(page)).wav, 'ready', await page.evaluate(`document.getElementById('status').textContent`));
    const wavPath = path.join(downloads, 'Link Test.wav');
    for (let tries = 0; tries < 100 && !fs.existsSync(wavPath); ++tries) await sleep(100);
    const wav = fs.readFileSync(wavPath);
    const sourcePath = path.join(downloads, 'link.song');
    fs.writeFileSync(sourcePath, SOURCE);
    execFileSync(renderTool, [sourcePath, '--tick', String(TICK), '--quiet', '-o', path.join(downloads, 'native.wav')]);
    const native = fs.readFileSync(path.join(downloads, 'native.wav'));
    fs.rmSync(downloads, { recursive: true });
    assert.ok(wav.equals(native), `the page's WAV (${wav.length} bytes) differs from quillmoor-render --tick (${native.length})`);
    console.log(`a link's source: shown, compiled, its WAV (${wav.length} bytes) is quillmoor-render --tick ${TICK}'s`);

    // A loop of bar 0 alone: the playhead comes back to it.
    await page.evaluate(`(() => { document.getElementById('loop-from').value = 0;
                                  document.getElementById('loop-to').value = 1;
                                  document.getElementById('loop').checked = true; })()`);
    await click(page, 'play');
    await page.waitFor('window.studioState.playing && window.studioState.positions > 2', 30, 'the loop to play');
    let furthest = 0;
    let turned = false;
    for (let until = Date.now() + 4000; Date.now() < until; await sleep(50)) {
      const row = (await stateOf(page)).playheadRow;
      if (row < furthest - 8) turned = true;
      furthest = Math.max(furthest, row);
    }
    assert.ok(turned && furthest <= 16.5, `the loop of bar 0 reached row ${furthest}${turned ? '' : ' and never turned'}`);
    console.log(`a loop of bar 0: the playhead went to row ${furthest.toFixed(1)} and back`);
    await click(page, 'play');
    await page.waitFor('!window.studioState.playing', 10, 'Stop to stop');
    await page.evaluate(`document.getElementById('loop').checked = false`);

    await typeMisspeltParameter(page);
    assert.deepEqual(errors, [], 'console errors');
    await sleep(2 * 300 + 200);  // the last keystroke's compile, and its keeping
    lastText = await page.evaluate('window.studioText()');
  }

  // One note changed while a loop of bars 0 to 3 plays: the song switches
  // at the next bar line, and the loop goes on with the new version.
  {
    const { page, errors } = await openStudio(browser, `${server.url}studio.html?tick=${TICK}${fragmentOf(SWITCH_SOURCE)}`);
    await page.evaluate(`(() => { window.studioCaptureFromPlay = true;
                                  document.getElementById('loop-from').value = 0;
                                  document.getElementById('loop-to').value = 4;
                                  document.getElementById('loop').checked = true; })()`);
    await click(page, 'play');
    await page.waitFor('window.studioState.playing && window.studioState.playheadRow > 6', 30, 'the song to play');
    const before = await stateOf(page);
    // The whole text typed anew, one note different.
    await page.evaluate(`document.querySelector(${JSON.stringify(before.editorKind === 'codemirror' ? '.cm-content'
                                                                                                    : '#editor textarea')}).focus()`);
    for (const type of ['keyDown', 'keyUp']) {
      await page.send('Input.dispatchKeyEvent', { type, key: 'a', code: 'KeyA', windowsVirtualKeyCode: 65, modifiers: 2 });
    }
    await page.send('Input.insertText', { text: SWITCHED_SOURCE });
    assert.equal(await page.evaluate('window.studioText()'), SWITCHED_SOURCE, 'the edited text');
    await page.waitFor(`window.studioState.switches > 0`, 15, 'the switch');
    const { lastSwitch, songId, playheadRow } = await stateOf(page);
    assert.ok(songId > before.songId && playheadRow >= lastSwitch.fromRow, JSON.stringify(lastSwitch));
    // A second past the switch, then the blocks played so far.
    await page.waitFor(`window.studioState.frames > 44100`, 15, 'a second of the new version');
    const pcm = Buffer.from(await page.evaluate('window.studioCaptured()'), 'base64');
    const played = new Int16Array(pcm.buffer, pcm.byteOffset, pcm.length / 2);
    const blockValues = 2 * BLOCK_FRAMES;
    const blocks = played.length / blockValues;
    const [oldRender, newRender] = [SWITCH_SOURCE, SWITCHED_SOURCE].map((text) => nativeRaw(text, blocks));
    const at = lastSwitch.block * blockValues;
    const differs = (a, b, from, to) => {
      for (let i = from; i < to; ++i) if (a[i] !== b[i]) return i;
      return -1;
    };
    assert.equal(differs(played, oldRender, 0, at), -1, 'before the switch, the old source\'s render');
    assert.equal(differs(played, newRender, at, played.length), -1, 'from the switch on, the new source\'s render');
    assert.notEqual(differs(oldRender, newRender, at, played.length), -1, 'the changed note is not heard');
    // Only the lead was rendered forward: the pad kept running, its chord held across the bar line.
    assert.deepEqual(lastSwitch.changed, [0]);
    assert.deepEqual(errors, [], 'console errors');
    const { quanta, longestMs, totalMs } = lastSwitch.prepare;
    // The loop's end, its start again, the new version's id kept.
    await page.waitFor(`window.studioState.playheadRow > 60`, 15, 'the loop\'s last bar');
    await page.waitFor(`window.studioState.playheadRow < 16`, 15, 'the loop to come back');
    assert.equal((await stateOf(page)).songId, songId, 'the loop went back to the old version');
    console.log(`a note changed in row ${before.playheadRow.toFixed(1)}: switched at bar ${lastSwitch.bar} (block ` +
                `${lastSwitch.block}), rendered forward: the lead; rendered in ${quanta} quanta, at most ` +
                `${longestMs} ms of one, ${totalMs} ms in all; ${blocks} blocks played, before the switch the old ` +
                'source\'s native render, from it the new one\'s; the loop came back with it');
    await click(page, 'play');
    await page.evaluate(`document.getElementById('loop').checked = false`);
    await sleep(2 * 300 + 200);  // the edit's keeping
    lastText = await page.evaluate('window.studioText()');
  }

  // Without the editor's bundle (npm could not be had): the plain text
  // area, with the same list of errors.
  {
    const plain = fs.mkdtempSync(path.join(os.tmpdir(), 'quillmoor-studio-plain-'));
    fs.cpSync(folder, plain, { recursive: true });
    fs.rmSync(path.join(plain, 'editor.bundle.js'), { force: true });
    const plainServer = await serveFolder(plain);
    try {
      const { page, errors } = await openStudio(browser, `${plainServer.url}studio.html${fragmentOf(SOURCE)}`);
      assert.equal((await stateOf(page)).editorKind, 'textarea');
      assert.equal(await page.evaluate('window.studioText()'), SOURCE);
      await typeMisspeltParameter(page);
      // Only the missing bundle's own load failure reaches the console.
      assert.deepEqual(errors.filter((e) => !/editor\.bundle\.js/.test(e)), [], 'console errors');
    } finally {
      await plainServer.close();
      fs.rmSync(plain, { recursive: true, force: true });
    }
  }

  // A fragment that does not decode: one line, and the editor keeps its
  // text (the one this origin's localStorage kept from the visit above).
  {
    const { page } = await openStudio(browser, `${server.url}studio.html#song=not-deflate`);
    await page.waitFor('window.studioReady === true', 60, 'the studio to load after the refused link');
    const notice = await page.evaluate(`document.getElementById('notice').textContent`);
    assert.match(notice, /^This link's song could not be read \(.+\); the editor keeps its own text\.$/);
    const text = await page.evaluate('window.studioText()');
    assert.equal(text, lastText, 'the editor does not show the text kept in localStorage');
    console.log(`an unreadable link: "${notice}"`);
    // The page's policy: no eval, no inline script; WebAssembly may compile.
    const policy = await page.evaluate(`document.querySelector('meta[http-equiv="Content-Security-Policy"]').content`);
    assert.match(policy, /script-src 'self' 'wasm-unsafe-eval'/);
    assert.doesNotMatch(policy, /'unsafe-eval'|script-src[^;]*'unsafe-inline'/);
  }
} catch (error) {
  failed = true;
  console.error(`FAIL: ${error.stack || error.message}`);
} finally {
  await browser.close();
  await server.close();
}
process.exit(failed ? 1 : 0);
