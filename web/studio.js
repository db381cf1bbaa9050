// The studio page: a song source in an editor, compiled in a worker a short
// pause after each keystroke; the song played by the studio's worklet,
// switched to each successful compile's version at its next bar line; its
// arrangement, levels and loudness; the source kept in the link and in
// localStorage, and downloads of the source, the image, a WAV render and
// a MIDI file.
import { SAMPLE_RATE } from './engine.js';
import { STUDIO_MODULE } from './studio_module.js';
import { sourceFragment, sourceFromFragment } from './song_link.js';
import { Arrangement, barOfRow, barStartRow } from './arrangement.js';
import { plainEditor } from './plain_editor.js';

const $ = (id) => document.getElementById(id);
const COMPILE_PAUSE_MS = 300;
const STORAGE_KEY = 'quillmoor-studio-source';
const EXAMPLES = { 'example-piece': 'examples/piece.song', 'example-first': 'examples/guide-0.song',
                   'example-waltz': 'examples/guide-1.song' };

// What the tests read: the compiler's last answer, the arrangement and playing.
const state = window.studioState = {
  editorKind: null, compiles: 0, compiledOk: false, diagnostics: [], lanes: 0, playing: false,
  playheadRow: 0, songId: 0, positions: 0, frames: 0, loadSteps: {}, loadMs: null, errorsWhilePlaying: 0,
  switches: 0, lastSwitch: null,
};

// ?tick=N: every engine this page starts reads N from its clock (renders
// repeat exactly, as quillmoor-render --tick N does).
function newTick() {
  const fixed = new URLSearchParams(window.location.search).get('tick');
  return fixed !== null && /^\d+$/.test(fixed) ? Number(fixed) >>> 0 : Date.now() >>> 0;
}

function setStatus(text) { $('status').textContent = text; }
function showNotice(text) {
  $('notice').textContent = text;
  $('notice').hidden = false;
}

// ---------------------------------------------------------------- the compiler

let moduleBytes = null;
const worker = new Worker('compile_worker.js', { type: 'module' });
let nextRequest = 1;
const answers = new Map();
worker.onmessage = ({ data }) => {
  const answer = answers.get(data.id);
  answers.delete(data.id);
  if (data.failed) answer.reject(new Error(data.failed));
  else answer.resolve(data);
};
worker.onerror = (event) => {
  showNotice(`The compiler could not start: ${event.message || 'its worker failed'}`);
  event.preventDefault();
};
function ask(message, transfer = []) {
  const id = nextRequest++;
  return new Promise((resolve, reject) => {
    answers.set(id, { resolve, reject });
    worker.postMessage({ id, ...message }, transfer);
  });
}

// "song.song:12:5: what" (column 0 when none) for each line of a message.
function diagnosticsOf(text, severity) {
  return text.split('\n').filter((line) => line.trim()).map((line) => {
    const at = line.match(/^song\.song:(\d+)(?::(\d+))?: (.*)$/);
    if (!at) return { line: 0, column: 0, message: line, severity };
    return { line: +at[1], column: at[2] ? +at[2] : 0, message: at[3].replace(/^warning: /, ''), severity };
  });
}

let editor = null;
let compiled = null;  // { image, layout, source } of the last source that compiled
let compileTimer = 0;
let latestCompile = 0;

function showProblems(diagnostics) {
  const list = $('problems');
  list.replaceChildren(...diagnostics.map((d) => {
    const item = document.createElement('li');
    item.className = d.severity;
    item.textContent = `${d.line ? `${d.line}${d.column ? `:${d.column}` : ''}: ` : ''}${d.message}`;
    return item;
  }));
  editor.showDiagnostics(diagnostics.filter((d) => d.line > 0));
}

