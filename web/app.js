// The page: plays the piece through the engine in an audio worklet, shows
// where it is and what it sounds like, and renders it offline to a WAV file.
import { BLOCK_FRAMES, SAMPLE_RATE, engineModuleBytes, startEngine } from './engine.js';
import { wavFileBytes } from './wav.js';

const $ = (id) => document.getElementById(id);
const page = {
  play: $('play'), download: $('download'), time: $('time'), progress: $('progress'),
  levelLeft: $('level-left'), levelRight: $('level-right'), spectrum: $('spectrum'),
  status: $('status'), notice: $('notice'),
};

let module = null;       // the compiled engine, for the song's length
let moduleBytes = null;  // the engine's bytes, compiled afresh by every worklet
let songFrames = 0;      // the piece's length, known once the module is here
let playing = null;      // { context, node, analysers, frames } while playing
let drawRequest = 0;

// What the page needs of the browser, each with what to tell when missing.
function missingFeature() {
  if (!window.isSecureContext) {
    return 'This page must be opened from a secure context (https:// or http://localhost): ' +
           'browsers offer audio worklets nowhere else.';
  }
  if (typeof WebAssembly !== 'object') return 'This browser cannot run WebAssembly, which the synthesizer is built for.';
  if (typeof AudioWorkletNode !== 'function' || !window.AudioContext) {
    return 'This browser has no AudioWorklet, which the synthesizer needs to play.';
  }
  return null;
}

function showNotice(text) {
  page.notice.textContent = text;
  page.notice.hidden = false;
}

function clock(seconds) {
  const whole = Math.floor(seconds);
  return `${Math.floor(whole / 60)}:${String(whole % 60).padStart(2, '0')}`;
}

function showPosition(frames) {
  const shown = Math.min(frames, songFrames);
  page.time.textContent = `${clock(shown / SAMPLE_RATE)} / ${clock(songFrames / SAMPLE_RATE)}`;
  page.progress.style.width = songFrames ? `${(100 * shown) / songFrames}%` : '0';
}

// How long the audio thread may take to start an engine before the page
// gives up and says so: a fresh compile takes well under a second.
const ENGINE_START_SECONDS = 20;

// A worklet node running a fresh engine in the given context for the given
// number of blocks (the song's own length when not given); resolves once the
// engine has started, so an offline render loses no frame at the start.
// Rejects, with the reason, when the audio thread cannot start it. Playing
// live, slackSeconds is how late the audio thread may ask for sound before
// the device runs out (the worklet counts each time it does), and slowdown
// stretches the engine's time as on a processor that many times slower.
async function engineNode(context, tick, song, blocks, slackSeconds, slowdown) {
  await context.audioWorklet.addModule('worklet.js');
  const node = new AudioWorkletNode(context, 'quillmoor-engine', {
    numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [2],
  });
  await new Promise((resolve, reject) => {
    const timer = setTimeout(() => {
      reject(new Error(`the audio thread did not start the synthesizer within ${ENGINE_START_SECONDS} s`));
    }, ENGINE_START_SECONDS * 1000);
    const fail = (message) => {
      clearTimeout(timer);
      reject(new Error(message));
    };
    node.port.onmessage = ({ data }) => {
      if (data.type === 'started') {
        clearTimeout(timer);
        resolve();
      }
      if (data.type === 'error') fail(data.message);
    };
    node.port.onmessageerror = () => fail('the page could not read the audio thread\'s answer');
    node.onprocessorerror = () => fail('the synthesizer failed on the audio thread');
    // The bytes, not the compiled module: some browsers cannot hand a
    // compiled module to the audio thread (it arrives as a message error).
    node.port.postMessage({ moduleBytes, tick, song, blocks, slackSeconds, slowdown });
  });
  return node;
}

// How the live worklet is keeping up, for tests and benchmarks: the times
// it ran dry, the seconds its engine took (in all, and for its longest
// block), the seconds of sound handed out, and how late it may be.
window.quillmoorStats = { underruns: 0, renderSeconds: 0, longestBlockSeconds: 0, soundSeconds: 0, slackSeconds: 0 };

function keepStats({ underruns, renderSeconds, longestBlockSeconds, frames }, slackSeconds) {
  window.quillmoorStats = { underruns, renderSeconds, longestBlockSeconds, soundSeconds: frames / SAMPLE_RATE,
                            slackSeconds: slackSeconds ?? window.quillmoorStats.slackSeconds };
}

