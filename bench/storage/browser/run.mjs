// Runs the encrypted item benchmark (bench/storage/browser_bench.web.cpp) in headless Chromium
// and prints its figures. Usage: node run.mjs <dir with bench.html, runtime.js, spark-md5.min.js, bench.js, bench.wasm>
import { existsSync, readFileSync } from 'node:fs';
import { join, extname } from 'node:path';
import { launchBrowser } from '../../../tests/e2e/browser.mjs';

const dir = process.argv[2];
const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm' };
const browser = await launchBrowser();
let failed = false;
try {
  const page = await browser.newPage();
  // http://localhost is a secure context, which Web Crypto needs; cross-origin isolation gives
  // the page its fine clock.
  await page.route('http://localhost/**', (route) => {
    const name = new URL(route.request().url()).pathname.slice(1) || 'bench.html';
    if (!existsSync(join(dir, name))) return route.fulfill({ status: 404, body: '' });
    return route.fulfill({ status: 200, contentType: types[extname(name)] || 'application/octet-stream', body: readFileSync(join(dir, name)),
      headers: { 'Cross-Origin-Opener-Policy': 'same-origin', 'Cross-Origin-Embedder-Policy': 'require-corp' } });
  });
  const finished = new Promise((resolve) => {
    page.on('console', (msg) => {
      console.log(msg.text());
      if (msg.text().startsWith('encrypted item bench:')) resolve(msg.text());
    });
  });
  page.on('pageerror', (e) => { console.log('page error: ' + e); failed = true; });
  await page.goto('http://localhost/bench.html');
  const outcome = await Promise.race([finished, new Promise((resolve) => setTimeout(() => resolve('timed out'), 300000))]);
  if (outcome !== 'encrypted item bench: done') failed = true;
} finally {
  await browser.close();
}
process.exit(failed ? 1 : 0);
