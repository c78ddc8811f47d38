// The view layer's table as the benchmark pages drive it: the module's table exports under the
// names the hand-written reference uses, so that a page runs the same operation on either.
(function () {
  'use strict';
  window.ModuleTable = function (m, container) {
    m._bench_table_mount();
    return {
      create: (n) => m._bench_table_create(n),
      append: (n) => m._bench_table_append(n),
      updateEvery10th: () => m._bench_table_update_every_10th(),
      swapRows: () => m._bench_table_swap_rows(),
      clear: () => m._bench_table_clear(),
      // The time the last operation took to make the table's next state, before rendering it;
      // timed only once asked for (timeChanges(true)), as reading the clock has a cost of its own.
      timeChanges: (on) => m._bench_table_time_changes(on ? 1 : 0),
      changeMs: () => m._bench_table_last_change_ms(),
      rows: () => container.querySelectorAll('tbody > tr').length,
    };
  };
})();