// For measuring how the page would play on a slower processor: ?slowdown=4
// makes the engine take four times as long on the audio thread.
function playSlowdown() {
  const slowdown = Number(new URLSearchParams(window.location.search).get('slowdown'));
  return slowdown > 1 ? slowdown : 1;
}

function newTick() {
  return Date.now() >>> 0;
}

async function play() {
  page.play.disabled = true;
  const context = new AudioContext({ sampleRate: SAMPLE_RATE, latencyHint: 'playback' });
  try {
    // The device's own buffer plus the worklet's ring of two blocks.
    const slackSeconds = (context.baseLatency || 0) + (2 * BLOCK_FRAMES) / SAMPLE_RATE;
    const node = await engineNode(context, newTick(), null, undefined, slackSeconds, playSlowdown());
    keepStats({ underruns: 0, renderSeconds: 0, longestBlockSeconds: 0, frames: 0 }, slackSeconds);
    const spectrum = new AnalyserNode(context, {
      fftSize: 2048, smoothingTimeConstant: 0, minDecibels: -110, maxDecibels: -25,
    });
    const splitter = new ChannelSplitterNode(context, { numberOfOutputs: 2 });
    const levels = [0, 1].map((channel) => {
      const analyser = new AnalyserNode(context, { fftSize: 1024 });
      splitter.connect(analyser, channel);
      return analyser;
    });
    node.connect(spectrum);
    node.connect(splitter);
    node.connect(context.destination);
    playing = { context, node, spectrum, levels, frames: 0 };
    node.port.onmessage = ({ data }) => {
      if (!playing || playing.node !== node) return;
      if (data.type === 'position' || data.type === 'ended') keepStats(data);
      if (data.type === 'position') playing.frames = data.frames;
      if (data.type === 'ended') stop('The piece has ended.');
    };
    node.onprocessorerror = () => {
      if (playing && playing.node === node) stop('The synthesizer failed on the audio thread.');
    };
    await context.resume();
    page.play.textContent = 'Stop';
    page.play.disabled = false;
    page.status.textContent = 'Playing.';
    drawRequest = requestAnimationFrame(draw);
  } catch (error) {
    context.close();
    page.play.disabled = false;
    page.status.textContent = `Could not start: ${error.message}`;
  }
}

function stop(message) {
  if (!playing) return;
  const { context, node } = playing;
  playing = null;
  cancelAnimationFrame(drawRequest);
  node.disconnect();
  context.close();
  page.play.textContent = 'Play';
  page.levelLeft.style.width = page.levelRight.style.width = '0';
  page.status.textContent = message || 'Stopped.';
}

// The level meters (peak of the last 1,024 frames, on a 60 dB scale) and one
// new column of the scrolling spectrum per animation frame.
const levelSamples = new Float32Array(1024);
let spectrumBins = null;

function peakWidth(analyser) {
  analyser.getFloatTimeDomainData(levelSamples);
  let peak = 0;
  for (const sample of levelSamples) peak = Math.max(peak, Math.abs(sample));
  const decibels = peak > 0 ? 20 * Math.log10(peak) : -Infinity;
  return `${Math.max(0, Math.min(100, ((decibels + 60) / 60) * 100))}%`;
}

function drawSpectrumColumn(analyser) {
  const canvas = page.spectrum;
  const context2d = canvas.getContext('2d');
  if (!spectrumBins || spectrumBins.length !== analyser.frequencyBinCount) {
    spectrumBins = new Uint8Array(analyser.frequencyBinCount);
  }
  analyser.getByteFrequencyData(spectrumBins);
  context2d.drawImage(canvas, -1, 0);
  const height = canvas.height;
  const column = context2d.createImageData(1, height);
  // Frequencies on a logarithmic scale from 30 Hz to 20 kHz, low at the bottom.
  const binHz = SAMPLE_RATE / (2 * spectrumBins.length);
  for (let y = 0; y < height; ++y) {
    const hz = 30 * Math.pow(20000 / 30, (height - 1 - y) / (height - 1));
    const value = spectrumBins[Math.min(spectrumBins.length - 1, Math.round(hz / binHz))] / 255;
    const at = 4 * y;
    // Dark blue through violet and orange to pale yellow.
    column.data[at] = Math.round(255 * Math.min(1, Math.max(0, 1.8 * value - 0.25)));
    column.data[at + 1] = Math.round(255 * Math.min(1, Math.max(0, 2.2 * value - 1.15)));
    column.data[at + 2] = Math.round(255 * Math.min(1, 0.12 + Math.max(0, 1.4 * value * (1 - value))));
    column.data[at + 3] = 255;
  }
  context2d.putImageData(column, canvas.width - 1, 0);
}

