#pragma once
// The editors and the preferences code hold JSON as the protocol library's value; the reading
// rules take a RawValue. This is the one bridge between the two, so that the rules stay written
// once.
#include "lib/ledger_model/raw_value.h"
#include "lib/protocol/errors.h"

namespace tw::ledger {

// Down to kMaxRawDepth levels, like the snapshot reader; deeper content keeps only its type.
RawValue rawValueFromJson(const protocol::Json& json, std::size_t depth = kMaxRawDepth);

}  // namespace tw::ledger
