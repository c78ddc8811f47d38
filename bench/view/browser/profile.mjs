// Where the time of one table operation goes, in headless Chromium: the operation is run many
// times, each run alone under the page's profiler, and the samples are added up by function
// (self time and time including callees). Our module's functions carry their C++ names when the
// page is the profile build (target view_list_bench_profile_page, in build/wasm/bench-profile-dist).
// With `--split`, nothing is profiled: both implementations take turns and the medians of the
// whole operation, of the patch applier and of the rest (the module) are printed, the module's
// time parted into the benchmark table's own state change and the view layer's render.
// Usage: node profile.mjs <dir> <operation> [runs] [ours|reference] [--split]
import { launchBrowser, serveDirectory } from '../../../tests/e2e/browser.mjs';

const args = process.argv.slice(2).filter((a) => !a.startsWith('--'));
const split = process.argv.includes('--split');
const [dir, operation, runsText = '30', which = 'ours'] = args;
const runs = Number(runsText);
const browser = await launchBrowser();
const page = await browser.newPage({ viewport: { width: 1200, height: 800 } });
// Cross-origin isolation gives the page a fine clock: the short operations take well under the
// coarse clock's tenth of a millisecond.
await serveDirectory(page, dir, { index: 'profile.html', isolated: true });
page.on('pageerror', (e) => console.error('page error:', e));
await page.goto('http://localhost/profile.html');
await page.waitForFunction(() => window.profilePage || window.profileError);
const failure = await page.evaluate(() => window.profileError);
const names = failure ? [] : await page.evaluate(() => window.profilePage.names);
if (failure || !names.includes(operation)) {
  console.error(failure || `unknown operation "${operation}"; one of: ${names.join(', ')}`);
  await browser.close();
  process.exit(1);
}
const median = (xs) => { const s = [...xs].sort((a, b) => a - b); return s[Math.floor(s.length / 2)]; };
const prepare = (w) => page.evaluate(([w, op]) => window.profilePage.prepare(w, op), [w, operation]);
const run = (w) => page.evaluate(([w, op]) => window.profilePage.run(w, op), [w, operation]);
const warmUps = 3;

if (split) {
  await page.evaluate(() => window.profilePage.timeChanges(true));
  const times = { ours: [], reference: [] };
  for (let i = 0; i < warmUps + runs; i++) {
    for (const w of ['ours', 'reference']) {
      await prepare(w);
      const t = await run(w);
      if (i >= warmUps) times[w].push(t);
    }
  }
  const ours = median(times.ours.map((t) => t.ms));
  const reference = median(times.reference.map((t) => t.ms));
  const part = (f) => median(times.ours.map(f)).toFixed(3);
  console.log(`${operation}: ours ${ours.toFixed(3)} ms (applier ${part((t) => t.applyMs)}, ` +
    `module ${part((t) => t.ms - t.applyMs)}: the table's state change ${part((t) => t.changeMs)}, ` +
    `the view layer ${part((t) => t.ms - t.applyMs - t.changeMs)}), reference ${reference.toFixed(3)} ms, ` +
    `ratio ${(ours / reference).toFixed(2)}x`);
  await browser.close();
  process.exit(0);
}

const cdp = await page.context().newCDPSession(page);
await cdp.send('Profiler.enable');
await cdp.send('Profiler.setSamplingInterval', { interval: 50 });
for (let i = 0; i < warmUps; i++) {
  await prepare(which);
  await run(which);
}
const self = new Map();
const inclusive = new Map();
let samples = 0;
const times = [];
const nameOf = (node) => node.callFrame.functionName || `(anonymous ${node.callFrame.url.split('/').pop()}:${node.callFrame.lineNumber})`;
for (let i = 0; i < runs; i++) {
  await prepare(which);
  await cdp.send('Profiler.start');
  times.push((await run(which)).ms);
  const { profile } = await cdp.send('Profiler.stop');
  const byId = new Map(profile.nodes.map((n) => [n.id, n]));
  const parentOf = new Map();
  for (const n of profile.nodes) for (const c of n.children || []) parentOf.set(c, n.id);
  for (const id of profile.samples) {
    const leaf = nameOf(byId.get(id));
    if (leaf === '(idle)' || leaf === '(program)') continue;
    ++samples;
    self.set(leaf, (self.get(leaf) || 0) + 1);
    const seen = new Set();
    for (let n = id; n !== undefined; n = parentOf.get(n)) {
      const name = nameOf(byId.get(n));
      if (seen.has(name)) continue;
      seen.add(name);
      inclusive.set(name, (inclusive.get(name) || 0) + 1);
    }
  }
}
await browser.close();
console.log(`${operation} (${which}): median ${median(times).toFixed(3)} ms over ${runs} runs, ${samples} samples`);
const top = (counts, title) => {
  console.log(`-- ${title}`);
  for (const [name, count] of [...counts].sort((a, b) => b[1] - a[1]).slice(0, 30))
    console.log(`${(100 * count / samples).toFixed(1).padStart(6)}%  ${name.slice(0, 140)}`);
};
top(self, 'self');
top(inclusive, 'including callees');