// Compiles the editor's text; the first compile may already be on its way.
async function compileNow(started = null) {
  const source = editor.text();
  const request = ++latestCompile;
  let answer;
  try {
    answer = await (started || ask({ type: 'compile', source }));
  } catch (error) {
    $('compile-status').textContent = `The compiler failed: ${error.message}`;
    return;
  }
  if (request !== latestCompile) return;  // a newer edit is on its way
  const { ok, image, result } = answer;
  const diagnostics = [...diagnosticsOf(result.errors, 'error'), ...diagnosticsOf(result.warnings, 'hint')];
  state.compiles += 1;
  state.compiledOk = ok;
  state.diagnostics = diagnostics;
  if (state.playing && !ok) state.errorsWhilePlaying += 1;
  showProblems(diagnostics);
  keepSource(source);
  if (!ok) {
    const errors = diagnostics.filter((d) => d.severity === 'error').length;
    $('compile-status').textContent = `${errors} error${errors === 1 ? '' : 's'}: ` +
      (compiled ? 'the last song that compiled goes on.' : 'nothing to play yet.');
    return;
  }
  const changed = !compiled || !sameBytes(compiled.image, image);
  compiled = { image, layout: result, source };
  const warnings = diagnostics.length;
  $('compile-status').textContent = `Compiled: ${image.length} bytes, ${result.instruments.length} instruments` +
    (warnings ? `, ${warnings} warning${warnings === 1 ? '' : 's'}.` : '.');
  for (const id of ['download-image', 'download-wav', 'download-midi', 'play']) $(id).disabled = false;
  arrangement.show(result);
  showLanes(result.instruments);
  state.lanes = result.notes.length;
  // A comment or a space changes no sound: the song goes on undisturbed.
  if (player && changed) player.switchSong();
}

function sameBytes(a, b) {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; ++i) if (a[i] !== b[i]) return false;
  return true;
}

function scheduleCompile() {
  clearTimeout(compileTimer);
  compileTimer = setTimeout(compileNow, COMPILE_PAUSE_MS);
}

// ---------------------------------------------------------------- keeping the source

let fragmentTimer = 0;
function keepSource(source) {
  try {
    localStorage.setItem(STORAGE_KEY, source);
  } catch (error) {
    // A full or refused storage keeps nothing; the link still holds the source.
  }
  clearTimeout(fragmentTimer);
  fragmentTimer = setTimeout(async () => {
    history.replaceState(null, '', await sourceFragment(source));
  }, COMPILE_PAUSE_MS);
}

async function share() {
  const link = new URL(window.location.href);
  link.hash = await sourceFragment(editor.text());
  link.searchParams.delete('tick');
  history.replaceState(null, '', link.hash);
  try {
    await navigator.clipboard.writeText(link.href);
    setStatus('The link to this song is copied.');
  } catch (error) {
    setStatus(`The link to this song: ${link.href}`);
  }
}

async function exampleText(path) {
  const response = await fetch(path);
  if (!response.ok) throw new Error(`${path}: ${response.status}`);
  return response.text();
}

// The text the editor starts with: the link's, else the one kept here, else
// the piece. A link that cannot be read says so in one line.
async function startingText() {
  let text = null;
  try {
    text = await sourceFromFragment(window.location.hash);
  } catch (error) {
    showNotice(`This link's song could not be read (${error.message}); the editor keeps its own text.`);
  }
  if (text === null) {
    try {
      text = localStorage.getItem(STORAGE_KEY);
    } catch (error) {
      text = null;
    }
  }
  return text ?? exampleText(EXAMPLES['example-piece']);
}

// ---------------------------------------------------------------- downloads

function save(bytes, name, type) {
  const url = URL.createObjectURL(new Blob([bytes], { type }));
  const link = document.createElement('a');
  link.href = url;
  link.download = name;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 60000);
}

