#pragma once
// One interface over the two databases. SQL is written once, with $1, $2... placeholders and
// the subset of SQL that SQLite and PostgreSQL share; each implementation binds and runs it.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/core/result.h"

namespace tw::server::db {

struct DbError {
  // Conflict: the database gave up the transaction because a concurrent one changed what it
  // read (serialization failure, deadlock); running it again is safe.
  enum class Kind { Other, UniqueViolation, Unavailable, Conflict };
  Kind kind = Kind::Other;
  std::string message;
};

template <class T>
using DbResult = Result<T, DbError>;

// A statement parameter: NULL, text or a 64-bit integer.
class Value {
 public:
  enum class Kind { Null, Text, Integer };
  Value(std::nullopt_t) {}
  // Refers to `text`, which outlives the statement it is passed to (a ledger is tens of megabytes).
  Value(const std::string& text) : kind_(Kind::Text), borrowed_(&text) {}
  Value(std::string&& text) : kind_(Kind::Text), text_(std::move(text)) {}
  Value(std::string_view text) : kind_(Kind::Text), text_(text) {}
  Value(const char* text) : kind_(Kind::Text), text_(text) {}
  Value(std::int64_t n) : kind_(Kind::Integer), integer_(n), text_(std::to_string(n)) {}
  Value(int n) : Value(static_cast<std::int64_t>(n)) {}
  Value(bool b) : Value(static_cast<std::int64_t>(b ? 1 : 0)) {}
  Value(const std::optional<std::string>& text) {
    if (text) *this = Value(*text);
  }
  Value(const std::optional<std::int64_t>& n) {
    if (n) *this = Value(*n);
  }

  Kind kind() const { return kind_; }
  const std::string& text() const { return borrowed_ ? *borrowed_ : text_; }
  std::int64_t integer() const { return integer_; }

 private:
  Kind kind_ = Kind::Null;
  std::int64_t integer_ = 0;
  std::string text_;
  const std::string* borrowed_ = nullptr;
};

// One row of a result, read by column name: statements name their columns (with AS where two
// tables share a name), so a reordered SELECT cannot shift a value into the wrong field.
class Row {
 public:
  using Columns = std::shared_ptr<const std::vector<std::string>>;
  Row(Columns columns, std::vector<std::optional<std::string>> cells)
      : columns_(std::move(columns)), cells_(std::move(cells)) {}

  bool isNull(std::string_view column) const { return !cell(column).has_value(); }
  std::string text(std::string_view column) const { return cell(column).value_or(std::string()); }
  std::optional<std::string> optText(std::string_view column) const { return cell(column); }
  // The text, moved out of the row (a ledger is not copied).
  std::string take(std::string_view column);
  std::int64_t integer(std::string_view column) const { return optInteger(column).value_or(0); }
  std::optional<std::int64_t> optInteger(std::string_view column) const;

 private:
  // A column the statement does not have is a fault of the query code: std::logic_error.
  const std::optional<std::string>& cell(std::string_view column) const;

  Columns columns_;
  std::vector<std::optional<std::string>> cells_;
};

struct QueryResult {
  std::vector<Row> rows;
  std::int64_t affected = 0;
};

class Connection {
 public:
  virtual ~Connection() = default;
  virtual DbResult<QueryResult> exec(std::string_view sql, std::initializer_list<Value> params = {}) = 0;
  // Starts a transaction that will write; SQLite takes its write lock at once so that two
  // writers cannot both read first and then deadlock on the upgrade.
  virtual DbResult<void> beginWrite() = 0;
  virtual DbResult<void> commit() = 0;
  virtual void rollback() = 0;
  // Inside a transaction: keeps other processes out of schema migration until commit.
  virtual DbResult<void> lockSchema() = 0;
  // What to append to a SELECT inside a write transaction so that the rows it reads stay
  // unchanged until commit. SQLite needs nothing: its write transaction excludes all writers.
  virtual std::string_view lockRowsClause() const = 0;
  // What to put after a table's name so that a query is answered from `index` alone. SQLite's
  // planner takes a unique key it could use over a covering index, and then reads the row, however
  // large; PostgreSQL reads a row without its large values and needs nothing.
  virtual std::string indexHint(std::string_view index) const = 0;
  virtual bool healthy() const = 0;
  // Before an idle pooled connection is handed out: whether it still reaches the database. The
  // server may have ended it while it sat in the pool (a restart), which only shows on reading.
  virtual bool alive() { return true; }
};

class Database;

// A pooled connection; goes back to the pool (or is dropped when broken) on destruction.
class Lease {
 public:
  Lease(Database* db, std::unique_ptr<Connection> conn) : db_(db), conn_(std::move(conn)) {}
  Lease(Lease&& other) noexcept = default;
  Lease& operator=(Lease&&) = delete;
  ~Lease();
  Connection& operator*() { return *conn_; }
  Connection* operator->() { return conn_.get(); }

 private:
  Database* db_;
  std::unique_ptr<Connection> conn_;
};

class Database {
 public:
  using Factory = std::function<DbResult<std::unique_ptr<Connection>>()>;
  Database(std::string name, Factory factory, std::size_t maxConnections);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  DbResult<Lease> acquire();
  // Puts an already opened connection into the pool.
  void adopt(std::unique_ptr<Connection> conn);
  const std::string& name() const { return name_; }

 private:
  friend class Lease;
  void giveBack(std::unique_ptr<Connection> conn);

  std::string name_;
  Factory factory_;
  std::size_t max_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<std::unique_ptr<Connection>> idle_;
  std::size_t open_ = 0;
};

// Runs `body(conn)` inside a write transaction: commits when it succeeds, rolls back otherwise.
// A transaction the database abandoned for a conflict runs again from the start, so `body` must
// decide everything from what it reads.
template <class F>
auto writeTransaction(Connection& conn, F&& body) -> decltype(body(conn)) {
  constexpr int kAttempts = 4;
  for (int attempt = 1;; ++attempt) {
    if (auto begun = conn.beginWrite(); !begun) return Unexpected(begun.error());
    auto result = body(conn);
    std::optional<DbError> failed;
    if (!result) {
      failed = result.error();
    } else if (auto committed = conn.commit(); !committed) {
      failed = committed.error();
    }
    if (!failed) return result;
    conn.rollback();
    if (failed->kind != DbError::Kind::Conflict || attempt == kAttempts) return Unexpected(*failed);
  }
}

// `dir` holds the one database file; it is created when missing.
DbResult<std::unique_ptr<Database>> openSqlite(const std::string& dir, std::size_t poolSize = 8);
// `conninfo` is a libpq connection string or postgresql:// URL.
DbResult<std::unique_ptr<Database>> openPostgres(const std::string& conninfo, std::size_t poolSize = 8);

}  // namespace tw::server::db
