#pragma once
// The list the view benchmarks render: rows with a label and a selection mark, keyed by id,
// each row a component that re-renders only when its own props change.
#include <cstddef>
#include <string>

#include "lib/view/element.h"

namespace tw::bench {

view::Element benchList(std::size_t rows);
// Changes the label of one row (as an edit of one transaction would); the next flush renders it.
void relabelRow(std::size_t index, const std::string& label);
// Appends a row / removes the first row (keyed insert and removal on a long list).
void appendRow();
// The same edit where each row keeps its own label as component state, updated directly (as a
// row that subscribes to its own record would): only that row renders.
void relabelRowInPlace(std::size_t index, const std::string& label);
void removeFirstRow();

}  // namespace tw::bench
