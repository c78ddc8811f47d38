/*
 * Renders a keyed list of immutable shared row records for the view benchmarks, and lets free
 * functions change it from outside. List seeds its rows once, behind a ref flag, and on every
 * render stores its state handle in rowsState. change copies the current Rows, edits the copy and
 * sets it, so only replaced records give their Row new props. Each Row also holds a label of its
 * own as state and registers its setter in rowSetters on its first render; relabelRowInPlace sets
 * it directly. Every mutator needs List to have rendered once.
 */
#include "bench/view/bench_list.h"

#include <optional>
#include <unordered_map>
#include <vector>

#include "lib/view/hooks.h"

namespace tw::bench {

using namespace tw::view;

namespace {

struct RowData {
  std::uint32_t id;
  std::string label;
  std::string amount;
  bool operator==(const RowData&) const = default;
};

// Records are immutable and shared between successive states, as ledger records are between
// snapshots: an edit replaces one record and keeps the others.
using RowPtr = std::shared_ptr<const RowData>;

struct Rows {
  std::vector<RowPtr> rows;
  bool operator==(const Rows&) const = default;
};

struct RowProps {
  RowPtr row;
  bool operator==(const RowProps&) const = default;  // same record, same row
};

// The benchmark drives the list from outside, as a provider would.
std::optional<State<Rows>> rowsState;
// The ids only rise, in seeding and in appendRow alike, so a key is never reused within the
// program.
std::uint32_t nextId = 1;

// Each row's own label setter, by row id, for in-place edits.
std::unordered_map<std::uint32_t, State<std::string>> rowSetters;

Element Row(const RowProps& props) {
  const RowData& row = *props.row;
  State<std::string> own = useState(std::string());
  // An empty own label means none was set, so the record's label shows; once it is set, it hides
  // any label that relabelRow later gives the record.
  const std::string& override = own.get();
  auto& registered = useRef<bool>(false);
  // Registers once per mounted Row; insert_or_assign lets a row that mounts again under the same
  // id replace the earlier setter.
  if (!registered) {
    registered = true;
    rowSetters.insert_or_assign(row.id, own);
  }
  return h("li", cls("row"), h("span", cls("row-label"), text(override.empty() ? row.label : override)),
           h("span", cls("row-amount"), text(row.amount)));
}

struct ListProps {
  std::size_t initial;
  bool operator==(const ListProps&) const = default;
};

Element List(const ListProps& props) {
  State<Rows> state = useState(Rows{});
  auto& initialised = useRef<bool>(false);
  if (!initialised) {
    initialised = true;
    Rows seed;
    for (std::size_t i = 0; i < props.initial; ++i) {
      seed.rows.push_back(std::make_shared<const RowData>(
          RowData{nextId, "Row " + std::to_string(nextId), std::to_string(nextId * 7 % 1000) + ".00"}));
      ++nextId;
    }
    state.set(std::move(seed));
  }
  // Refreshed on each render, so the outside calls always reach the live handle.
  rowsState.emplace(state);
  Children items;
  items.reserve(state.get().rows.size());
  // Keyed by the record id, so appends and removals match rows by record and not by position.
  for (const auto& row : state.get().rows) items.push_back(component<RowProps>(Row, {row}, std::to_string(row->id)));
  return h("ul", cls("bench-list"), std::move(items));
}

void change(const std::function<void(Rows&)>& edit) {
  // Copies only the pointers; a replaced slot gets a new record, and the untouched rows keep equal
  // RowProps and skip rendering.
  Rows next = rowsState->get();
  edit(next);
  rowsState->set(std::move(next));
}

}  // namespace

Element benchList(std::size_t rows) { return component<ListProps>(List, {rows}); }

void relabelRow(std::size_t index, const std::string& label) {
  change([&](Rows& r) {
    // The index wraps over the row count, so the list must not be empty. For example, 7919 × 3 =
    // 23757 over 10,000 rows picks row 3757.
    auto& slot = r.rows[index % r.rows.size()];
    slot = std::make_shared<const RowData>(RowData{slot->id, label, slot->amount});
  });
}

void relabelRowInPlace(std::size_t index, const std::string& label) {
  const auto& rows = rowsState->get().rows;
  // Sets only that row's own state and leaves rowsState unchanged; at() throws if no Row with that
  // id has registered.
  rowSetters.at(rows[index % rows.size()]->id).set(label);
}

void appendRow() {
  change([](Rows& r) {
    r.rows.push_back(std::make_shared<const RowData>(RowData{nextId, "Row " + std::to_string(nextId), "1.00"}));
    ++nextId;
  });
}

void removeFirstRow() {
  // Needs at least one row.
  change([](Rows& r) { r.rows.erase(r.rows.begin()); });
}

}  // namespace tw::bench
