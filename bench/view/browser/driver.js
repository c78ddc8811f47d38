// Mounts the list, then times single-row updates: the script time of each update, and the time
// until the next frame has been produced (layout and paint included).
(function () {
  'use strict';
  const rows = 10000;
  const median = (xs) => { const s = [...xs].sort((a, b) => a - b); return s[Math.floor(s.length / 2)]; };
  const p95 = (xs) => { const s = [...xs].sort((a, b) => a - b); return s[Math.floor(s.length * 0.95)]; };
  const nextFrame = () => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));

  createBenchModule({ locateFile: (p) => p }).then(async (m) => {
    TallywiseHost.attach(m, document.getElementById('root'));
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
    for (let batch = 0; batch < 20; batch++) {
      t0 = performance.now();
      for (let i = 0; i < 1000; i++) m._bench_update_in_place(2000 + batch * 1000 + i);
      inPlace.push((performance.now() - t0) / 1000);
    }
    const churn = [];
    for (let i = 0; i < 50; i++) {
      t0 = performance.now();
      m._bench_append_remove();
      churn.push(performance.now() - t0);
    }
    const edited = document.querySelectorAll(".row-label")[(2000 + 19 * 1000 + 999) * 7919 % rows].textContent;
    const rowsShown = document.querySelectorAll('.row').length;
    window.benchResult = { rows: rowsShown, edited, mountMs, updateScriptMedian: median(script), updateScriptP95: p95(script),
      updateFrameMedian: median(frame), inPlaceMedian: median(inPlace), inPlaceP95: p95(inPlace), appendRemoveMedian: median(churn) };
  });
})();
