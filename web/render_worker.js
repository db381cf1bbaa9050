// The studio's WAV render: the whole song, block after block, from a fresh
// engine with a given clock, exactly as quillmoor-render --tick writes it;
// off the page's thread, with its progress.
import { BLOCK_FRAMES } from './engine.js';
import { studioInstance } from './studio_module.js';
import { wavFileBytes } from './wav.js';

// How often the page hears how far the render is.
const PROGRESS_EVERY_BLOCKS = 64;

self.onmessage = ({ data: { moduleBytes, image, tick } }) => {
  try {
    const studio = studioInstance(new WebAssembly.Module(moduleBytes));
    const blocks = studio.start(image, tick, 0);
    const pcm = new Int16Array(2 * BLOCK_FRAMES * blocks);
    for (let b = 0; b < blocks; ++b) {
      pcm.set(studio.renderBlock(), 2 * BLOCK_FRAMES * b);
      if (b % PROGRESS_EVERY_BLOCKS === 0) self.postMessage({ type: 'progress', share: b / blocks });
    }
    const wav = wavFileBytes(pcm);
    self.postMessage({ type: 'done', wav }, [wav.buffer]);
  } catch (error) {
    self.postMessage({ type: 'error', message: String(error && error.message || error) });
  }
};
