#pragma once
#include "server/src/store/db.h"

namespace tw::server::store {

// Brings the schema up to date. Safe to run from several server processes at once: each
// migration runs in its own transaction under the schema lock and is recorded when done.
db::DbResult<void> migrate(db::Database& database);

}  // namespace tw::server::store
