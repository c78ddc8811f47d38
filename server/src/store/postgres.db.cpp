// PostgreSQL through libpq. Every statement with parameters is prepared once per connection and
// then executed with text parameters, so values never become part of the SQL text, and the server
// parses and plans each of the few statements this server sends once per session, not on every
// request (which was most of the database's time for a request that reads a row or two).

#include <libpq-fe.h>
#include <poll.h>

#include <cstring>
#include <string>
#include <unordered_map>

#include "lib/core/c_handle.h"
#include "server/src/store/db.h"

namespace tw::server::db {
namespace {

using PgConn = CHandle<PGconn, PQfinish>;
using PgResult = CHandle<PGresult, PQclear>;

DbError errorFrom(PGconn* conn, const PGresult* res) {
  DbError e;
  const char* state = res ? PQresultErrorField(res, PG_DIAG_SQLSTATE) : nullptr;
  e.message = res ? PQresultErrorMessage(res) : PQerrorMessage(conn);
  while (!e.message.empty() && (e.message.back() == '\n' || e.message.back() == ' ')) e.message.pop_back();
  if (state && std::strcmp(state, "23505") == 0) {
    e.kind = DbError::Kind::UniqueViolation;
  } else if (state && (std::strcmp(state, "40001") == 0 || std::strcmp(state, "40P01") == 0)) {
    e.kind = DbError::Kind::Conflict;
  } else if (PQstatus(conn) != CONNECTION_OK ||
             (state && (std::strncmp(state, "08", 2) == 0 || std::strncmp(state, "57", 2) == 0 ||
                        std::strncmp(state, "53", 2) == 0))) {
    e.kind = DbError::Kind::Unavailable;
  }
  return e;
}

class PostgresConnection final : public Connection {
 public:
  explicit PostgresConnection(PgConn conn) : conn_(std::move(conn)) {}

  DbResult<QueryResult> exec(std::string_view sql, std::initializer_list<Value> params) override {
    std::vector<const char*> values;
    values.reserve(params.size());
    for (const Value& v : params) values.push_back(v.kind() == Value::Kind::Null ? nullptr : v.text().c_str());
    std::string text(sql);
    const int count = static_cast<int>(values.size());
    auto send = [&]() -> PgResult {
      if (count == 0)
        return PgResult(PQexecParams(conn_.get(), text.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0));
      auto it = statements_.find(text);
      if (it == statements_.end()) {
        std::string name = "tw" + std::to_string(statements_.size() + 1);
        PgResult made(PQprepare(conn_.get(), name.c_str(), text.c_str(), count, nullptr));
        if (!made || PQresultStatus(made.get()) != PGRES_COMMAND_OK) return made;
        it = statements_.emplace(text, std::move(name)).first;
      }
      return PgResult(PQexecPrepared(conn_.get(), it->second.c_str(), count, values.data(), nullptr, nullptr, 0));
    };
    bool outsideTransaction = PQtransactionStatus(conn_.get()) == PQTRANS_IDLE;
    PgResult res = send();
    if (outsideTransaction && endedByServer(res.get()) && reconnect()) res = send();
    auto status = res ? PQresultStatus(res.get()) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) return Unexpected(errorFrom(conn_.get(), res.get()));
    QueryResult out;
    int rows = PQntuples(res.get());
    int cols = PQnfields(res.get());
    out.rows.reserve(static_cast<std::size_t>(rows));
    auto names = std::make_shared<std::vector<std::string>>();
    for (int c = 0; c < cols; ++c) names->emplace_back(PQfname(res.get(), c));
    for (int r = 0; r < rows; ++r) {
      std::vector<std::optional<std::string>> cells;
      cells.reserve(static_cast<std::size_t>(cols));
      for (int c = 0; c < cols; ++c) {
        if (PQgetisnull(res.get(), r, c)) {
          cells.emplace_back(std::nullopt);
        } else {
          cells.emplace_back(
              std::string(PQgetvalue(res.get(), r, c), static_cast<std::size_t>(PQgetlength(res.get(), r, c))));
        }
      }
      out.rows.emplace_back(names, std::move(cells));
    }
    const char* affected = PQcmdTuples(res.get());
    out.affected = affected && *affected ? std::atoll(affected) : 0;
    return out;
  }

