// The page's own HTTP bridge (web/native.js, used outside the shell) in headless Chromium against
// a loopback server that inflates what it is sent the way the API server does: bodies marked
// compressible arrive gzipped and inflate to what the page sent, the others arrive as they were,
// and gzipped answers reach the caller decoded.
// Usage: node native_bridge.mjs <web/native.js>
import { randomBytes } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { gunzipSync, gzipSync } from 'node:zlib';
import { launchBrowser } from './browser.mjs';

const nativeJs = readFileSync(process.argv[2]);
const received = [];  // what the server saw, one entry per upload
const server = createServer((req, res) => {
  if (req.url === '/') return res.end('<!DOCTYPE html><title>bridge</title><script src="/native.js"></script>');
  if (req.url === '/native.js') return res.end(nativeJs);
  if (req.url !== '/api/ledger') {
    // The favicon, asked for whenever the browser likes: never counted as an upload.
    res.statusCode = 404;
    return res.end();
  }
  const parts = [];
  req.on('data', (part) => parts.push(part));
  req.on('end', () => {
    const wire = Buffer.concat(parts);
    const encoding = req.headers['content-encoding'] || null;
    let body;
    try {
      body = encoding === 'gzip' ? gunzipSync(wire) : wire;
    } catch (e) {
      res.statusCode = 400;
      return res.end(String(e));
    }
    const gzipAnswer = /\bgzip\b/.test(req.headers['accept-encoding'] || '');
    received.push({ encoding, wireBytes: wire.length, body: body.toString('latin1'), gzipAnswer });
    // The body back as the answer, compressed when the page accepts it, as the API server does.
    res.setHeader('Content-Type', 'application/octet-stream');
    if (gzipAnswer) res.setHeader('Content-Encoding', 'gzip');
    res.end(gzipAnswer ? gzipSync(body) : body);
  });
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const origin = `http://127.0.0.1:${server.address().port}`;

const browser = await launchBrowser();
const page = await browser.newPage();
const errors = [];
page.on('pageerror', (e) => errors.push(String(e)));
await page.goto(origin + '/');

// One upload through TallywiseNative.invoke, as the module makes it: start, send, read to the end.
// `body` is latin1 text standing for bytes; it goes as a Uint8Array, as the module's runtime
// passes it, or as base64 text as older callers send it.
async function upload({ body, compressBody, headers = [], withoutCompressionStream = false, asBase64 = false }) {
  return page.evaluate(async ({ url, body, compressBody, headers, withoutCompressionStream, asBase64 }) => {
    const saved = window.CompressionStream;
    if (withoutCompressionStream) window.CompressionStream = undefined;
    try {
      const native = window.TallywiseNative;
      const bytes = asBase64 ? btoa(body) : Uint8Array.from(body, (c) => c.charCodeAt(0));
      const args = { method: 'PUT', url, headers, body: bytes, maxRedirections: 0 };
      if (compressBody !== undefined) args.compressBody = compressBody;
      const { rid } = await native.invoke('http.start', args);
      const head = await native.invoke('http.send', { rid });
      let answer = '';
      for (;;) {
        const piece = await native.invoke('http.read', { rid });
        if (piece.done) break;
        answer += atob(piece.chunk);
      }
      await native.invoke('http.release', { rid });
      return { status: head.status, answer };
    } finally {
      window.CompressionStream = saved;
    }
  }, { url: origin + '/api/ledger', body, compressBody, headers, withoutCompressionStream, asBase64 });
}

// Ledger-like JSON, and bytes that no compressor shrinks.
const ledger = JSON.stringify({ transactions: Array.from({ length: 20000 }, (_, i) =>
  ({ id: `t-${i}`, amount: (i * 37) % 10007, title: `Groceries é ${i % 13}`, date: `2026-01-${10 + (i % 18)}` })) });
const ledgerBytes = Buffer.from(ledger, 'utf8').toString('latin1');
const noise = randomBytes(8192).toString('latin1');
const small = 'x'.repeat(1024);
const preGzipped = gzipSync(Buffer.from(ledgerBytes, 'latin1')).toString('latin1');

const cases = [
  { what: 'a large marked body travels gzipped', body: ledgerBytes, compressBody: true, wire: 'gzip', sent: ledgerBytes },
  { what: 'a body sent as base64 text', body: ledgerBytes, compressBody: true, asBase64: true, wire: 'gzip',
    sent: ledgerBytes },
  { what: 'a body of 1 KiB travels plain', body: small, compressBody: true, wire: null, sent: small },
  { what: 'an unmarked body travels plain', body: ledgerBytes, compressBody: false, wire: null, sent: ledgerBytes },
  { what: 'an older caller without the field', body: ledgerBytes, compressBody: undefined, wire: null, sent: ledgerBytes },
  { what: 'a body that would not shrink travels plain', body: noise, compressBody: true, wire: null, sent: noise },
  { what: "the caller's own encoding is not compressed again", body: preGzipped, compressBody: true,
    headers: [['content-encoding', 'gzip']], wire: 'gzip', sent: ledgerBytes },
  { what: 'without CompressionStream the body travels plain', body: ledgerBytes, compressBody: true,
    withoutCompressionStream: true, wire: null, sent: ledgerBytes },
];

const failures = [];
for (const c of cases) {
  received.length = 0;
  const result = await upload(c);
  const seen = received[0];
  const fail = (why) => failures.push(`${c.what}: ${why}`);
  if (!seen) { fail(`the server saw nothing (status ${result.status}: ${result.answer})`); continue; }
  if (seen.encoding !== c.wire) fail(`Content-Encoding ${seen.encoding}, expected ${c.wire}`);
  if (seen.body !== c.sent) fail(`the server got ${seen.body.length} bytes that differ from the ${c.sent.length} sent`);
  if (c.wire === 'gzip' && c.headers === undefined && !(seen.wireBytes < c.body.length / 3))
    fail(`${seen.wireBytes} bytes on the wire for a body of ${c.body.length}`);
  if (!seen.gzipAnswer) fail('the browser did not accept a gzipped answer');
  if (result.status !== 200 || result.answer !== c.sent) fail(`the page read ${result.answer.length} bytes, not the body it sent`);
}

// A cancel between start and send still stops the request, compression or not.
received.length = 0;
const cancelled = await page.evaluate(async ({ url, body }) => {
  const native = window.TallywiseNative;
  const { rid } = await native.invoke('http.start', { method: 'PUT', url, headers: [], body: btoa(body), maxRedirections: 0, compressBody: true });
  await native.invoke('http.cancel', { rid });
  try {
    await native.invoke('http.send', { rid });
    return 'sent';
  } catch (e) {
    return e.name;
  }
}, { url: origin + '/api/ledger', body: ledgerBytes });
if (cancelled !== 'AbortError' || received.length) failures.push(`a cancelled upload: ${cancelled}, ${received.length} reached the server`);

await browser.close();
server.close();
failures.push(...errors);
if (failures.length) {
  console.error(failures.join('\n'));
  process.exit(1);
}
console.log(`native bridge: ${cases.length + 1} checks passed`);
