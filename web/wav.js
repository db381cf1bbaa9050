// A RIFF/PCM WAV file of interleaved 16-bit stereo samples at 44,100 Hz.
const HEADER_BYTES = 44;

export function wavFileBytes(pcm) {
  const dataBytes = pcm.length * 2;
  const bytes = new Uint8Array(HEADER_BYTES + dataBytes);
  const view = new DataView(bytes.buffer);
  const text = (at, s) => { for (let i = 0; i < s.length; ++i) bytes[at + i] = s.charCodeAt(i); };
  text(0, 'RIFF');
  view.setUint32(4, 36 + dataBytes, true);
  text(8, 'WAVE');
  text(12, 'fmt ');
  view.setUint32(16, 16, true);       // format chunk size
  view.setUint16(20, 1, true);        // PCM
  view.setUint16(22, 2, true);        // channels
  view.setUint32(24, 44100, true);    // frames per second
  view.setUint32(28, 44100 * 4, true);
  view.setUint16(32, 4, true);        // bytes per frame
  view.setUint16(34, 16, true);       // bits per sample
  text(36, 'data');
  view.setUint32(40, dataBytes, true);
  for (let i = 0; i < pcm.length; ++i) view.setInt16(HEADER_BYTES + 2 * i, pcm[i], true);
  return bytes;
}
