// Native services for the module: inside the desktop shell they go through its message channel
// (window.webkit.messageHandlers.tallywise, answered with a reply); in an ordinary browser the
// same operations are served by the page itself: fetch for the HTTP bridge, a page-local store
// for the refresh token and the browser's own dialogs. A request's body arrives as a Uint8Array
// (older callers may still send base64 text).
(function () {
  'use strict';

  const channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.tallywise;

  function toBase64(bytes) {
    let binary = '';
    for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return btoa(binary);
  }
  function fromBase64(text) {
    const binary = atob(text);
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
    return bytes;
  }

  // ---- request compression ----
  // A request marked `compressBody` (the ledger's uploads, whose server inflates them) goes up
  // gzipped where the browser can compress a stream, under the shell bridge's rules
  // (shell/request_compression.h): above 1 KiB, never over a Content-Encoding of the caller's
  // own, and only when it comes out smaller. Without CompressionStream, or when compressing
  // fails, the body goes as it is, which the server takes as well. Answers need nothing here:
  // the browser advertises and decodes its encodings itself.
  const MIN_COMPRESSED_BODY_BYTES = 1024;

  function hasHeader(headers, name) {
    const wanted = name.toLowerCase();
    return (headers || []).some((pair) => String(pair[0]).toLowerCase() === wanted);
  }
  // The browser deflates what it is given within the task that gives it: a 30 MB ledger at once
  // would freeze the page for most of a second. It is fed a slice per task instead, yielding
  // through a message (timers are throttled in hidden tabs).
  const COMPRESSION_SLICE_BYTES = 256 * 1024;
  function nextTask() {
    return new Promise((resolve) => {
      const channel = new MessageChannel();
      channel.port1.onmessage = () => resolve();
      channel.port2.postMessage(null);
    });
  }
  // `make` applied to each slice of `bytes`, one slice per task.
  async function mapSlices(bytes, sliceBytes, make) {
    const parts = [];
    for (let at = 0; at < bytes.length; at += sliceBytes) {
      if (at > 0) await nextTask();
      parts.push(make(bytes.subarray(at, at + sliceBytes)));
    }
    return parts;
  }
  // The result is a Blob: fetch copies a typed array's bytes within its call (about 200 ms for
  // 30 MB in Chromium), and a Blob's not at all.
  async function gzip(bytes) {
    const stream = new CompressionStream('gzip');
    const compressed = new Response(stream.readable).blob();
    const writer = stream.writable.getWriter();
    for (let at = 0; at < bytes.length; at += COMPRESSION_SLICE_BYTES) {
      await writer.write(bytes.subarray(at, at + COMPRESSION_SLICE_BYTES));
      await nextTask();
    }
    await writer.close();
    return compressed;
  }
  // A body that goes as it is becomes a Blob too, made a slice per task.
  const BLOB_SLICE_BYTES = 1024 * 1024;
  async function toBlob(bytes) {
    return new Blob(await mapSlices(bytes, BLOB_SLICE_BYTES, (slice) => new Blob([slice])));
  }
  async function compressBody(init) {
    const body = init.body;
    if (!body || body.length <= MIN_COMPRESSED_BODY_BYTES || typeof CompressionStream !== 'function') return;
    if (hasHeader(init.headers, 'Content-Encoding')) return;
    let compressed;
    try {
      compressed = await gzip(body);
    } catch (e) {
      return;
    }
    if (compressed.size >= body.length) return;
    init.body = compressed;
    init.headers = (init.headers || []).concat([['Content-Encoding', 'gzip']]);
  }

  // ---- browser stand-ins ----
  const requests = new Map();  // rid -> { url, init, compress, controller, reader }
  let nextRid = 1;
  const TOKEN_KEY = 'tallywise_browser_refresh_token_v1';

  const browser = {
    'http.start'(args) {
      const rid = nextRid++;
      const controller = new AbortController();
      requests.set(rid, {
        url: args.url,
        init: {
          method: args.method,
          headers: args.headers,
          body: args.body == null ? undefined : typeof args.body === 'string' ? fromBase64(args.body) : args.body,
          redirect: args.maxRedirections === 0 ? 'manual' : 'follow',
          signal: controller.signal,
          credentials: 'omit',
        },
        compress: args.compressBody === true,
        controller,
      });
      return { rid };
    },
    async 'http.send'(args) {
      const entry = requests.get(args.rid);
      if (!entry) throw new Error('unknown request ' + args.rid);
      // At send rather than start: the module starts and sends at once, and a cancel in between
      // still aborts the fetch through the signal.
      if (entry.compress) await compressBody(entry.init);
      if (entry.init.body instanceof Uint8Array) entry.init.body = await toBlob(entry.init.body);
      const response = await fetch(entry.url, entry.init);
      entry.reader = response.body ? response.body.getReader() : null;
      const headers = [];
      response.headers.forEach((value, name) => headers.push([name, value]));
      return { rid: args.rid, status: response.status, statusText: response.statusText, url: response.url, headers };
    },
    async 'http.read'(args) {
      const entry = requests.get(args.rid);
      if (!entry) throw new Error('response body already released');
      if (!entry.reader) return { done: true };
      const { done, value } = await entry.reader.read();
      return done ? { done: true } : { chunk: toBase64(value) };
    },
    'http.cancel'(args) {
      const entry = requests.get(args.rid);
      if (entry) entry.controller.abort();
      return null;
    },
    'http.release'(args) {
      const entry = requests.get(args.rid);
      if (entry && entry.reader) entry.reader.cancel().catch(() => {});
      requests.delete(args.rid);
      return null;
    },
    'keychain.read'() {
      return localStorage.getItem(TOKEN_KEY);
    },
    'keychain.write'(args) {
      if (args.token === null) localStorage.removeItem(TOKEN_KEY);
      else localStorage.setItem(TOKEN_KEY, args.token);
      return null;
    },
    'dialog.message'(args) {
      const text = args.title ? args.title + '\n\n' + args.message : args.message;
      if (args.buttons.length < 2) {
        window.alert(text);
        return { pressed: args.buttons[0] || '' };
      }
      // The browser's confirm has fixed buttons: OK stands for the first label.
      return { pressed: window.confirm(text) ? args.buttons[0] : args.buttons[1] };
    },
  };

  // The shell's channel carries JSON-like values only (a typed array arrives there as an object
  // of numbered members): a body goes to it as base64 text, written a slice per task so that a
  // ledger's upload does not hold the page for the whole of its 40 MB.
  const BASE64_SLICE_BYTES = 3 * 256 * 1024;
  async function toBase64InSlices(bytes) {
    return (await mapSlices(bytes, BASE64_SLICE_BYTES, toBase64)).join('');
  }
  async function postToShell(op, args) {
    if (args && args.body instanceof Uint8Array) args = { ...args, body: await toBase64InSlices(args.body) };
    return channel.postMessage({ op, args });
  }

  window.TallywiseNative = {
    inShell: !!channel,
    invoke(op, args) {
      if (channel) return postToShell(op, args);
      const handler = browser[op];
      if (!handler) return Promise.reject(new Error('command ' + op + ' not found'));
      return Promise.resolve().then(() => handler(args));
    },
  };
})();
