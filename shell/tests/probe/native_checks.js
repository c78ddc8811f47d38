// Test build only: the body of an async function that the probe runs in the page, with the
// arguments `base` (the test server's API base), `tlsBase` (an HTTPS one; both make the bridge's
// whole scope in this run) and `mode`.
// Every native service is called through window.TallywiseNative.invoke, exactly as the front end
// does; the answer is a JSON object of named outcomes that the probe prints as probe.native.*.
const N = window.TallywiseNative;
const r = {};
const text = (e) => (e && e.message !== undefined ? e.message : String(e));
const attempt = async (op, args) => {
  try { return { ok: true, value: await N.invoke(op, args) }; } catch (e) { return { ok: false, error: text(e) }; }
};
const show = (o) => (o.ok ? JSON.stringify(o.value) : 'error: ' + o.error);
const call = async (name, op, args) => { r[name] = show(await attempt(op, args)); };
r.in_shell = String(!!N && N.inShell);

if (mode === 'keychain-read') {
  await call('keychain.read', 'keychain.read', {});
  return JSON.stringify(r);
}
if (mode === 'keychain-write') {
  await call('keychain.write', 'keychain.write', { token: 'written while locked' });
  return JSON.stringify(r);
}
if (mode === 'keychain-delete') {
  await call('keychain.delete', 'keychain.write', { token: null });
  return JSON.stringify(r);
}
if (mode === 'keychain-locked') {
  await call('keychain.read', 'keychain.read', {});
  await call('keychain.write', 'keychain.write', { token: 'written while locked' });
  await call('keychain.delete', 'keychain.write', { token: null });
  return JSON.stringify(r);
}

// ---- keychain ----
await call('keychain.delete_first', 'keychain.write', { token: null });
await call('keychain.read_absent', 'keychain.read', {});
await call('keychain.write', 'keychain.write', { token: 'rt-1 ünïcode ✓' });
await call('keychain.read_written', 'keychain.read', {});
await call('keychain.overwrite', 'keychain.write', { token: 'rt-2' });
await call('keychain.read_overwritten', 'keychain.read', {});
await call('keychain.delete', 'keychain.write', { token: null });
await call('keychain.delete_again', 'keychain.write', { token: null });
await call('keychain.read_deleted', 'keychain.read', {});
await call('keychain.write_empty', 'keychain.write', { token: '' });
await call('keychain.read_empty', 'keychain.read', {});
// Not awaited one by one: the read still sees the write before it.
const [, queued] = await Promise.all([attempt('keychain.write', { token: 'queued' }), attempt('keychain.read', {})]);
r['keychain.read_after_unawaited_write'] = show(queued);
await call('keychain.write_left_behind', 'keychain.write', { token: 'left-behind' });

// ---- bridge ----
const toB64 = (bytes) => { let s = ''; for (const b of bytes) s += String.fromCharCode(b); return btoa(s); };
const fromB64 = (t) => Uint8Array.from(atob(t), (c) => c.charCodeAt(0));
const start = (method, url, headers = [], body = null) =>
  N.invoke('http.start', { method, url, headers, body, maxRedirections: 0 });
const readAll = async (rid) => {
  const parts = [];
  for (;;) {
    const c = await N.invoke('http.read', { rid });
    if (c.done) break;
    parts.push(fromB64(c.chunk));
  }
  const all = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
  let at = 0;
  for (const p of parts) { all.set(p, at); at += p.length; }
  return { bytes: all, chunks: parts.length };
};

