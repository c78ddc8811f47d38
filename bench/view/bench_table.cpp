/*
 * Runs the common framework benchmark's table on the view layer: a keyed each() over a ChunkedList
 * of shared immutable records, each row filled into one prebuilt template. On every render, Table
 * stores its state handle in tableState and a pointer to the state it rendered in currentTable.
 * Every operation builds the next TableState from the current rows and sets it, and timed() can
 * measure that step alone. Labels come from a fixed linear congruential sequence, so runs repeat
 * exactly, and ids keep rising across creates and clears. The operations dereference tableState
 * and currentTable, so Table must have rendered once before any of them runs.
 */
#include "bench/view/bench_table.h"

#include <chrono>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "lib/view/each.h"
#include "lib/view/hooks.h"
#include "lib/view/row_template.h"

namespace tw::bench {

using namespace tw::view;

namespace {

struct RowData {
  std::size_t id;
  std::string label;
  bool operator==(const RowData&) const = default;
};
using RowPtr = std::shared_ptr<const RowData>;

using Rows = ChunkedList<RowPtr>;

// The rows are shared by successive states and by the list that shows them, chunk by chunk: a
// change copies the chunks it touches.
struct TableState {
  Rows rows;
  bool operator==(const TableState&) const = default;
};

std::optional<State<TableState>> tableState;
// Set by each render; tableRowCount and tableLabel read the rows from it.
const TableState* currentTable = nullptr;
std::size_t nextId = 1;
bool timeChanges = false;
double lastChangeMs = 0;

const char* const kAdjectives[] = {"pretty",      "large",   "big",       "small", "tall",      "short",    "long",
                                   "handsome",    "plain",   "quaint",    "clean", "elegant",   "easy",     "angry",
                                   "crazy",       "helpful", "mushy",     "odd",   "unsightly", "adorable", "important",
                                   "inexpensive", "cheap",   "expensive", "fancy"};
const char* const kColours[] = {"red",    "yellow", "blue",  "green", "pink",  "brown",
                                "purple", "brown",  "white", "black", "orange"};
const char* const kNouns[] = {"table",  "chair",    "house",  "bbq",   "desk",  "car",     "pony",
                              "cookie", "sandwich", "burger", "pizza", "mouse", "keyboard"};

// A fixed pseudo-random sequence, so that every run renders the same labels.
std::uint32_t seed = 1;
// One linear congruential step, wrapping at 2^32 through unsigned overflow, keeping the bits above
// 16. The program's first pick, from seed 1, gives 1103527590, which shifts to 16838, and 16838 %
// 25 = 13 picks "angry".
std::size_t pick(std::size_t n) {
  seed = seed * 1103515245u + 12345u;
  return (seed >> 16) % n;
}

std::vector<RowPtr> makeRows(std::size_t count) {
  std::vector<RowPtr> rows;
  rows.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    std::string label = kAdjectives[pick(std::size(kAdjectives))];
    label += ' ';
    label += kColours[pick(std::size(kColours))];
    label += ' ';
    label += kNouns[pick(std::size(kNouns))];
    // Ids continue from earlier calls, so the rows of a new create never share keys with rows they
    // replace.
    rows.push_back(std::make_shared<const RowData>(RowData{nextId++, std::move(label)}));
  }
  return rows;
}

// The row is written once; each row fills in its id, its label and its two handlers.
const RowTemplate kRow(
    h("tr", h("td", cls("col-md-1"), textHole()), h("td", cls("col-md-4"), h("a", handlerHole(), textHole())),
      h("td", cls("col-md-1"),
        h("a", handlerHole(), h("span", cls("glyphicon glyphicon-remove"), attr("aria-hidden", "true")))),
      h("td", cls("col-md-6"))));

Element Row(const RowPtr& row) {
  // The values fill the template's holes in document order: the id text, the link's handler, the
  // label text, then the remove link's handler. Both handlers do nothing.
  return kRow(std::to_string(row->id), onClick([] {}), row->label, onClick([] {}));
}

Element Table(const NoProps&) {
  State<TableState> state = useState(TableState{});
  tableState.emplace(state);
  currentTable = &state.get();
  return h("table", cls("table table-hover table-striped test-data"),
           h("tbody", each(
                          state.get().rows, [](const RowPtr& row) { return row->id; }, Row)));
}

void setRows(Rows rows) { tableState->set(TableState{std::move(rows)}); }

// Runs `makeState` (which ends by setting the state), timed when asked for.
template <class MakeState>
void timed(MakeState&& makeState) {
  // With timing off, no clock is read and lastChangeMs keeps the 0 that tableTimeChanges set.
  if (!timeChanges) {
    makeState();
    return;
  }
  const auto start = std::chrono::steady_clock::now();
  makeState();
  // Only the building and setting of the next state is measured, not the flush that renders it.
  lastChangeMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

template <class Edit>
void change(Edit&& edit) {
  timed([&] {
    // The edit works on a copy, so the state being replaced is never changed in place.
    Rows next = currentTable->rows;
    edit(next);
    setRows(std::move(next));
  });
}

}  // namespace

Element benchTable() { return component(Table); }

void tableCreate(std::size_t rows) {
  timed([&] { setRows(Rows(makeRows(rows))); });
}

void tableAppend(std::size_t rows) {
  change([&](Rows& r) {
    for (auto& row : makeRows(rows)) r.push_back(std::move(row));
  });
}

void tableUpdateEvery10th() {
  change([](Rows& r) {
    // Touches rows 0, 10, 20 and so on, so 1,000 rows get 100 new records. Each keeps its id, so
    // its key does not change.
    for (std::size_t i = 0; i < r.size(); i += 10)
      r.set(i, std::make_shared<const RowData>(RowData{r[i]->id, r[i]->label + " !!!"}));
  });
}

void tableSwapRows() {
  change([](Rows& r) {
    // With 1,000 rows this swaps index 1 and index 998. With three rows both indexes are 1, and
    // the swap changes nothing.
    if (r.size() <= 2) return;
    RowPtr second = r[1];
    r.set(1, r[r.size() - 2]);
    r.set(r.size() - 2, std::move(second));
  });
}

void tableClear() {
  // Sets an empty ChunkedList; nextId is not reset.
  timed([] { setRows({}); });
}

void tableTimeChanges(bool on) {
  timeChanges = on;
  // Cleared so that a reading from before the switch is never returned.
  lastChangeMs = 0;
}

double tableLastChangeMs() { return lastChangeMs; }

// Returns 0 before the first render.
std::size_t tableRowCount() { return currentTable ? currentTable->rows.size() : 0; }

// at() throws for an index past the last row; Table must have rendered already.
std::string tableLabel(std::size_t index) { return currentTable->rows.at(index)->label; }

}  // namespace tw::bench
