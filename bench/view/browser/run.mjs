// Runs the browser benchmark in headless Chromium and prints its figures.
// Usage: node bench/view/browser/run.mjs <dir with bench.html, runtime.js, bench.js, bench.wasm, reference.js, table.js, driver.js>
import { launchBrowser, serveDirectory } from '../../../tests/e2e/browser.mjs';

const dir = process.argv[2];
const browser = await launchBrowser();
const page = await browser.newPage({ viewport: { width: 1200, height: 800 } });
await serveDirectory(page, dir, { index: 'bench.html', isolated: true });
page.on('pageerror', (e) => console.error('page error:', e));
await page.goto('http://localhost/bench.html');
await page.waitForFunction(() => window.benchResult || window.benchError, null, { timeout: 600000 });
const error = await page.evaluate(() => window.benchError);
if (error) {
  console.error(error);
  await browser.close();
  process.exit(1);
}
const r = await page.evaluate(() => window.benchResult);
if (!r.isolated) console.log('(the page is not cross-origin isolated: times are rounded to 0.1 ms)');
const pad = (s, n) => String(s).padEnd(n);
const lpad = (s, n) => String(s).padStart(n);
const ms = (v) => v.toFixed(v < 10 ? 3 : 1);
console.log(`${pad('operation (script time, median)', 34)}${lpad('ours ms', 10)}${lpad('reference ms', 14)}${lpad('ratio', 8)}`);
for (const row of r.table) {
  console.log(`${pad(row.name, 34)}${lpad(ms(row.oursMs), 10)}${lpad(ms(row.referenceMs), 14)}` +
    `${lpad((row.oursMs / row.referenceMs).toFixed(2) + 'x', 8)}`);
}
console.log('wasm heap: ' + r.heap.map(([when, mb]) => `${when} ${mb.toFixed(1)} MB`).join('; '));
console.log(`list: ${r.rows} rows (the last in-place edit shows "${r.edited}"); mount ${r.mountMs.toFixed(1)} ms; one-row update: script median ${r.updateScriptMedian.toFixed(2)} ms, ` +
  `p95 ${r.updateScriptP95.toFixed(2)} ms, to next frame median ${r.updateFrameMedian.toFixed(2)} ms; ` +
  `row-local update median ${(r.inPlaceMedian * 1000).toFixed(0)} us, p95 ${(r.inPlaceP95 * 1000).toFixed(0)} us; append+remove median ${r.appendRemoveMedian.toFixed(2)} ms`);
await browser.close();
