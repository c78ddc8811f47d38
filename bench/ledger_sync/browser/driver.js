// Drives the ledger save benchmark (browser_bench.web.cpp): makes the ledger in the module, signs
// it in with what the runner put after '#' (token, uid, runs, transactions), then runs the saves
// one after another, the first as a warm-up. For each save it takes what the page's thread went
// through: the whole save, the PUT as the page sees it, the long tasks the browser reported and
// the largest gap between the beats of a heartbeat running meanwhile. The figures end up in
// window.benchResult (or window.benchError) once window.benchFinished settles.
(function () {
  'use strict';
  const params = new URLSearchParams(location.hash.slice(1));
  const runs = Number(params.get('runs') || 5);
  const transactions = Number(params.get('transactions') || 100000);
  const encoder = new TextEncoder();
  const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

  // Every long task of the page (50 ms or more); each save takes those that overlap it.
  const longTasks = [];
  new PerformanceObserver((list) => longTasks.push(...list.getEntries())).observe({ type: 'longtask', buffered: true });

  // The PUT from the page's side: from the moment the module hands the request over (before the
  // page reads its envelope) until the page has read the whole answer. Wraps the host's invoke
  // calls and the bridge, whatever their arguments; the request is known by its method.
  let handedOver = 0;
  let put = null;
  for (const name of Object.keys(TallywiseHost).filter((n) => n.startsWith('invoke'))) {
    const hostInvoke = TallywiseHost[name];
    TallywiseHost[name] = function handOver(...args) {
      handedOver = performance.now();
      return hostInvoke.apply(this, args);
    };
  }
  const nativeInvoke = TallywiseNative.invoke;
  TallywiseNative.invoke = function (op, args) {
    const answer = nativeInvoke.call(this, op, args);
    if (op === 'http.start' && args && args.method === 'PUT') {
      const started = { start: handedOver, url: args.url, rid: null, status: null, end: null };
      put = started;
      answer.then((r) => { started.rid = r.rid; }, () => {});
    } else if (put && args && args.rid === put.rid) {
      const current = put;
      if (op === 'http.send') answer.then((r) => { current.status = r.status; }, () => {});
      if (op === 'http.read') answer.then((r) => { if (r.done && current.end === null) current.end = performance.now(); }, () => {});
      if (op === 'http.release' && current.end === null) current.end = performance.now();
    }
    return answer;
  };

  // A beat every turn of the event loop that the page leaves free (setTimeout 0, which Chromium
  // spaces by 4 ms once nested): the largest gap is the longest the page kept a user waiting.
  function startHeartbeat() {
    let last = performance.now();
    let longest = 0;
    let running = true;
    const beat = () => {
      const now = performance.now();
      longest = Math.max(longest, now - last);
      last = now;
      if (running) setTimeout(beat, 0);
    };
    setTimeout(beat, 0);
    return () => {
      running = false;
      return Math.max(longest, performance.now() - last);
    };
  }

  function passText(module, text) {
    const bytes = encoder.encode(text);
    const ptr = module._malloc(bytes.length || 1);
    module.HEAPU8.set(bytes, ptr);
    return [ptr, bytes.length];
  }

  async function oneSave(module, run) {
    await pause(500);  // what the last save left behind (collection, late reports) settles first
    performance.clearResourceTimings();
    put = null;
    const finished = new Promise((resolve) => { window.benchSaveDone = (ok, revision) => resolve({ ok, revision }); });
    const stopHeartbeat = startHeartbeat();
    performance.mark(`save ${run} start`);
    const start = performance.now();
    module._tw_bench_save(run);
    const { ok, revision } = await finished;
    const end = performance.now();
    performance.mark(`save ${run} end`);
    const longestGap = stopHeartbeat();
    await pause(200);  // long tasks are reported after they end
    const tasks = longTasks.filter((t) => t.startTime < end && t.startTime + t.duration > start);
    const fetched = put && performance.getEntriesByType('resource').find((e) => e.name === put.url);
    return {
      ok: ok === 1,
      revision,
      wholeMs: end - start,
      put: put && {
        status: put.status,
        ms: put.end === null ? null : put.end - put.start,
        fetchMs: fetched ? fetched.responseEnd - fetched.startTime : null,
        beforeFetchMs: fetched ? fetched.startTime - put.start : null,
      },
      longestTaskMs: tasks.reduce((m, t) => Math.max(m, t.duration), 0),
      longTasks: tasks.length,
      longestGapMs: longestGap,
    };
  }

  async function run() {
    const module = await createSaveBenchModule({ locateFile: (p) => p });
    TallywiseHost.attach(module, document.getElementById('root'));
    const madeAt = performance.now();
    const bytes = module._tw_bench_prepare(transactions);
    if (bytes < 0) throw new Error('the generated ledger could not be read');
    const madeMs = performance.now() - madeAt;
    module._tw_bench_sign_in(...passText(module, location.origin), ...passText(module, params.get('token') || ''),
      ...passText(module, params.get('uid') || ''));
    const saves = [];
    for (let i = 0; i <= runs; i++) {
      console.log(`ledger save bench: save ${i}${i === 0 ? ' (warm-up)' : ''}`);
      saves.push(await oneSave(module, i));
    }
    const stored = [];
    for (let i = 0; i < localStorage.length; i++) {
      const key = localStorage.key(i);
      stored.push({ key, chars: localStorage.getItem(key).length });
    }
    // Why a copy is missing, in the store's own words: an item as large as an encrypted copy.
    let refusal = null;
    try {
      localStorage.setItem('ledger_save_bench_probe', 'A'.repeat(Math.ceil(bytes / 3) * 4));
    } catch (e) {
      refusal = `${e.name}: ${e.message}`;
    }
    localStorage.removeItem('ledger_save_bench_probe');
    window.benchResult = {
      transactions, bytes, madeMs, saves, stored, refusal, heapMb: module.HEAPU8.length / (1024 * 1024),
      longTaskSupported: PerformanceObserver.supportedEntryTypes.includes('longtask'),
    };
  }

  window.benchFinished = run().catch((e) => { window.benchError = String((e && e.stack) || e); });
})();
