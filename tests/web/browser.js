// Headless Chromium driven through the DevTools protocol over a pipe
// (--remote-debugging-pipe: messages are JSON, each ended by a NUL byte, on
// the browser's file descriptors 3 and 4), and a static file server on the
// loopback address for the page. Nothing here needs a package.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';

const CHROMIUM_FLAGS = [
  '--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
  '--remote-debugging-pipe',
];

const CONTENT_TYPES = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8', '.wasm': 'application/wasm', '.png': 'image/png',
};

// Serves the files of one folder on 127.0.0.1 at a free port; resolves to
// { url, close, bytesSent }.
export function serveFolder(folder) {
  let bytesSent = 0;
  const server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
    const file = path.join(folder, name === '/' ? 'index.html' : name);
    if (!file.startsWith(folder) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      response.writeHead(404);
      response.end();
      return;
    }
    const body = fs.readFileSync(file);
    bytesSent += body.length;
    response.writeHead(200, {
      'Content-Type': CONTENT_TYPES[path.extname(file)] || 'application/octet-stream',
      'Content-Length': body.length, 'Cache-Control': 'no-store',
    });
    response.end(body);
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => {
      resolve({
        url: `http://localhost:${server.address().port}/`,
        bytesSent: () => bytesSent,
        close: () => new Promise((done) => server.close(done)),
      });
    });
  });
}

export const CHROMIUM = process.env.CHROMIUM || '/usr/bin/chromium';

// Ends the test as skipped (exit 77) when there is no Chromium to drive.
export function requireChromium() {
  if (!fs.existsSync(CHROMIUM)) {
    console.log(`SKIP: ${CHROMIUM} not found (apt-get install chromium)`);
    process.exit(77);
  }
}

// Starts Chromium with a fresh profile; resolves to a browser with send()
// (a protocol call, optionally in a page session), on() for events, and close().
export async function launchBrowser(extraFlags = [], executable = CHROMIUM) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'quillmoor-chromium-'));
  const child = spawn(executable, [...CHROMIUM_FLAGS, `--user-data-dir=${profile}`, ...extraFlags, 'about:blank'],
                      { stdio: ['ignore', 'ignore', 'pipe', 'pipe', 'pipe'] });
  let log = '';
  child.stderr.on('data', (chunk) => { log += chunk; });
  const toBrowser = child.stdio[3];
  const fromBrowser = child.stdio[4];
  let nextId = 1;
  const waiting = new Map();
  const listeners = [];
  let pending = Buffer.alloc(0);
  fromBrowser.on('data', (chunk) => {
    pending = Buffer.concat([pending, chunk]);
    for (let end = pending.indexOf(0); end >= 0; end = pending.indexOf(0)) {
      const message = JSON.parse(pending.subarray(0, end).toString('utf8'));
      pending = pending.subarray(end + 1);
      if (message.id !== undefined && waiting.has(message.id)) {
        const { resolve, reject, method } = waiting.get(message.id);
        waiting.delete(message.id);
        if (message.error) reject(new Error(`${method}: ${message.error.message}`));
        else resolve(message.result);
      } else if (message.method) {
        for (const listener of listeners) listener(message);
      }
    }
  });
  const exited = new Promise((resolve) => child.on('exit', resolve));
  exited.then(() => {
    for (const { reject } of waiting.values()) reject(new Error(`Chromium ended:\n${log.slice(-2000)}`));
    waiting.clear();
  });

  const send = (method, params = {}, sessionId = undefined) => new Promise((resolve, reject) => {
    const id = nextId++;
    waiting.set(id, { resolve, reject, method });
    const message = { id, method, params };
    if (sessionId) message.sessionId = sessionId;
    toBrowser.write(JSON.stringify(message) + '\0');
  });

  return {
    send,
    on(listener) { listeners.push(listener); },
    log: () => log,
    // A new tab with its own session; send(method, params) talks to it.
    async newPage() {
      const { targetId } = await send('Target.createTarget', { url: 'about:blank' });
      const { sessionId } = await send('Target.attachToTarget', { targetId, flatten: true });
      const page = {
        sessionId,
        send: (method, params) => send(method, params, sessionId),
        // Evaluates an expression in the page (awaiting a promise); its value.
        async evaluate(expression) {
          const reply = await page.send('Runtime.evaluate', { expression, awaitPromise: true, returnByValue: true });
          if (reply.exceptionDetails) {
            const details = reply.exceptionDetails;
            throw new Error(`in the page: ${details.exception ? details.exception.description : details.text}`);
          }
          return reply.result.value;
        },
        // Waits until an expression is true, polling; fails after the limit.
        async waitFor(expression, seconds, what) {
          const until = Date.now() + seconds * 1000;
          while (Date.now() < until) {
            if (await page.evaluate(expression)) return;
            await new Promise((resolve) => setTimeout(resolve, 100));
          }
          throw new Error(`waited ${seconds} s for ${what || expression}`);
        },
      };
      return page;
    },
    async close() {
      try {
        await Promise.race([send('Browser.close'), new Promise((resolve) => setTimeout(resolve, 3000))]);
      } catch (error) {
        // already gone
      }
      const timer = setTimeout(() => child.kill('SIGKILL'), 5000);
      await exited;
      clearTimeout(timer);
      fs.rmSync(profile, { recursive: true, force: true });
    },
  };
}

// Everything the page reports as an error: exceptions, console.error and
// the browser's own error log entries (a failed load, a refused module).
export function collectErrors(browser, page) {
  const errors = [];
  browser.on((message) => {
    if (message.sessionId !== page.sessionId) return;
    const p = message.params;
    if (message.method === 'Runtime.exceptionThrown') {
      errors.push(p.exceptionDetails.exception ? p.exceptionDetails.exception.description : p.exceptionDetails.text);
    } else if (message.method === 'Runtime.consoleAPICalled' && (p.type === 'error' || p.type === 'assert')) {
      errors.push(p.args.map((a) => a.value ?? a.description).join(' '));
    } else if (message.method === 'Log.entryAdded' && p.entry.level === 'error') {
      errors.push(`${p.entry.text} ${p.entry.url || ''}`);
    }
  });
  return errors;
}

// A real mouse click (a user gesture, which starting sound needs).
export async function click(page, id) {
  const box = await page.evaluate(`(() => { const r = document.getElementById('${id}').getBoundingClientRect();
                                     return { x: r.x + r.width / 2, y: r.y + r.height / 2 }; })()`);
  for (const type of ['mousePressed', 'mouseReleased']) {
    await page.send('Input.dispatchMouseEvent', { type, x: box.x, y: box.y, button: 'left', clickCount: 1 });
  }
}
