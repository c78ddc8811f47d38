#pragma once
// The text of `tallywise-ledger check`: per list, how many records were kept as they were,
// repaired or dropped, and why.
#include <string>

#include "lib/ledger_model/read.h"

namespace tw::ledgertool {

std::string checkSummary(const ledger::ReadReport& report);

}  // namespace tw::ledgertool
