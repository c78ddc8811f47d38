// SQLite: one file in the data directory, WAL so that readers never wait for the writer, and
// synchronous=FULL so that a commit that has answered survives power loss.

#include <sqlite3.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <map>

#include "lib/core/c_handle.h"
#include "server/src/store/db.h"

namespace tw::server::db {
namespace {

using SqliteDb = CHandle<sqlite3, sqlite3_close_v2>;
using Statement = CHandle<sqlite3_stmt, sqlite3_finalize>;

// Unique and primary-key violations are recognised from the connection's extended code. The other
// kinds come from the primary code in the low byte of rc. For example, SQLITE_BUSY_SNAPSHOT & 0xff
// equals SQLITE_BUSY and SQLITE_IOERR_READ & 0xff equals SQLITE_IOERR, so both count as
// Unavailable. Any other code leaves e.kind as DbError constructs it.
DbError errorFrom(sqlite3* db, int rc) {
  DbError e;
  e.message = sqlite3_errmsg(db);
  int extended = sqlite3_extended_errcode(db);
  if (extended == SQLITE_CONSTRAINT_UNIQUE || extended == SQLITE_CONSTRAINT_PRIMARYKEY) {
    e.kind = DbError::Kind::UniqueViolation;
  } else if ((rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED || (rc & 0xff) == SQLITE_IOERR ||
             (rc & 0xff) == SQLITE_FULL || (rc & 0xff) == SQLITE_CANTOPEN) {
    e.kind = DbError::Kind::Unavailable;
  }
  return e;
}

class SqliteConnection final : public Connection {
 public:
  explicit SqliteConnection(SqliteDb db) : db_(std::move(db)) {}
  ~SqliteConnection() override {
    statements_.clear();  // statements first: the handle closes only when they are gone
  }

  // Statements are cached per SQL text, so one may still hold the last call's position and
  // bindings. Resetting and clearing both first means each call starts from the first row with
  // unbound slots.
  DbResult<QueryResult> exec(std::string_view sql, std::initializer_list<Value> params) override {
    auto prepared = prepare(sql);
    if (!prepared) return Unexpected(prepared.error());
    sqlite3_stmt* stmt = *prepared;
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    int index = 1;
    for (const Value& v : params) {
      // Values bind by name, with the n-th value going to $n. A statement that repeats $11 has
      // that value in both places.
      std::string name = "$" + std::to_string(index++);
      int slot = sqlite3_bind_parameter_index(stmt, name.c_str());
      if (slot == 0) continue;  // a parameter the statement does not use
      int rc = SQLITE_OK;
      switch (v.kind()) {
        case Value::Kind::Null:
          rc = sqlite3_bind_null(stmt, slot);
          break;
        case Value::Kind::Integer:
          rc = sqlite3_bind_int64(stmt, slot, v.integer());
          break;
        case Value::Kind::Text:
          // Not copied: the value outlives the statement's use of it, and the bindings are
          // cleared before this returns.
          rc = sqlite3_bind_text64(stmt, slot, v.text().data(), v.text().size(), SQLITE_STATIC, SQLITE_UTF8);
          break;
      }
      if (rc != SQLITE_OK) {
        DbError e = errorFrom(db_.get(), rc);
        sqlite3_clear_bindings(stmt);
        return Unexpected(e);
      }
    }
    QueryResult out;
    int columns = sqlite3_column_count(stmt);
    auto names = std::make_shared<std::vector<std::string>>();
    // All rows share this one vector of column names through the shared_ptr rather than copying it
    // per row.
    for (int c = 0; c < columns; ++c) names->emplace_back(sqlite3_column_name(stmt, c));
    while (true) {
      int rc = sqlite3_step(stmt);
      if (rc == SQLITE_DONE) break;
      if (rc != SQLITE_ROW) {
        DbError e = errorFrom(db_.get(), rc);
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        return Unexpected(e);
      }
      std::vector<std::optional<std::string>> cells;
      cells.reserve(static_cast<std::size_t>(columns));
      for (int c = 0; c < columns; ++c) {
        if (sqlite3_column_type(stmt, c) == SQLITE_NULL) {
          cells.emplace_back(std::nullopt);
        } else {
          // Every non-NULL cell is read as text, so integer columns arrive as decimal strings.
          // sqlite3_column_text is called before sqlite3_column_bytes so that the byte count
          // matches the converted text.
          auto text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
          cells.emplace_back(std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, c))));
        }
      }
      out.rows.emplace_back(names, std::move(cells));
    }
    // sqlite3_changes64 counts the rows changed by the most recent INSERT, UPDATE or DELETE on
    // this connection. After a SELECT it still reports the last write, so affected is meaningful
    // only for writes.
    out.affected = sqlite3_changes64(db_.get());
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    return out;
  }

