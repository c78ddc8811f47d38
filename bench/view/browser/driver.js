// Follows the wasm heap across big lists, times the table operations on the view layer and on the
// hand-written reference in the same page (script time: from the call until it returns, layout
// and paint excluded), then single-row updates on a 10,000-row list.
(function () {
  'use strict';
  const median = (xs) => { const s = [...xs].sort((a, b) => a - b); return s[Math.floor(s.length / 2)]; };
  const p95 = (xs) => { const s = [...xs].sort((a, b) => a - b); return s[Math.floor(s.length * 0.95)]; };
  const nextFrame = () => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
  const check = (ok, what) => { if (!ok) throw new Error('benchmark check failed: ' + what); };

  // [name, rows the table starts from, the operation, timed runs]
  const operations = [
    ['create 1,000 rows', 0, (t) => t.create(1000), 15],
    ['create 10,000 rows', 0, (t) => t.create(10000), 7],
    ['replace all 1,000 rows', 1000, (t) => t.create(1000), 15],
    ['update every 10th of 1,000', 1000, (t) => t.updateEvery10th(), 15],
    ['update every 10th of 10,000', 10000, (t) => t.updateEvery10th(), 7],
    ['swap two of 1,000 rows', 1000, (t) => t.swapRows(), 15],
    ['swap two of 10,000 rows', 10000, (t) => t.swapRows(), 7],
    ['clear 1,000 rows', 1000, (t) => t.clear(), 15],
    ['clear 10,000 rows', 10000, (t) => t.clear(), 7],
    ['append 1,000 to 1,000 rows', 1000, (t) => t.append(1000), 15],
    ['append 1,000 to 10,000 rows', 10000, (t) => t.append(1000), 7],
  ];
  const warmUps = 3;

  function rowsIn(container) { return container.querySelectorAll('tbody > tr'); }
  const idOf = (tr) => tr.firstChild.textContent;

  // The checks run outside the timed part, on both implementations alike.
  function verify(name, container, before, rows) {
    if (name.startsWith('swap')) {
      check(idOf(rows[1]) === before.ids[before.ids.length - 2] && idOf(rows[rows.length - 2]) === before.ids[1], name);
    } else if (name.startsWith('update')) {
      check(rows[0].children[1].textContent.endsWith(' !!!') && !rows[1].children[1].textContent.endsWith(' !!!'), name);
    }
    const expected = { create: +name.split(' ')[1].replace(',', ''), replace: 1000, clear: 0,
      append: before.count + 1000 }[name.split(' ')[0]];
    if (expected !== undefined) check(rows.length === expected, name + ': ' + rows.length + ' rows');
  }

  // The two implementations take turns within each run, so that a busy moment of the machine
  // falls on both alike.
  async function compare(implementations, name, startRows, operation, runs) {
    const script = implementations.map(() => []);
    for (let i = 0; i < warmUps + runs; i++) {
      for (let k = 0; k < implementations.length; k++) {
        const [table, container] = implementations[k];
        const keep = name.startsWith('swap') && rowsIn(container).length === startRows;
        if (startRows === 0) table.clear(); else if (!keep) table.create(startRows);
        await nextFrame();
        const shown = rowsIn(container);
        const before = { count: shown.length, ids: name.startsWith('swap') ? [...shown].map(idOf) : [] };
        const t0 = performance.now();
        operation(table);
        const ms = performance.now() - t0;
        verify(name, container, before, rowsIn(container));
        if (i >= warmUps) script[k].push(ms);
        await nextFrame();
      }
    }
    for (const [table] of implementations) table.clear();
    await nextFrame();
    return script.map(median);
  }

  createBenchModule({ locateFile: (p) => p }).then(async (m) => {
    const root = document.getElementById('root');
    TallywiseHost.attach(m, root);
    const ours = window.ModuleTable(m, root);
    const referenceContainer = document.getElementById('reference');
    const reference = window.ReferenceTable(referenceContainer);

    // The wasm heap never shrinks; what matters is that a second big list reuses what the first
    // one left behind instead of growing it again.
    const heapMb = () => m.HEAPU8.length / (1024 * 1024);
    const heap = [['before', heapMb()]];
    for (let round = 1; round <= 2; round++) {
      ours.create(20000);
      heap.push([`20,000 rows (${round})`, heapMb()]);
      ours.clear();
      heap.push([`cleared (${round})`, heapMb()]);
    }
    await nextFrame();

    const table = [];
    for (const [name, startRows, operation, runs] of operations) {
      const [oursMs, referenceMs] = await compare([[ours, root], [reference, referenceContainer]], name, startRows, operation, runs);
      table.push({ name, oursMs, referenceMs });
    }


    // Single-row updates on a 10,000-row list of components.
    const rows = 10000;
    let t0 = performance.now();
    m._bench_mount(rows);
    const mountMs = performance.now() - t0;
    await nextFrame();
    for (let i = 0; i < 20; i++) m._bench_update_one(i);  // warm-up
    await nextFrame();
    const script = [];
    const frame = [];
    for (let i = 0; i < 100; i++) {
      t0 = performance.now();
      m._bench_update_one(1000 + i);
      script.push(performance.now() - t0);
      await nextFrame();
      frame.push(performance.now() - t0);
    }
    // Too fast for the browser's coarse clock one by one: timed in batches of 1000.
    const inPlace = [];
    const lastEdit = 2000 + 19 * 1000 + 999;
    for (let batch = 0; batch < 20; batch++) {
      t0 = performance.now();
      for (let i = 0; i < 1000; i++) m._bench_update_in_place(2000 + batch * 1000 + i);
      inPlace.push((performance.now() - t0) / 1000);
    }
    const editedIndex = (lastEdit * 7919) % rows;
    const churnRuns = 50;
    const churn = [];
    for (let i = 0; i < churnRuns; i++) {
      t0 = performance.now();
      m._bench_append_remove();
      churn.push(performance.now() - t0);
    }
    // Every append+remove moved each row one place up: the edited row is now that many places
    // earlier (or gone, if it was among the first rows).
    const labels = document.querySelectorAll('.row-label');
    const edited = editedIndex >= churnRuns ? labels[editedIndex - churnRuns].textContent : '(removed)';
    check(editedIndex < churnRuns || edited === 'Edited ' + lastEdit, 'in-place edit shows "' + edited + '"');
    check(labels[labels.length - 1].textContent === 'Row ' + (rows + churnRuns), 'last appended row');
    window.benchResult = { isolated: !!window.crossOriginIsolated, table, heap, rows: document.querySelectorAll('.row').length, edited, mountMs,
      updateScriptMedian: median(script), updateScriptP95: p95(script), updateFrameMedian: median(frame),
      inPlaceMedian: median(inPlace), inPlaceP95: p95(inPlace), appendRemoveMedian: median(churn) };
  }).catch((e) => { window.benchError = String(e && e.stack || e); });
})();
