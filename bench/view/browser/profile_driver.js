// Runs one table operation of the benchmark on request, so that a profiler can record that
// operation alone: `prepare` brings the table (ours or the reference) into the state the operation
// starts from, `run` times the operation and says how much of it the patch applier took.
(function () {
  'use strict';
  const nextFrame = () => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));

  // name -> [rows the table starts from, the operation]; the names run.mjs prints, shortened.
  const operations = {
    create1k: [0, (t) => t.create(1000)],
    create10k: [0, (t) => t.create(10000)],
    replace1k: [1000, (t) => t.create(1000)],
    update1k: [1000, (t) => t.updateEvery10th()],
    update10k: [10000, (t) => t.updateEvery10th()],
    swap1k: [1000, (t) => t.swapRows()],
    swap10k: [10000, (t) => t.swapRows()],
    clear1k: [1000, (t) => t.clear()],
    clear10k: [10000, (t) => t.clear()],
    append1k: [1000, (t) => t.append(1000)],
    append10k: [10000, (t) => t.append(1000)],
  };

  createBenchModule({ locateFile: (p) => p }).then((m) => {
    const root = document.getElementById('root');
    TallywiseHost.attach(m, root);
    const referenceContainer = document.getElementById('reference');
    const tables = {
      ours: window.ModuleTable(m, root),
      reference: window.ReferenceTable(referenceContainer),
    };
    tables.reference.rows = () => referenceContainer.querySelectorAll('tbody > tr').length;
    let applyMs = 0;
    const apply = TallywiseHost.applyPatches;
    TallywiseHost.applyPatches = (...args) => {
      const t0 = performance.now();
      try {
        return apply(...args);
      } finally {
        applyMs += performance.now() - t0;
      }
    };
    window.profilePage = {
      names: Object.keys(operations),
      // Whether our table times its state changes (run() then reports them as changeMs).
      timeChanges: (on) => tables.ours.timeChanges(on),
      async prepare(which, name) {
        const table = tables[which];
        const [startRows] = operations[name];
        // A swap starts from the rows the last one left: swapping back and forth is the same work.
        if (startRows === 0) table.clear();
        else if (!name.startsWith('swap') || table.rows() !== startRows) table.create(startRows);
        await nextFrame();
      },
      run(which, name) {
        applyMs = 0;
        const t0 = performance.now();
        operations[name][1](tables[which]);
        const ms = performance.now() - t0;
        const ours = which === 'ours';
        return { ms, applyMs: ours ? applyMs : 0, changeMs: ours ? tables.ours.changeMs() : 0 };
      },
    };
  }).catch((e) => { window.profileError = String(e && e.stack || e); });
})();