try {
  const json = new TextEncoder().encode(JSON.stringify({ note: 'ledger ✓', amount: 12.5 }));
  const body = new Uint8Array(256 + json.length);
  for (let i = 0; i < 256; i++) body[i] = i;  // every byte value, NUL and invalid UTF-8 included
  body.set(json, 256);
  const headers = [['Content-Type', 'application/json'], ['X-Client', 'native'], ['X-Device-Platform', 'web'],
                   ['X-Device-Label', 'Chrome · Linux'], ['Authorization', 'Bearer t0k.en'], ['X-Empty', '']];
  // As the module's runtime passes a body: a Uint8Array, which the channel takes as bytes.
  const { rid } = await start('POST', base + '/echo?q=1', headers, body);
  const head = await N.invoke('http.send', { rid });
  r['post.status'] = String(head.status);
  r['post.status_text'] = head.statusText;
  r['post.url'] = head.url;
  r['post.response_header'] = (head.headers.find(([n]) => n.toLowerCase() === 'x-echo') || [])[1] || '';
  const echoed = JSON.parse(new TextDecoder().decode((await readAll(head.rid)).bytes));
  r['post.method'] = echoed.method;
  r['post.path'] = echoed.path;
  r['post.body_unchanged'] = String(echoed.body === toB64(body));
  r['post.headers_unchanged'] = String(headers.every(([n, v]) =>
    echoed.headers.some(([en, ev]) => en.toLowerCase() === n.toLowerCase() && ev === v)));
  r['post.added_headers'] = echoed.headers.map(([n]) => n.toLowerCase())
    .filter((n) => !headers.some(([hn]) => hn.toLowerCase() === n)).sort().join(',');
  await call('post.release_after_end', 'http.release', { rid: head.rid });
} catch (e) { r['post.error'] = text(e); }

try {
  const { rid } = await start('GET', base + '/no-content');
  const head = await N.invoke('http.send', { rid });
  r['no_content.status'] = String(head.status);
  await call('no_content.release', 'http.release', { rid: head.rid });
  await call('no_content.release_again', 'http.release', { rid: head.rid });
  await call('no_content.read_after_release', 'http.read', { rid: head.rid });
} catch (e) { r['no_content.error'] = text(e); }

const outside = [base.replace('127.0.0.1', 'localhost') + '/echo', base.replace(/\/api$/, '/other/echo'),
                 base + '-evil/echo', base.replace('http://', 'http://user@') + '/echo',
                 base.replace('http:', 'ftp:') + '/echo'];
for (let i = 0; i < outside.length; i++) {
  const o = await attempt('http.start', { method: 'GET', url: outside[i], headers: [], body: null, maxRedirections: 0 });
  r['outside.' + i] = String(!o.ok && o.error === 'url not allowed on the configured scope: ' + outside[i]);
  if (o.ok || r['outside.' + i] !== 'true') r['outside.' + i + '.got'] = show(o);
}

try {
  const { rid } = await start('GET', base + '/redirect');
  const head = await N.invoke('http.send', { rid });
  r['redirect.status'] = String(head.status);
  r['redirect.url_is_request'] = String(head.url === base + '/redirect');
  r['redirect.location'] = (head.headers.find(([n]) => n.toLowerCase() === 'location') || [])[1] || '';
  await call('redirect.release', 'http.release', { rid: head.rid });
} catch (e) { r['redirect.error'] = text(e); }

try {
  const { rid } = await start('GET', base + '/big');
  const head = await N.invoke('http.send', { rid });
  const { bytes, chunks } = await readAll(head.rid);
  let intact = bytes.length === 4 * 1024 * 1024;
  for (let i = 0; intact && i < bytes.length; i++) intact = bytes[i] === ((i * 7 + 3) & 0xff);
  r['big.intact'] = String(intact);
  r['big.several_chunks'] = String(chunks > 1);
} catch (e) { r['big.error'] = text(e); }

try {
  // An upload marked compressible goes gzipped and the server inflates what the page sent; an
  // answer is offered compression and arrives decoded.
  const json = new TextEncoder().encode(JSON.stringify(Array.from({ length: 2000 }, (_, i) =>
    ({ id: 't-' + i, amount: (i * 37) % 10007, title: 'Groceries ✓ ' + (i % 13) }))));
  const { rid } = await N.invoke('http.start', { method: 'PUT', url: base + '/echo?gzip', headers: [['Content-Type', 'application/json']],
    body: json, maxRedirections: 0, compressBody: true });
  const head = await N.invoke('http.send', { rid });
  const echoed = JSON.parse(new TextDecoder().decode((await readAll(head.rid)).bytes));
  r['gzip.status'] = String(head.status);
  r['gzip.encoding'] = (echoed.headers.find(([n]) => n.toLowerCase() === 'content-encoding') || [])[1] || '';
  r['gzip.body_inflates_unchanged'] = String(echoed.body === toB64(json));
  r['gzip.smaller_on_the_wire'] = String(echoed.wireBytes < json.length / 3);
  const answer = await start('GET', base + '/gzipped');
  const answerHead = await N.invoke('http.send', { rid: answer.rid });
  const { bytes } = await readAll(answerHead.rid);
  let intact = bytes.length === 256 * 1024;
  for (let i = 0; intact && i < bytes.length; i++) intact = bytes[i] === ((i * 7 + 3) & 0xff);
  r['gzip.answer_encoding'] = (answerHead.headers.find(([n]) => n.toLowerCase() === 'content-encoding') || [])[1] || '';
  r['gzip.answer_decoded'] = String(intact);
} catch (e) { r['gzip.error'] = text(e); }

