// Runs the web cipher check (check.web.cpp) in headless Chromium, then decrypts what the page's
// cipher stored with the openssl command. Usage: node run.mjs <dir of the built check page>
import { execFileSync } from 'node:child_process';
import { launchBrowser, serveDirectory } from '../e2e/browser.mjs';

const dir = process.argv[2];
const browser = await launchBrowser();
let failed = false;
try {
  const page = await browser.newPage();
  await serveDirectory(page, dir, { index: 'check.html' });
  const finished = new Promise((resolve) => {
    page.on('console', (msg) => {
      console.log(msg.text());
      if (msg.text().startsWith('web cipher check:')) resolve(msg.text());
    });
  });
  page.on('pageerror', (e) => { console.log('not ok - page error: ' + e); failed = true; });
  await page.goto('http://localhost/check.html');
  const outcome = await Promise.race([finished, new Promise((resolve) => setTimeout(() => resolve('timed out'), 120000))]);
  if (outcome !== 'web cipher check: done') failed = true;

  const { stored, plaintext, passphrase } = await page.evaluate(() => ({
    stored: localStorage.getItem('ours'),
    plaintext: localStorage.getItem('ours_plaintext'),
    passphrase: localStorage.getItem('ledger_local_data_key_v1'),
  }));
  const base64 = (stored || '').replace(/^enc:v1:/, '').replace(/.{64}/g, '$&\n') + '\n';
  let decrypted = null;
  try {
    decrypted = execFileSync('openssl', ['enc', '-d', '-aes-256-cbc', '-md', 'md5', '-a', '-pass', 'pass:' + passphrase],
      { input: base64, stdio: ['pipe', 'pipe', 'ignore'] }).toString('utf8');
  } catch (e) { /* reported below */ }
  const same = decrypted !== null && decrypted === plaintext;
  console.log((same ? 'ok' : 'not ok') + ' - the openssl command reads what the page wrote');
  if (!same) failed = true;
} finally {
  await browser.close();
}
process.exit(failed ? 1 : 0);
