// Launches Debian's Chromium headless through playwright-core (no browser downloads exist here).
import { existsSync, readFileSync } from 'node:fs';
import { extname, join } from 'node:path';
import { chromium } from 'playwright-core';

// Each journey gets a fresh context (its own storage) from one browser.
export async function launchBrowser() {
  return chromium.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update',
      '--disable-sync', '--no-first-run', '--disable-quic',
      // Extra flags for experiments (a benchmark under other engine settings), space-separated.
      ...(process.env.CHROMIUM_FLAGS || '').split(' ').filter(Boolean)],
  });
}

// Collects console errors and policy violations of a page, which every journey asserts empty.
export function watchPage(page) {
  const problems = [];
  page.on('console', (msg) => {
    if (msg.type() === 'error' || /Content Security Policy|Refused to/.test(msg.text())) problems.push(msg.text());
  });
  page.on('pageerror', (error) => problems.push(String(error)));
  return problems;
}

const mediaTypes = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm', '.json': 'application/json' };

// Serves the files of `dir` to `page` at http://localhost/ (a secure context, which Web Crypto
// needs), `index` for the bare root. `files` maps further names to paths anywhere. `isolated`
// adds cross-origin isolation, which gives the page a fine clock: benchmarks time operations
// that take well under the coarse clock's tenth of a millisecond.
export async function serveDirectory(page, dir, { index = 'index.html', files = {}, isolated = false } = {}) {
  const headers = isolated ? { 'Cross-Origin-Opener-Policy': 'same-origin', 'Cross-Origin-Embedder-Policy': 'require-corp' } : {};
  await page.route('http://localhost/**', (route) => {
    const name = new URL(route.request().url()).pathname.slice(1) || index;
    const path = files[name] || join(dir, name);
    if (!existsSync(path)) return route.fulfill({ status: 404, body: '' });
    return route.fulfill({ status: 200, contentType: mediaTypes[extname(name)] || 'application/octet-stream',
      body: readFileSync(path), headers });
  });
}