try {
  const { rid } = await start('GET', base + '/stall');
  const head = await N.invoke('http.send', { rid });
  const other = await start('POST', base + '/echo', [], null);
  let got = 0;
  while (got < 64 * 1024) got += fromB64((await N.invoke('http.read', { rid: head.rid })).chunk).length;
  // The body has stalled: this read waits until the cancel below ends it. What the front end then
  // does: release the body once.
  const waiting = attempt('http.read', { rid: head.rid });
  const otherSent = N.invoke('http.send', { rid: other.rid });  // in flight while the first is cancelled
  await call('cancel.cancel', 'http.cancel', { rid });
  r['cancel.pending_read'] = show(await waiting);
  await call('cancel.release', 'http.release', { rid: head.rid });
  await call('cancel.read_after', 'http.read', { rid: head.rid });
  const otherHead = await otherSent;
  r['cancel.other_request_status'] = String(otherHead.status);
  await N.invoke('http.release', { rid: otherHead.rid });
} catch (e) { r['cancel.error'] = text(e); }

if (tlsBase) {
  const o = await attempt('http.start', { method: 'GET', url: tlsBase + '/echo', headers: [], body: null, maxRedirections: 0 });
  r['tls.start'] = o.ok ? 'ok' : 'error: ' + o.error;
  if (o.ok) r['tls.send'] = show(await attempt('http.send', { rid: o.value.rid }));
}

// ---- dialogs: the probe answers Delete, Cancel, Escape, then OK ----
let actions = 0;
const confirmDelete = async () => {
  const o = await attempt('dialog.message',
    { title: 'Delete the account?', message: 'Its transactions go too.', buttons: ['Delete', 'Cancel'] });
  if (o.ok && o.value.pressed === 'Delete') actions++;
  return show(o) + ' actions=' + actions;
};
r['dialog.delete'] = await confirmDelete();
r['dialog.cancel'] = await confirmDelete();
r['dialog.escape'] = await confirmDelete();
await call('dialog.single', 'dialog.message', { title: null, message: 'Saved.', buttons: ['OK'] });

// ---- bad input from the page ----
await call('bad.unknown_op', 'ledger.format_disk', {});
await call('bad.args_not_object', 'http.start', 'GET /');
await call('bad.method_type', 'http.start', { method: 5, url: base + '/echo' });
await call('bad.missing_url', 'http.start', { method: 'GET' });
await call('bad.header_injection', 'http.start',
  { method: 'GET', url: base + '/echo', headers: [['X-A', 'a\r\nX-Injected: 1']], body: null, maxRedirections: 0 });
await call('bad.body_not_base64', 'http.start', { method: 'POST', url: base + '/echo', headers: [], body: '%%%', maxRedirections: 0 });
await call('bad.rid_type', 'http.read', { rid: 'one' });
await call('bad.unknown_rid', 'http.send', { rid: 987654 });
await call('bad.token_type', 'keychain.write', { token: 42 });
await call('bad.dialog_buttons', 'dialog.message', { title: null, message: 'x', buttons: [] });
try {
  r['bad.raw_string'] = 'answered ' + JSON.stringify(await window.webkit.messageHandlers.tallywise.postMessage('hello'));
} catch (e) { r['bad.raw_string'] = 'error: ' + text(e); }
{
  const huge = new Uint8Array(129 * 1024 * 1024);
  let s = '';
  for (let i = 0; i < huge.length; i += 0x8000) s += String.fromCharCode.apply(null, huge.subarray(i, i + 0x8000));
  await call('bad.huge_body', 'http.start', { method: 'POST', url: base + '/echo', headers: [], body: btoa(s), maxRedirections: 0 });
  await call('bad.huge_bytes', 'http.start', { method: 'POST', url: base + '/echo', headers: [], body: huge, maxRedirections: 0 });
}
await call('alive_after_bad_input', 'keychain.read', {});
return JSON.stringify(r);
