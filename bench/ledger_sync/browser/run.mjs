// Runs the ledger save benchmark in headless Chromium against the real server: starts
// tallywise-server on a free loopback port with a throwaway data directory and the page's
// directory as its web root (so that /api is same-origin), makes a verified account the way a
// user does (register, then the link of the e-mail the server writes to its log), opens the page
// with that account's access token and prints the page's figures, what the browser kept of the
// local copies and what the page logged.
// With --trace FILE, a Chromium trace of the run is written to FILE and the long tasks of the
// measured saves are broken down by where their time went (tracing slows the page: the figures
// of such a run are not the ones to quote).
// Usage: node run.mjs [--trace FILE] <tallywise-server> <page dir (build/wasm/ledger-save-bench-dist)> [runs] [transactions]
import { writeFileSync } from 'node:fs';
import { launchBrowser } from '../../../tests/e2e/browser.mjs';
import { startServer } from '../../../tests/e2e/server.mjs';
import { longTasksOfSaves, traceCategories } from './trace.mjs';

const args = process.argv.slice(2);
const traceAt = args.indexOf('--trace');
const traceFile = traceAt >= 0 ? args.splice(traceAt, 2)[1] : null;
const [serverBin, pageDir, runsArg, transactionsArg] = args;
if (!serverBin || !pageDir) throw new Error('usage: node run.mjs [--trace FILE] <tallywise-server> <page dir> [runs] [transactions]');
const runs = Number(runsArg || 5);
const transactions = Number(transactionsArg || 100000);

async function post(server, path, body) {
  const response = await fetch(server.base + path, {
    method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body),
  });
  const text = await response.text();
  if (!response.ok) throw new Error(`${path}: ${response.status} ${text}`);
  return JSON.parse(text);
}