  // BEGIN IMMEDIATE takes the write lock at the start. Waiting for it is covered by the busy
  // timeout, and later statements in the transaction cannot lose the lock to another writer.
  DbResult<void> beginWrite() override { return simple("BEGIN IMMEDIATE"); }
  DbResult<void> commit() override { return simple("COMMIT"); }
  void rollback() override {
    // Autocommit is off only inside an open transaction. Checking first avoids issuing ROLLBACK
    // when there is nothing to roll back.
    if (!sqlite3_get_autocommit(db_.get())) (void)simple("ROLLBACK");
  }
  DbResult<void> lockSchema() override { return Ok{}; }  // BEGIN IMMEDIATE already excludes others
  // SQLite has no row locks; a write transaction already holds the whole database.
  std::string_view lockRowsClause() const override { return ""; }
  // For example, indexHint("idx_a") yields " INDEXED BY idx_a", to be appended after a table name.
  std::string indexHint(std::string_view index) const override { return " INDEXED BY " + std::string(index); }
  // A connection counts as healthy only when it is not left inside a transaction.
  bool healthy() const override { return sqlite3_get_autocommit(db_.get()) != 0; }

  DbResult<void> simple(const char* sql) {
    char* err = nullptr;
    int rc = sqlite3_exec(db_.get(), sql, nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
      DbError e = errorFrom(db_.get(), rc);
      // The message sqlite3_exec filled in is preferred over the connection's. It is freed with
      // sqlite3_free in both cases.
      if (err) e.message = err;
      sqlite3_free(err);
      return Unexpected(e);
    }
    return Ok{};
  }

 private:
  // The map owns each prepared statement until the connection is destroyed, so the raw pointer
  // returned stays valid for the connection's lifetime. SQLITE_PREPARE_PERSISTENT tells SQLite the
  // statement will be reused many times.
  DbResult<sqlite3_stmt*> prepare(std::string_view sql) {
    std::string key(sql);
    auto it = statements_.find(key);
    if (it != statements_.end()) return it->second.get();
    sqlite3_stmt* raw = nullptr;
    int rc = sqlite3_prepare_v3(db_.get(), key.c_str(), static_cast<int>(key.size()), SQLITE_PREPARE_PERSISTENT, &raw,
                                nullptr);
    if (rc != SQLITE_OK) return Unexpected(errorFrom(db_.get(), rc));
    statements_.emplace(key, Statement(raw));
    return raw;
  }

  SqliteDb db_;
  std::map<std::string, Statement, std::less<>> statements_;
};

DbResult<std::unique_ptr<Connection>> openConnection(const std::string& path) {
  sqlite3* raw = nullptr;
  int rc =
      sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  // The handle is wrapped before rc is checked because sqlite3_open_v2 can return a handle even on
  // failure. It must then still be closed. A null handle occurs only when memory could not be
  // allocated.
  SqliteDb db(raw);
  if (rc != SQLITE_OK) {
    return Unexpected(DbError{DbError::Kind::Unavailable,
                              "cannot open " + path + ": " + (raw ? sqlite3_errmsg(raw) : "out of memory")});
  }
  // A locked database is retried for up to 10 000 ms before a call fails with SQLITE_BUSY.
  sqlite3_busy_timeout(db.get(), 10'000);
  auto conn = std::make_unique<SqliteConnection>(std::move(db));
  for (const char* pragma : {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=FULL", "PRAGMA foreign_keys=ON"}) {
    if (auto r = conn->simple(pragma); !r) return Unexpected(r.error());
  }
  return std::unique_ptr<Connection>(std::move(conn));
}

}  // namespace

DbResult<std::unique_ptr<Database>> openSqlite(const std::string& dir, std::size_t poolSize) {
  // EEXIST is accepted, so an existing directory is reused as it is. Its mode is not changed to
  // 0700.
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    return Unexpected(DbError{DbError::Kind::Unavailable, "cannot create " + dir + ": " + std::strerror(errno)});
  }
  std::string path = dir + "/tallywise.sqlite3";
  // Open one connection now so that a bad directory fails at start, not at the first request.
  auto first = openConnection(path);
  if (!first) return Unexpected(first.error());
  // The factory captures path by value, so later connections the pool opens use the same file.
  auto db = std::make_unique<Database>(
      "sqlite", [path] { return openConnection(path); }, poolSize);
  db->adopt(std::move(first).value());
  return db;
}

}  // namespace tw::server::db
