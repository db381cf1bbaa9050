// A source kept in a link: the text deflated with the browser's
// CompressionStream, in base64url, after "#song=". What comes back is only
// ever text for the compiler.
const PREFIX = 'song=';
// A shared source is at most what the compiler reads.
const MAX_SOURCE_BYTES = 16 << 20;

async function throughStream(bytes, stream) {
  const piped = new Blob([bytes]).stream().pipeThrough(stream);
  const reader = piped.getReader();
  const parts = [];
  let total = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    total += value.length;
    if (total > MAX_SOURCE_BYTES) throw new Error('it holds more than a source can be');
    parts.push(value);
  }
  const out = new Uint8Array(total);
  let at = 0;
  for (const part of parts) {
    out.set(part, at);
    at += part.length;
  }
  return out;
}

function base64url(bytes) {
  let binary = '';
  for (const b of bytes) binary += String.fromCharCode(b);
  return btoa(binary).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

function fromBase64url(text) {
  if (!/^[A-Za-z0-9_-]*$/.test(text)) throw new Error('it is not base64url');
  const binary = atob(text.replace(/-/g, '+').replace(/_/g, '/'));
  return Uint8Array.from(binary, (c) => c.charCodeAt(0));
}

// The fragment (with its "#") that holds the source.
export async function sourceFragment(source) {
  const deflated = await throughStream(new TextEncoder().encode(source), new CompressionStream('deflate'));
  return `#${PREFIX}${base64url(deflated)}`;
}

// The source a fragment holds; null when the fragment holds none; throws,
// saying why, when it cannot be read.
export async function sourceFromFragment(fragment) {
  const body = fragment.replace(/^#/, '');
  if (!body) return null;
  if (!body.startsWith(PREFIX)) throw new Error('it does not start with "song="');
  let bytes;
  try {
    bytes = await throughStream(fromBase64url(body.slice(PREFIX.length)), new DecompressionStream('deflate'));
  } catch (error) {
    throw new Error(/base64url|more than/.test(error.message) ? error.message : 'it is not a deflated source');
  }
  return new TextDecoder('utf-8', { fatal: true }).decode(bytes);
}
