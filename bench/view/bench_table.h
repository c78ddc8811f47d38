#pragma once
// The table of the common framework benchmark: rows of an id cell, a label cell with a link and
// a cell with a remove icon, keyed by id. The rows are an each() over the records: a row renders
// again only when its own record changes. The operations below change the table's state; the
// next flush renders it.
#include <cstddef>
#include <string>

#include "lib/view/element.h"

namespace tw::bench {

view::Element benchTable();

void tableCreate(std::size_t rows);  // replaces every row with `rows` new ones
void tableAppend(std::size_t rows);  // adds `rows` new rows at the end
void tableUpdateEvery10th();         // appends " !!!" to the label of every 10th row
void tableSwapRows();                // swaps the second row with the second to last
void tableClear();
std::size_t tableRowCount();
// Whether the operations above time how long they take to make the table's next state, before any
// rendering: the benchmark's own share of an operation's time, which is not the view layer's. Off
// unless asked for: in the browser, the first clock read after a frame took about 10 us of the
// timed operation, and the hand-written reference it is compared with reads no clock.
void tableTimeChanges(bool on);
// That time for the last operation, in milliseconds (0 while the timing is off).
double tableLastChangeMs();
// The label shown in row `index`, as the state holds it (for checks).
std::string tableLabel(std::size_t index);

}  // namespace tw::bench
