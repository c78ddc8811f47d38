// Runs the browser benchmark in headless Chromium and prints its figures.
// Usage: node bench/view/browser/run.mjs <dir with bench.html, runtime.js, bench.js, bench.wasm, driver.js>
import { readFileSync } from 'node:fs';
import { join, extname } from 'node:path';
import { createRequire } from 'node:module';

const require = createRequire(new URL('../../../tests/e2e/package.json', import.meta.url));
const { chromium } = require('playwright-core');

const dir = process.argv[2];
const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm' };
const browser = await chromium.launch({
  executablePath: process.env.CHROMIUM || '/usr/bin/chromium', headless: true,
  args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update', '--disable-sync', '--no-first-run'],
});
const page = await browser.newPage({ viewport: { width: 1200, height: 800 } });
await page.route('http://bench.local/**', (route) => {
  const name = new URL(route.request().url()).pathname.slice(1) || 'bench.html';
  route.fulfill({ status: 200, contentType: types[extname(name)] || 'application/octet-stream', body: readFileSync(join(dir, name)) });
});
page.on('pageerror', (e) => console.error('page error:', e));
await page.goto('http://bench.local/bench.html');
await page.waitForFunction(() => window.benchResult, null, { timeout: 120000 });
const r = await page.evaluate(() => window.benchResult);
console.log(`browser: ${r.rows} rows (last in-place edit shows "${r.edited}"); mount ${r.mountMs.toFixed(1)} ms; one-row update: script median ${r.updateScriptMedian.toFixed(2)} ms, ` +
  `p95 ${r.updateScriptP95.toFixed(2)} ms, to next frame median ${r.updateFrameMedian.toFixed(2)} ms; ` +
  `row-local update median ${(r.inPlaceMedian * 1000).toFixed(0)} us, p95 ${(r.inPlaceP95 * 1000).toFixed(0)} us; append+remove median ${r.appendRemoveMedian.toFixed(2)} ms`);
await browser.close();
