#pragma once
// The ledger snapshot: its records, their rules, identifiers, and reading and writing the wire
// form. Shared by the front end, the server and the command-line tool.
#include "lib/ledger_model/ids.h"        // IWYU pragma: export
#include "lib/ledger_model/raw_value.h"  // IWYU pragma: export
#include "lib/ledger_model/read.h"       // IWYU pragma: export
#include "lib/ledger_model/records.h"    // IWYU pragma: export
#include "lib/ledger_model/rules.h"      // IWYU pragma: export
#include "lib/ledger_model/write.h"      // IWYU pragma: export
