// Runs the ledger snapshot benchmark in headless Chromium and prints its figures beside the
// native ones of the same run.
// Usage: node bench/ledger/browser/run.mjs <dir with bench.html, driver.js, ledger_bench.js/.wasm> <ledger.json> <native figures.json>
import { readFileSync } from 'node:fs';
import { launchBrowser, serveDirectory } from '../../../tests/e2e/browser.mjs';

const [dir, ledgerPath, nativePath] = process.argv.slice(2);
const native = JSON.parse(readFileSync(nativePath, 'utf8'));
const browser = await launchBrowser();
const page = await browser.newPage();
await serveDirectory(page, dir, { index: 'bench.html', files: { 'ledger.json': ledgerPath }, isolated: true });
page.on('pageerror', (e) => console.error('page error:', e));
await page.goto('http://localhost/bench.html');
await page.waitForFunction(() => window.benchResult || window.benchError, null, { timeout: 600000 });
const error = await page.evaluate(() => window.benchError);
const r = error ? null : await page.evaluate(() => window.benchResult);
await browser.close();
if (error) {
  console.error(error);
  process.exit(1);
}
if (!r.isolated) console.log('(the page is not cross-origin isolated: times are rounded to 0.1 ms)');
if (r.bytes !== native.bytes) console.log(`warning: the page read ${r.bytes} bytes, the native run ${native.bytes}`);
console.log(`ledger: ${r.transactions} transactions, ${(r.bytes / 1e6).toFixed(1)} MB; written back ` +
  (r.identical ? 'byte for byte the same' : 'DIFFERENTLY') + `; wasm heap ${r.heapMb.toFixed(0)} MB`);
const pad = (s, n) => String(s).padEnd(n);
const lpad = (s, n) => String(s).padStart(n);
console.log(`${pad('operation (of 9 runs)', 26)}${lpad('wasm median', 13)}${lpad('native median', 15)}${lpad('ratio', 8)}` +
  `${lpad('wasm min', 10)}${lpad('native min', 12)}${lpad('ratio', 8)}`);
const ratio = (a, b) => (a / b).toFixed(2) + 'x';
for (const [name, wasm, nat, natMin] of [['parseLedgerSnapshot', r.parse, native.parseMs, native.parseMinMs],
  ['ledgerSnapshotToPlain', r.write, native.writeMs, native.writeMinMs]]) {
  console.log(`${pad(name, 26)}${lpad(wasm.median.toFixed(1), 13)}${lpad(nat.toFixed(1), 15)}${lpad(ratio(wasm.median, nat), 8)}` +
    `${lpad(wasm.min.toFixed(1), 10)}${lpad(natMin.toFixed(1), 12)}${lpad(ratio(wasm.min, natMin), 8)}`);
}