// A verified account: registered, then confirmed through the link the server mailed (to its log).
async function verifiedAccount(server) {
  const email = 'save-bench@example.com';
  const registered = await post(server, '/api/auth/register', { email, password: 'bench password 1' });
  if (registered.accessToken && registered.verificationRequired !== true) return registered;
  const token = new URL(await server.mailLink(email, 'verify-email')).searchParams.get('token');
  return post(server, '/api/auth/verify-email', { token });
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
function print(what, values, unit = ' ms', digits = 1) {
  const known = values.filter((v) => typeof v === 'number');
  if (!known.length) {
    console.log(`  ${what.padEnd(52)} not measured`);
    return;
  }
  const f = (v) => v.toFixed(digits).padStart(8);
  console.log(`  ${what.padEnd(52)} median ${f(median(known))}${unit}   min ${f(Math.min(...known))}   max ${f(Math.max(...known))}`);
}

function printLongTasks(found) {
  console.log(`where the long tasks' time went (${traceFile}; sampled, so roughly):`);
  if (!found) {
    console.log('  the page was not found in the trace');
    return;
  }
  const total = found.tasks.reduce((sum, t) => sum + t.ms, 0);
  console.log(`  ${found.tasks.length} tasks of 50 ms or more in ${found.saves} saves, ${total.toFixed(0)} ms in all, by function:`);
  for (const [what, ms] of found.summed.slice(0, 15)) console.log(`  ${ms.toFixed(0).padStart(7)} ms  ${what}`);
  for (const task of found.tasks.slice(0, 3)) {
    console.log(`  a task of ${task.ms.toFixed(0)} ms:`);
    for (const [what, ms] of task.where.slice(0, 8)) console.log(`  ${ms.toFixed(0).padStart(7)} ms  ${what}`);
  }
}

const server = await startServer(serverBin, pageDir, { name: 'save-bench' });
let failed = false;
let browser;
const logged = [];
try {
  const account = await verifiedAccount(server);
  browser = await launchBrowser();
  const page = await (await browser.newContext()).newPage();
  // Every line the page logs, in order, with the save it came in (the driver announces each).
  let save = 'before the saves';
  page.on('console', (msg) => {
    const text = msg.text();
    const announced = text.match(/^ledger save bench: save (\d+)/);
    if (announced) save = `save ${announced[1]}`;
    else logged.push({ save, type: msg.type(), text });
  });
  page.on('pageerror', (e) => { logged.push({ save, type: 'pageerror', text: String(e) }); });
  const hash = new URLSearchParams({ token: account.accessToken, uid: account.user.uid, runs, transactions });
  if (traceFile) await browser.startTracing(page, { categories: traceCategories });
  await page.goto(`${server.base}/#${hash}`);
  // The server's policy forbids evaluating strings, which waitForFunction does: the page's own
  // promise is awaited instead.
  const { error, result: r } = await page.evaluate(() => window.benchFinished.then(() => ({
    error: window.benchError, result: window.benchResult })));
  if (error) throw new Error(error);
  const trace = traceFile ? await browser.stopTracing() : null;

  console.log(`ledger save round trip in headless Chromium: ${r.transactions} transactions, ${r.bytes} bytes of wire ` +
    `text, ${runs} runs after a warm-up (ledger made in the page in ${(r.madeMs / 1000).toFixed(1)} s; wasm heap ` +
    `${r.heapMb.toFixed(0)} MB)`);
  const bad = r.saves.filter((s, i) => !s.ok || !s.put || s.put.status !== 200 ||
    (i > 0 && !(s.revision > r.saves[i - 1].revision)));
  if (bad.length) {
    failed = true;
    console.log('  SAVES THAT DID NOT REACH THE SERVER: ' + JSON.stringify(bad));
  }
  const measured = r.saves.slice(1);
  print('whole save (write, 2 encrypted copies, PUT)', measured.map((s) => s.wholeMs));
  print('of which the PUT, hand-over to answer read', measured.map((s) => s.put && s.put.ms));
  print('  its fetch (Resource Timing: start to response end)', measured.map((s) => s.put && s.put.fetchMs));
  print('  before the fetch (envelope, body, gzip)', measured.map((s) => s.put && s.put.beforeFetchMs));
  if (r.longTaskSupported) print('longest task during a save (longtask entries)', measured.map((s) => s.longestTaskMs));
  else console.log('  (this Chromium reports no longtask entries)');
  print('longest gap of a setTimeout(0) heartbeat', measured.map((s) => s.longestGapMs));
  print('tasks of 50 ms or more per save', measured.map((s) => s.longTasks), '   ', 0);

  // The local copies: a ledger this large does not fit the store's quota, and the sync code
  // logs the copies it could not write; both are shown as they are.
  const uid = account.user.uid;
  console.log('local copies after the saves (localStorage):');
  for (const [name, key] of [['working copy', `ledger_cached_snapshot_${uid}`],
    ['server copy', `ledger_cached_server_snapshot_${uid}`], ['revision', `ledger_cached_revision_${uid}`]]) {
    const item = r.stored.find((s) => s.key === key);
    console.log(`  ${name.padEnd(14)} ${item ? `stored (${item.chars} characters)` : 'NOT STORED'}`);
  }
  const total = r.stored.reduce((sum, s) => sum + s.key.length + s.chars, 0);
  console.log(`  ${r.stored.length} items in the store, ${total} characters in all`);
  console.log(`  an item of ${Math.ceil(r.bytes / 3) * 4} characters (the Base64 of the wire text): ` +
    (r.refusal ? `refused (${r.refusal})` : 'accepted'));
  console.log('what the page logged (repeats counted):');
  const counted = new Map();
  for (const line of logged) {
    const key = `${line.type}: ${line.text}`;
    const entry = counted.get(key) || { saves: new Set(), count: 0 };
    entry.saves.add(line.save);
    entry.count++;
    counted.set(key, entry);
  }
  if (!counted.size) console.log('  nothing');
  for (const [text, { saves, count }] of counted) console.log(`  ${count} x (${[...saves].join(', ')}) ${text}`);
  if (trace) {
    writeFileSync(traceFile, trace);
    printLongTasks(longTasksOfSaves(JSON.parse(trace.toString('utf8'))));
  }
} catch (e) {
  failed = true;
  console.log(String((e && e.stack) || e));
  for (const line of logged) console.log(`  ${line.save} ${line.type}: ${line.text}`);
} finally {
  if (browser) await browser.close();
  await server.stop();
  server.remove();
}
process.exit(failed ? 1 : 0);