  DbResult<void> beginWrite() override {
    auto begun = simple("BEGIN");
    if (!begun && reconnect()) begun = simple("BEGIN");
    return begun;
  }
  DbResult<void> commit() override { return simple("COMMIT"); }
  void rollback() override {
    if (PQtransactionStatus(conn_.get()) != PQTRANS_IDLE) (void)simple("ROLLBACK");
  }
  DbResult<void> lockSchema() override {
    // Any constant will do, as long as every server process uses the same one.
    auto r = exec("SELECT pg_advisory_xact_lock(7426011)", {});
    if (!r) return Unexpected(r.error());
    return Ok{};
  }
  std::string_view lockRowsClause() const override { return " FOR UPDATE"; }
  std::string indexHint(std::string_view) const override { return ""; }
  bool healthy() const override {
    return PQstatus(conn_.get()) == CONNECTION_OK && PQtransactionStatus(conn_.get()) == PQTRANS_IDLE;
  }
  bool alive() override {
    // An idle session has nothing to say. Whatever the server sent meanwhile is read now: the
    // message that it ended the session, then the end of the stream, which marks the connection
    // bad. Each read takes what one recv gives, so it reads until the socket is quiet.
    for (int reads = 0; reads < 8; ++reads) {
      if (PQstatus(conn_.get()) != CONNECTION_OK) return false;
      pollfd p{PQsocket(conn_.get()), POLLIN, 0};
      if (::poll(&p, 1, 0) <= 0) return true;
      if (PQconsumeInput(conn_.get()) == 0) return false;
    }
    return PQstatus(conn_.get()) == CONNECTION_OK;
  }

 private:
  // The server ended the session (shutdown, restart, terminated backend) rather than refusing
  // the statement. A statement it had begun outside a transaction was rolled back with the
  // session, so running it again on a new session cannot apply it twice.
  bool endedByServer(const PGresult* res) const {
    if (PQstatus(conn_.get()) == CONNECTION_OK) return false;
    const char* state = res ? PQresultErrorField(res, PG_DIAG_SQLSTATE) : nullptr;
    return state && std::strncmp(state, "57P0", 4) == 0;
  }

  // Only for a connection that has lost its session: PQreset opens a new one with the same
  // settings. A connection still in a transaction never gets here.
  bool reconnect() {
    if (PQstatus(conn_.get()) == CONNECTION_OK) return false;
    PQreset(conn_.get());
    statements_.clear();  // they ended with the session
    if (PQstatus(conn_.get()) != CONNECTION_OK) return false;
    PgResult res(PQexec(conn_.get(), "SET client_encoding = 'UTF8'"));
    return true;
  }

  DbResult<void> simple(const char* sql) {
    PgResult res(PQexec(conn_.get(), sql));
    if (!res || PQresultStatus(res.get()) != PGRES_COMMAND_OK) return Unexpected(errorFrom(conn_.get(), res.get()));
    return Ok{};
  }

  PgConn conn_;
  std::unordered_map<std::string, std::string> statements_;  // SQL text → prepared name
};

DbResult<std::unique_ptr<Connection>> connect(const std::string& conninfo) {
  PgConn conn(PQconnectdb(conninfo.c_str()));
  if (!conn || PQstatus(conn.get()) != CONNECTION_OK) {
    std::string message = conn ? PQerrorMessage(conn.get()) : "out of memory";
    while (!message.empty() && message.back() == '\n') message.pop_back();
    return Unexpected(DbError{DbError::Kind::Unavailable, "cannot connect to PostgreSQL: " + message});
  }
  PgResult res(PQexec(conn.get(), "SET client_encoding = 'UTF8'"));
  return std::unique_ptr<Connection>(std::make_unique<PostgresConnection>(std::move(conn)));
}

}  // namespace

DbResult<std::unique_ptr<Database>> openPostgres(const std::string& conninfo, std::size_t poolSize) {
  auto first = connect(conninfo);
  if (!first) return Unexpected(first.error());
  auto db = std::make_unique<Database>(
      "postgres", [conninfo] { return connect(conninfo); }, poolSize);
  db->adopt(std::move(first).value());
  return db;
}

}  // namespace tw::server::db
