// Runs the encrypted item benchmark (bench/storage/browser_bench.web.cpp) in headless Chromium
// and prints its figures. Usage: node run.mjs <dir with bench.html, runtime.js, spark-md5.min.js, bench.js, bench.wasm>
import { launchBrowser, serveDirectory } from '../../../tests/e2e/browser.mjs';

const dir = process.argv[2];
const browser = await launchBrowser();
let failed = false;
try {
  const page = await browser.newPage();
  await serveDirectory(page, dir, { index: 'bench.html', isolated: true });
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
