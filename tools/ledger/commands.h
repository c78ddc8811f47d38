#pragma once
// The three commands of tallywise-ledger, once their arguments are parsed. Each returns the
// process's exit code: 0, or 1 for a ledger that cannot be read (the reason on standard error).
#include <string>

#include "tools/ledger/expense_report.h"

namespace tw::ledgertool {

int runCheck(const std::string& path);
int runNormalize(const std::string& path);
int runReport(const std::string& path, MonthRange range);

}  // namespace tw::ledgertool