const songName = () => (compiled && compiled.layout.title ? compiled.layout.title : 'song').replace(/[\\/:*?"<>|]/g, '_');

function renderWav() {
  const button = $('download-wav');
  button.disabled = true;
  const image = compiled.image;
  const name = `${songName()}.wav`;
  const renderer = new Worker('render_worker.js', { type: 'module' });
  state.wav = 'rendering';
  renderer.onmessage = ({ data }) => {
    if (data.type === 'progress') {
      setStatus(`Rendering the WAV file… ${Math.floor(100 * data.share)}%`);
      return;
    }
    renderer.terminate();
    button.disabled = false;
    if (data.type === 'done') {
      save(data.wav, name, 'audio/wav');
      state.wav = 'ready';
      setStatus('The WAV file is ready.');
    } else {
      state.wav = 'failed';
      setStatus(`Could not render: ${data.message}`);
    }
  };
  renderer.postMessage({ moduleBytes, image, tick: newTick() });
}

async function downloadMidi() {
  const { midi, text } = await ask({ type: 'exportMidi', image: compiled.image, title: compiled.layout.title,
                                     names: compiled.layout.instruments });
  save(midi, `${songName()}.mid`, 'audio/midi');
  setStatus(text.trim() ? `The MIDI file is ready; ${text.trim()}` : 'The MIDI file is ready.');
}

async function showOutput(text) {
  $('output').textContent = text;
  $('output').hidden = false;
}

// A dropped or opened file: a source, a MIDI file for midi lines, or an
// image to decompile.
async function openFile(file) {
  const bytes = new Uint8Array(await file.arrayBuffer());
  if (/\.song$/i.test(file.name)) {
    editor.setText(new TextDecoder().decode(bytes));
  } else if (/\.midi?$/i.test(file.name)) {
    const { ok, text } = await ask({ type: 'addMidi', name: file.name, data: bytes });
    const first = compiled ? compiled.layout.instruments[0] : 'INSTRUMENT';
    showOutput(ok ? `${text}\nUse it with a line such as:\nmidi "${file.name}" track 1 -> ${first}\n` +
                    '(the file stays for this visit only; a shared link does not carry it)' : text);
    if (ok) scheduleCompile();
  } else {
    const { ok, text } = await ask({ type: 'decompile', image: bytes });
    if (ok) editor.setText(text);
    else setStatus(`${file.name}: ${text}`);
  }
}

// ---------------------------------------------------------------- lanes and meters

const lanes = { muted: new Set(), soloed: new Set(), meters: [] };

function muteMask() {
  const count = compiled ? compiled.layout.instruments.length : 0;
  let mask = 0;
  for (let k = 0; k < count; ++k) {
    const silent = lanes.soloed.size ? !lanes.soloed.has(k) : lanes.muted.has(k);
    if (silent) mask |= 1 << k;
  }
  return mask >>> 0;
}

function showLanes(names) {
  const box = $('lanes');
  if (box.dataset.names === names.join('\n')) return;
  box.dataset.names = names.join('\n');
  lanes.muted.clear();
  lanes.soloed.clear();
  lanes.meters = [];
  const cells = [];
  names.forEach((name, k) => {
    const label = document.createElement('span');
    label.textContent = name;
    const toggle = (set, text) => {
      const button = document.createElement('button');
      button.type = 'button';
      button.textContent = text;
      button.title = `${text === 'M' ? 'Mute' : 'Solo'} ${name}`;
      button.setAttribute('aria-pressed', 'false');
      button.addEventListener('click', () => {
        if (set.has(k)) set.delete(k);
        else set.add(k);
        button.setAttribute('aria-pressed', String(set.has(k)));
        if (player) player.mute(muteMask());
      });
      return button;
    };
    const meter = document.createElement('div');
    meter.className = 'meter';
    meter.append(document.createElement('div'));
    lanes.meters.push(meter.firstChild);
    cells.push(label, toggle(lanes.muted, 'M'), toggle(lanes.soloed, 'S'), meter);
  });
  box.replaceChildren(...cells);
}

const widthOf = (peak) => {
  const decibels = peak > 0 ? 20 * Math.log10(peak) : -Infinity;
  return `${Math.max(0, Math.min(100, ((decibels + 60) / 60) * 100))}%`;
};

// ---------------------------------------------------------------- playing

const arrangement = new Arrangement($('arrangement'), (row) => playFrom(row));

const rowSeconds = (layout) => 15 / layout.tempo;

let player = null;

// The worklet, one per Play: a song message restarts it on a new image at
// a row, or switches the playing song to it at the next bar line; the
// position comes back about ten times a second.
async function startPlayer(fromRow) {
  const context = new AudioContext({ sampleRate: SAMPLE_RATE, latencyHint: 'playback' });
  await context.audioWorklet.addModule('studio_worklet.js');
  const node = new AudioWorkletNode(context, 'quillmoor-studio', {
    numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [2],
  });
  node.connect(context.destination);
  const songs = new Map();  // id -> { startRow, layout }
  let capturedAnswer = null;
  let current = null;
  let nextId = 1;
  const p = {
    context,
    // Plays the last compiled song from a row, or (switchAt 'next-bar') from
    // the next bar line on; the loop when one is set.
    send(row, switchAt = 'restart') {
      const layout = compiled.layout;
      const id = nextId++;
      songs.set(id, { startRow: row, layout });
      let loop = null;
      const from = Number($('loop-from').value);
      const to = Number($('loop-to').value);
      if ($('loop').checked && to > from) {
        const restartRow = barStartRow(layout, from);
        const endRow = barStartRow(layout, to);
        const framesTo = (r) => Math.round((r * rowSeconds(layout)) * SAMPLE_RATE);
        if (row >= endRow || row < restartRow) row = restartRow;
        songs.get(id).startRow = row;
        loop = { frames: framesTo(endRow - row), restartRow, restartFrames: framesTo(endRow - restartRow), endRow,
                 rowFrames: rowSeconds(layout) * SAMPLE_RATE };
      }
      node.port.postMessage({ type: 'song', id, image: compiled.image, bars: layout.bars, tick: newTick(),
                              fromRow: row, switchAt, loop, instruments: layout.instruments.length,
                              mask: muteMask() });
    },
    changeSong() { p.send(barStartRow(compiled.layout, barOfRow(compiled.layout, state.playheadRow))); },
    // A new version, at the next bar line (its loop, if any, as from the loop's first bar).
    switchSong() { p.send(0, 'next-bar'); },
    mute(mask) { node.port.postMessage({ type: 'mute', mask }); },
    // The tests': every block the worklet has played since Play, 16-bit interleaved.
    captured() {
      return new Promise((resolve) => {
        capturedAnswer = resolve;
        node.port.postMessage({ type: 'capture', on: false });
      });
    },
    stop() {
      node.port.postMessage({ type: 'stop' });
      node.disconnect();
      context.close();
    },
  };
  await new Promise((resolve, reject) => {
    node.port.onmessage = ({ data }) => {
      if (data.type === 'ready') resolve();
      if (data.type === 'error') reject(new Error(data.message));
    };
    node.port.postMessage({ type: 'module', moduleBytes });
  });
  node.port.onmessage = ({ data }) => {
    if (player !== p) return;
    if (data.type === 'switched') {
      // A loop's restart keeps the song's id, from the loop's first row.
      current = { ...songs.get(data.id), startRow: data.fromRow };
      state.songId = data.id;
      if (data.bar !== undefined) {
        state.switches += 1;
        state.lastSwitch = data;
        const names = current.layout.instruments;
        const what = data.changed.length ? data.changed.map((k) => names[k]).join(', ') : 'no instrument';
        setStatus(`Switched at bar ${data.bar} (rendered forward: ${what}).`);
      }
    } else if (data.type === 'position' && current && data.id === state.songId) {
      const row = current.startRow + data.frames / SAMPLE_RATE / rowSeconds(current.layout);
      state.playheadRow = row;
      state.positions += 1;
      state.frames = data.frames;
      data.levels.forEach((peak, k) => { if (lanes.meters[k]) lanes.meters[k].style.width = widthOf(peak); });
      const lufs = (v) => (Number.isFinite(v) ? v.toFixed(1) : '–');
      $('loudness').textContent = `momentary ${lufs(data.momentary)} LUFS, integrated ${lufs(data.integrated)} LUFS`;
      state.loudness = { momentary: data.momentary, integrated: data.integrated };
      const bar = barOfRow(current.layout, row);
      $('time').textContent = `bar ${bar}`;
    } else if (data.type === 'captured') {
      capturedAnswer(data.pcm);
    } else if (data.type === 'error') {
      setStatus(`Could not play this song: ${data.message}; the last one goes on.`);
    } else if (data.type === 'ended') {
      stopPlaying('The song has ended.');
    }
  };
  player = p;
  p.mute(muteMask());
  if (window.studioCaptureFromPlay) node.port.postMessage({ type: 'capture', on: true });
  p.send(fromRow);
  await context.resume();
  return p;
}

async function play(fromRow = 0) {
  $('play').disabled = true;
  try {
    await startPlayer(fromRow);
    state.playing = true;
    $('play').textContent = 'Stop';
    setStatus('Playing.');
    drawPlayhead();
  } catch (error) {
    player = null;
    setStatus(`Could not start: ${error.message}`);
  } finally {
    $('play').disabled = false;
  }
}

function stopPlaying(message) {
  if (!player) return;
  player.stop();
  player = null;
  state.playing = false;
  $('play').textContent = 'Play';
  for (const meter of lanes.meters) meter.style.width = '0';
  setStatus(message || 'Stopped.');
}

function playFrom(row) {
  if (!compiled) return;
  const start = barStartRow(compiled.layout, barOfRow(compiled.layout, row));
  state.playheadRow = start;
  if (player) player.send(start);
  else play(start);
}

function drawPlayhead() {
  if (!player) return;
  arrangement.drawPlayhead(state.playheadRow);
  requestAnimationFrame(drawPlayhead);
}

// ---------------------------------------------------------------- start

// The editor, its text and the compiler come at once: the module is fetched
// and compiled in the worker while the editor's bundle loads here.
async function loadEditor() {
  const compilerReady = fetch(STUDIO_MODULE).then(async (response) => {
    if (!response.ok) throw new Error(`${STUDIO_MODULE}: ${response.status} ${response.statusText}`);
    moduleBytes = new Uint8Array(await response.arrayBuffer());
    state.loadSteps.module = performance.now();
    if (!WebAssembly.validate(moduleBytes)) throw new Error('this browser cannot run WebAssembly SIMD, which the studio needs');
    const answer = await ask({ type: 'init', moduleBytes });
    state.loadSteps.compiler = performance.now();
    return answer;
  });
  const editorCode = import('./editor.bundle.js').catch(() => null);
  editorCode.then(() => { state.loadSteps.bundle = performance.now(); });
  const [text, { reference }] = await Promise.all([startingText(), compilerReady]);
  // The worker compiles the first text while the editor is made here.
  const firstCompile = ask({ type: 'compile', source: text });
  const bundle = await editorCode;
  const options = { text, onChange: scheduleCompile, reference: referenceEntries(reference) };
  // No bundle in this build (npm could not be had): the plain text area.
  editor = bundle ? bundle.createEditor($('editor'), options) : plainEditor($('editor'), options);
  state.editorKind = editor.kind;
  state.loadSteps.editor = performance.now();
  return { firstCompile };
}

// The reference as the editor's completion shows it: each parameter's
// group, what it does and its values at the landmark bytes.
function referenceEntries({ landmarks, params }) {
  return params.map(([name, group, does, words, wordForm, values]) => ({
    name, group, words,
    line: `${does}${wordForm ? ` Words: ${wordForm}.` : ''} ` +
          landmarks.map((byte, i) => `${byte}: ${values[i]}`).join(', '),
  }));
}

function missingFeature() {
  if (!window.isSecureContext) return 'This page must be opened from https:// or http://localhost to play.';
  if (typeof WebAssembly !== 'object') return 'This browser cannot run WebAssembly.';
  if (typeof AudioWorkletNode !== 'function') return 'This browser has no AudioWorklet to play with.';
  if (typeof CompressionStream !== 'function') return 'This browser has no CompressionStream for links.';
  return null;
}

async function load() {
  const missing = missingFeature();
  if (missing) {
    showNotice(missing);
    return;
  }
  let firstCompile;
  try {
    ({ firstCompile } = await loadEditor());
  } catch (error) {
    showNotice(`The studio could not be loaded: ${error.message}`);
    return;
  }
  $('play').addEventListener('click', () => (player ? stopPlaying() : play(0)));
  $('share').addEventListener('click', share);
  for (const [id, path] of Object.entries(EXAMPLES)) {
    $(id).addEventListener('click', async () => editor.setText(await exampleText(path)));
  }
  $('download-song').addEventListener('click', () => save(editor.text(), `${songName()}.song`, 'text/plain'));
  $('download-image').addEventListener('click', () => save(compiled.image, `${songName()}.bin`, 'application/octet-stream'));
  $('download-wav').addEventListener('click', renderWav);
  $('download-midi').addEventListener('click', downloadMidi);
  $('show-params').disabled = false;
  $('show-params').addEventListener('click', async () => showOutput((await ask({ type: 'params' })).text));
  // A loop set or changed while playing starts at once, from the current bar.
  for (const id of ['loop', 'loop-from', 'loop-to']) {
    $(id).addEventListener('change', () => { if (player && compiled) player.changeSong(); });
  }
  $('open-file').addEventListener('change', (event) => { if (event.target.files[0]) openFile(event.target.files[0]); });
  document.addEventListener('dragover', (event) => event.preventDefault());
  document.addEventListener('drop', (event) => {
    event.preventDefault();
    if (event.dataTransfer.files[0]) openFile(event.dataTransfer.files[0]);
  });
  await compileNow(firstCompile);
  // From the start of the page's navigation to an editor with a song to play.
  state.loadMs = performance.now();
  window.studioText = () => editor.text();
  // The tests: set studioCaptureFromPlay before Play, then read the blocks as base64.
  window.studioCaptured = async () => {
    const pcm = await player.captured();
    let binary = '';
    const bytes = new Uint8Array(pcm.buffer);
    for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    return btoa(binary);
  };
  window.studioReady = true;
}

load();
