// Loads the generated ledger into the module's memory, then times parseLedgerSnapshot and
// ledgerSnapshotToPlain (script time: from the call until it returns), median of several runs
// after warm-ups, as the native benchmark does.
(function () {
  'use strict';
  const warmUps = 2;
  const runs = 9;
  const median = (xs) => { const s = [...xs].sort((a, b) => a - b); return s[Math.floor(s.length / 2)]; };

  function time(call, check) {
    const times = [];
    for (let i = 0; i < warmUps + runs; i++) {
      const t0 = performance.now();
      const result = call();
      const ms = performance.now() - t0;
      if (!check(result)) throw new Error('benchmark check failed: ' + result);
      if (i >= warmUps) times.push(ms);
    }
    return { median: median(times), min: Math.min(...times) };
  }

  Promise.all([createLedgerBenchModule({ locateFile: (p) => p }), fetch('ledger.json').then((r) => r.arrayBuffer())])
    .then(([m, buffer]) => {
      const bytes = new Uint8Array(buffer);
      const at = m._ledger_bench_text(bytes.length);
      m.HEAPU8.set(bytes, at);
      let transactions = 0;
      const parse = time(() => m._ledger_bench_parse(), (n) => (transactions = n) > 0);
      const write = time(() => m._ledger_bench_write(), (n) => n > 0);
      window.benchResult = {
        isolated: !!window.crossOriginIsolated, bytes: bytes.length, transactions, parse, write,
        identical: m._ledger_bench_round_trip_identical() === 1, heapMb: m.HEAPU8.length / (1024 * 1024),
      };
    })
    .catch((e) => { window.benchError = String(e && e.stack || e); });
})();