function draw() {
  if (!playing) return;
  showPosition(playing.frames);
  page.levelLeft.style.width = peakWidth(playing.levels[0]);
  page.levelRight.style.width = peakWidth(playing.levels[1]);
  drawSpectrumColumn(playing.spectrum);
  drawRequest = requestAnimationFrame(draw);
}

// The whole song rendered through the worklet in an offline context, as
// interleaved 16-bit samples: the float output × 32768 is the engine's own
// integer again, exactly.
async function renderOffline(tick, song, onProgress, blockCount) {
  const blocks = blockCount || startEngine(module, tick, song).blocks;
  const frames = blocks * BLOCK_FRAMES;
  const context = new OfflineAudioContext({ numberOfChannels: 2, length: frames, sampleRate: SAMPLE_RATE });
  const node = await engineNode(context, tick, song, blocks);
  node.connect(context.destination);
  if (onProgress) {
    node.port.onmessage = ({ data }) => { if (data.type === 'position') onProgress(data.frames / frames); };
  }
  const rendered = await context.startRendering();
  // Progress still on its way from the audio thread is stale now.
  node.port.onmessage = null;
  node.port.close();
  const left = rendered.getChannelData(0);
  const right = rendered.getChannelData(1);
  const pcm = new Int16Array(2 * frames);
  for (let i = 0; i < frames; ++i) {
    const l = left[i] * 32768;
    const r = right[i] * 32768;
    // Anything else means the samples were changed on their way out.
    if (!Number.isInteger(l) || !Number.isInteger(r)) {
      throw new Error(`the output at frame ${i} is not the engine's 16-bit sample`);
    }
    pcm[2 * i] = l;
    pcm[2 * i + 1] = r;
  }
  return pcm;
}

async function download() {
  page.download.disabled = true;
  page.status.textContent = 'Rendering the piece…';
  try {
    const pcm = await renderOffline(newTick(), null, (share) => {
      page.status.textContent = `Rendering the piece… ${Math.floor(100 * share)}%`;
    });
    const url = URL.createObjectURL(new Blob([wavFileBytes(pcm)], { type: 'audio/wav' }));
    const link = document.createElement('a');
    link.href = url;
    link.download = 'Ostravel - Brindlewake.wav';
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 60000);
    page.status.textContent = 'The WAV file is ready.';
  } catch (error) {
    page.status.textContent = `Could not render: ${error.message}`;
  } finally {
    page.download.disabled = false;
  }
}

async function sha256Hex(bytes) {
  const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', bytes));
  return Array.from(digest, (b) => b.toString(16).padStart(2, '0')).join('');
}

// For tests that compare the page's offline render with the native one:
// the SHA-256 of the little-endian 16-bit samples, song given in base64
// (null: the piece), blocks null for the song's own length.
window.quillmoorOfflineDigest = async (tick, songBase64, blocks) => {
  const song = songBase64 ? Uint8Array.from(atob(songBase64), (c) => c.charCodeAt(0)) : null;
  const pcm = await renderOffline(tick, song, null, blocks);
  return { frames: pcm.length / 2, sha256: await sha256Hex(new Uint8Array(pcm.buffer)) };
};

async function load() {
  const missing = missingFeature();
  if (missing) {
    showNotice(missing);
    page.status.textContent = '';
    return;
  }
  try {
    // The SIMD engine where the browser validates it, the plain one otherwise.
    moduleBytes = await engineModuleBytes(fetch);
    module = await WebAssembly.compile(moduleBytes);
    songFrames = startEngine(module, 0, null).blocks * BLOCK_FRAMES;
  } catch (error) {
    showNotice(`The synthesizer could not be loaded: ${error.message}`);
    page.status.textContent = '';
    return;
  }
  showPosition(0);
  page.play.disabled = false;
  page.download.disabled = false;
  page.status.textContent = 'Ready.';
  page.play.addEventListener('click', () => (playing ? stop() : play()));
  page.download.addEventListener('click', download);
  window.quillmoorReady = true;
}

load();
