// The real server for the browser journeys and benchmarks: tallywise-server on a free loopback
// port with a throwaway data directory, serving `webRoot` beside /api, and writing its e-mails
// (with their links) to its log, where mailLink finds them.
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

function freePort() {
  return new Promise((resolve, reject) => {
    const probe = createServer();
    probe.on('error', reject);
    probe.listen(0, '127.0.0.1', () => {
      const { port } = probe.address();
      probe.close(() => resolve(port));
    });
  });
}

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Answers once the server is up: { base, log(), mailLink(to, route), stop(), remove() }.
export async function startServer(serverBin, webRoot, { name = 'e2e' } = {}) {
  const port = await freePort();
  const data = mkdtempSync(join(tmpdir(), `tallywise-${name}-`));
  const base = `http://127.0.0.1:${port}`;
  const child = spawn(serverBin, ['--port', String(port), '--data', data, '--web-root', webRoot, '--public-url', base],
    { stdio: ['ignore', 'pipe', 'pipe'] });
  let log = '';
  child.stdout.on('data', (chunk) => { log += chunk; });
  child.stderr.on('data', (chunk) => { log += chunk; });
  const exited = new Promise((resolve) => child.on('exit', resolve));
  const server = {
    base,
    log: () => log,
    // The link of the newest e-mail to `to` whose link leads to `route`; waits for it to be sent.
    async mailLink(to, route) {
      const pattern = new RegExp(`to=${to.replace(/[.+]/g, '\\$&')} .*link=(\\S*/${route}\\?token=[A-Za-z0-9_-]+)`, 'g');
      for (let i = 0; i < 100; i++) {
        const found = [...log.matchAll(pattern)];
        if (found.length) return found[found.length - 1][1];
        await pause(100);
      }
      throw new Error(`no ${route} mail to ${to} in the server log:\n${log}`);
    },
    async stop() {
      child.kill('SIGTERM');
      await exited;
    },
    remove() {
      rmSync(data, { recursive: true, force: true });
    },
  };
  for (let i = 0; i < 100; i++) {
    try {
      if ((await fetch(`${base}/api/health`)).ok) return server;
    } catch { /* not listening yet */ }
    await pause(100);
  }
  await server.stop();
  server.remove();
  throw new Error(`the server did not start:\n${log}`);
}
