#pragma once
// The editors and the preferences code hold JSON as the protocol library's value; the reading
// rules take a RawValue. This is the one bridge between the two, so that the rules stay written
// once.
#include "lib/core/result.h"
#include "lib/ledger_model/raw_value.h"
#include "lib/ledger_model/read.h"
#include "lib/protocol/errors.h"

namespace tw::ledger {

// Down to kMaxRawDepth levels, like the snapshot reader; deeper content keeps only its type.
RawValue rawValueFromJson(const protocol::Json& json, std::size_t depth = kMaxRawDepth);

// A snapshot held as a protocol value (a cache entry, a decoded answer), read by the same reader
// through its text. (Named apart: a std::string converts to a protocol value too.)
Result<LedgerSnapshot> parseLedgerSnapshotFromJson(const protocol::Json& json, const ReadContext& context);

}  // namespace tw::ledger
