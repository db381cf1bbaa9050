// The studio's compile worker: the piece compiler runs here, so typing never
// waits for it. Every message is answered with the same id: { id, ok, ... }.
import { studioInstance } from './studio_module.js';

let studio = null;

const handlers = {
  init({ moduleBytes }) {
    studio = studioInstance(new WebAssembly.Module(moduleBytes));
    return { reference: studio.params(false) };
  },
  compile({ source }) { return studio.compile(source); },
  decompile({ image }) { return studio.decompile(image); },
  addMidi({ name, data }) { return studio.addMidi(name, data); },
  exportMidi({ image, title, names }) { return studio.exportMidi(image, title, names); },
  params() { return { text: studio.params(true) }; },
};

self.onmessage = ({ data }) => {
  const { id, type } = data;
  try {
    self.postMessage({ id, ...handlers[type](data) });
  } catch (error) {
    self.postMessage({ id, failed: String(error && error.message || error) });
  }
};
