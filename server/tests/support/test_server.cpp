/*
 * Builds isolated test databases and a whole in-process server on top of them. TestStorage creates
 * a temporary SQLite directory or a randomly named PostgreSQL schema; its connection string sets
 * both search_path and application_name to that schema, so the server's connections can be found
 * and terminated. TestServer opens that storage, migrates it, and wires the mailer, password
 * hasher, App and HttpServer around one clock that the test can advance. It copies each message
 * the mailer reports into mails_, where takeMail waits for it. PgSession is a separate connection
 * that lets tests hold locks and watch the server wait on them, and registerVerified and loginAs
 * drive the auth API to get tokens.
 */
#include "server/tests/support/test_server.h"

#include "lib/core/c_handle.h"
#include "lib/core/percent_encoding.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "server/src/core/clock.h"
#include "server/src/core/crypto.h"
#include "server/src/http/url.h"
#include "server/src/store/migrations.h"
#include "tests/support/required_path.h"

namespace tw::server::testing {
namespace {

using PgConn = CHandle<PGconn, PQfinish>;
using PgResult = CHandle<PGresult, PQclear>;

// Each call opens its own connection, which PgConn closes on return.
void runAdminSql(const std::string& conninfo, const std::string& sql) {
  PgConn conn(PQconnectdb(conninfo.c_str()));
  if (PQstatus(conn.get()) != CONNECTION_OK) {
    throw std::runtime_error("test PostgreSQL unreachable: " + std::string(PQerrorMessage(conn.get())));
  }
  // This keeps NOTICE messages, such as those from DROP SCHEMA CASCADE, out of the test output.
  PgResult quiet(PQexec(conn.get(), "SET client_min_messages = warning"));
  PgResult res(PQexec(conn.get(), sql.c_str()));
  // TUPLES_OK is accepted as well, so SELECT statements such as the one in dropConnections count
  // as success.
  if (PQresultStatus(res.get()) != PGRES_COMMAND_OK && PQresultStatus(res.get()) != PGRES_TUPLES_OK) {
    throw std::runtime_error(sql + ": " + PQresultErrorMessage(res.get()));
  }
}

}  // namespace

std::string storeName(StoreKind kind) { return kind == StoreKind::Sqlite ? "SQLite" : "PostgreSQL"; }

std::string testPgConninfo() {
  // ctest starts the cluster and names the file that holds its connection string.
  const std::string file = tw::testing::requiredPath("TALLYWISE_TEST_PG_FILE");
  std::ifstream in(file);
  std::string conninfo;
  // Only the first line of the file is used.
  std::getline(in, conninfo);
  if (conninfo.empty()) throw std::runtime_error("no PostgreSQL connection string in " + file);
  return conninfo;
}

TestStorage::TestStorage(StoreKind kind) : kind_(kind) {
  if (kind == StoreKind::Sqlite) {
    tempDir_ = std::filesystem::temp_directory_path() / ("tallywise-test-" + randomToken(9));
  } else {
    pgBase_ = testPgConninfo();
    // The same schema name later serves as search_path and as application_name in pgConninfo.
    std::string schema = "t_" + sha256Hex(randomToken(12)).substr(0, 16);
    runAdminSql(pgBase_, "CREATE SCHEMA " + schema);
    // The name is stored only after CREATE SCHEMA succeeds, so the destructor drops only a schema
    // that exists.
    pgSchema_ = schema;
  }
}

TestStorage::~TestStorage() {
  if (!pgSchema_.empty()) {
    // Errors are swallowed so the destructor never throws.
    try {
      runAdminSql(pgBase_, "DROP SCHEMA " + pgSchema_ + " CASCADE");
    } catch (const std::exception&) {
    }
  }
  if (!tempDir_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(tempDir_, ec);
  }
}

void TestStorage::dropConnections() const {
  if (!pgSchema_.empty()) {
    // The second argument of pg_terminate_backend makes it wait up to 10000 ms for each backend to
    // exit, so this returns only after the connections are gone.
    runAdminSql(pgBase_, "SELECT pg_terminate_backend(pid, 10000) FROM pg_stat_activity WHERE application_name = '" +
                             pgSchema_ + "'");
  }
}

std::string TestStorage::pgConninfo(const std::string& pgSettings) const {
  // For example, base "host=h", schema "t_ab" and settings "-c x=1" give "host=h
  // application_name=t_ab options='-c search_path=t_ab -c x=1'".
  return pgBase_ + " application_name=" + pgSchema_ + " options='-c search_path=" + pgSchema_ +
         (pgSettings.empty() ? "" : " " + pgSettings) + "'";
}

std::vector<std::string> TestStorage::serverOptions() const {
  if (kind_ == StoreKind::Sqlite) return {"--data", tempDir_.string()};
  return {"--postgres", pgConninfo()};
}

std::unique_ptr<db::Database> TestStorage::open(std::size_t poolSize, const std::string& pgSettings) const {
  auto opened = kind_ == StoreKind::Sqlite ? db::openSqlite(tempDir_.string(), poolSize)
                                           : db::openPostgres(pgConninfo(pgSettings), poolSize);
  if (!opened) throw std::runtime_error(opened.error().message);
  return std::move(opened).value();
}

TestServer::TestServer(TestServerOptions options)
    : now_(systemNowMs()), storage_(options.store), log_(!options.logRequests) {
  // As the server opens it: a connection for every request thread.
  database_ = storage_.open(static_cast<std::size_t>(std::max(8, options.workers)), options.pgSettings);
  if (auto m = store::migrate(*database_); !m) throw std::runtime_error("migration: " + m.error().message);

  // Every component reads now_ through this clock, so advance() moves time for the mailer and the
  // App together.
  Clock clock = [this] { return now_.load(); };
  mailer_ = std::make_unique<mail::Mailer>(options.smtp, *database_, log_, clock,
                                           [this](const mail::MailMessage& m, const store::EmailLogRecord&) {
                                             // The callback may run on another thread; the lock
                                             // protects mails_ from a concurrent takeMail, and
                                             // notify_all wakes a waiting takeMail.
                                             std::lock_guard lock(mailMutex_);
                                             mails_.push_back(m);
                                             mailCv_.notify_all();
                                           });
  auth::Argon2Params cheap{1024, 1, 1};
  hasher_ =
      std::make_unique<auth::PasswordHasher>(options.realPasswordCost ? auth::Argon2Params{} : cheap, options.hashing);
  api::AppConfig config;
  config.publicUrl = "http://tallywise.test";
  if (options.configure) options.configure(config);
  app_ = std::make_unique<api::App>(config, *database_, *mailer_, *hasher_, log_, clock);
  http::ServerOptions http;
  // Port 0 lets the server bind any free port; port() reads the real one back.
  http.port = 0;
  http.workers = options.workers;
  http.ioTimeoutMs = 2000;
  if (options.configureHttp) options.configureHttp(http);
  server_ = std::make_unique<http::HttpServer>(
      http, [this](http::Request& r) { return app_->handle(r); },
      [this](const http::Request& head, std::size_t length) { return app_->admit(head, length); }, log_);
  // Throwing here makes the test's setup fail instead of running against a server that is not
  // started.
  if (auto started = server_->start(); !started) throw std::runtime_error(started.error());
}

void TestServer::stop() {
  if (server_) server_->stop();
  if (mailer_) mailer_->stop();
}

TestServer::~TestServer() {
  // The explicit order releases the HTTP server before the App, the mailer and the database it
  // depends on; storage_ is a member declared earlier, so the schema or directory is removed only
  // after these.
  stop();
  server_.reset();
  app_.reset();
  mailer_.reset();
  database_.reset();
}

struct PgSession::Conn {
  PgConn handle;
};

PgSession::PgSession(const TestStorage& storage) : conn_(std::make_unique<Conn>()) {
  // Not under the schema's application name, so that dropConnections() leaves it alone and the
  // server's own connections can be told apart.
  std::string conninfo = storage.pgConninfo();
  // The 17 skipped characters are "application_name=", and the value runs up to the next space,
  // giving the schema name.
  applicationName_ = conninfo.substr(conninfo.find("application_name=") + 17);
  applicationName_ = applicationName_.substr(0, applicationName_.find(' '));
  // A second application_name in the string overrides the first in libpq, so this connection
  // appears as "test_" plus the schema name.
  conn_->handle = PgConn(PQconnectdb((conninfo + " application_name=test_" + applicationName_).c_str()));
  if (PQstatus(conn_->handle.get()) != CONNECTION_OK) {
    throw std::runtime_error("test PostgreSQL unreachable: " + std::string(PQerrorMessage(conn_->handle.get())));
  }
}

PgSession::~PgSession() = default;

std::string PgSession::exec(const std::string& sql) {
  PgResult res(PQexec(conn_->handle.get(), sql.c_str()));
  auto status = PQresultStatus(res.get());
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
    throw std::runtime_error(sql + ": " + PQresultErrorMessage(res.get()));
  }
  // Statements that return no rows, a NULL first value or no result set at all all give an empty
  // string.
  if (status == PGRES_TUPLES_OK && PQntuples(res.get()) > 0 && !PQgetisnull(res.get(), 0, 0)) {
    return PQgetvalue(res.get(), 0, 0);
  }
  return std::string();
}

bool PgSession::awaitLockWaiters(int n) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    // Inside a transaction the activity view keeps its first reading unless told to drop it.
    exec("SELECT pg_stat_clear_snapshot()");
    std::string waiting =
        exec("SELECT count(*) FROM pg_stat_activity WHERE wait_event_type = 'Lock' AND application_name = '" +
             applicationName_ + "'");
    // count(*) always yields exactly one row, so exec returns a number that stoi can parse.
    if (std::stoi(waiting) >= n) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // What the server's connections were doing instead, for the failure message.
  exec("SELECT pg_stat_clear_snapshot()");
  PgResult res(
      PQexec(conn_->handle.get(),
             ("SELECT state, wait_event_type, wait_event, query FROM pg_stat_activity WHERE application_name = '" +
              applicationName_ + "'")
                 .c_str()));
  // Prints one line per server connection to stderr so a failing test shows what each connection
  // was waiting on.
  for (int r = 0; r < PQntuples(res.get()); ++r) {
    std::fprintf(stderr, "  %s | %s | %s | %s\n", PQgetvalue(res.get(), r, 0), PQgetvalue(res.get(), r, 1),
                 PQgetvalue(res.get(), r, 2), PQgetvalue(res.get(), r, 3));
  }
  return false;
}

std::optional<mail::MailMessage> TestServer::takeMail(const std::string& kind, const std::string& to) {
  std::unique_lock lock(mailMutex_);
  std::optional<mail::MailMessage> found;
  // The predicate is checked under the lock at the start and after each wakeup; it removes only
  // the first matching message, and found stays empty if none arrives within 5 s.
  mailCv_.wait_for(lock, std::chrono::seconds(5), [&] {
    for (auto it = mails_.begin(); it != mails_.end(); ++it) {
      if (it->kind == kind && it->to == to) {
        found = *it;
        mails_.erase(it);
        return true;
      }
    }
    return false;
  });
  return found;
}

std::size_t TestServer::mailCount() {
  std::lock_guard lock(mailMutex_);
  return mails_.size();
}

std::string TestServer::tokenOf(const mail::MailMessage& m) {
  // Everything after "token=" up to the end of the link is percent-decoded; a malformed encoding
  // gives an empty string.
  auto q = m.link.find("token=");
  if (q == std::string::npos) return std::string();
  return percentDecodeStrict(m.link.substr(q + 6)).value_or(std::string());
}

SignedIn registerVerified(TestServer& server, const std::string& email, const std::string& password,
                          const Headers& device) {
  auto c = server.client();
  auto reg = c.post("/api/auth/register", {{"email", email}, {"password", password}}, device);
  if (reg.status != 201) throw std::runtime_error("register failed: " + std::to_string(reg.status) + " " + reg.body);
  SignedIn s;
  s.email = email;
  s.password = password;
  auto body = reg.json();
  // When verificationRequired is absent or false, the registration response already carries the
  // user and the tokens.
  if (body.value("verificationRequired", false)) {
    auto mail = server.takeMail("verify_email", email);
    if (!mail) throw std::runtime_error("no verification mail for " + email);
    // As the registering client does: with the proof its registration answered.
    auto verified = c.post("/api/auth/verify-email",
                           {{"token", TestServer::tokenOf(*mail)}, {"proof", body["registrationProof"]}}, device);
    if (verified.status != 200) throw std::runtime_error("verify failed: " + verified.body);
    // The verify response replaces body, so the uid and tokens below come from it.
    body = verified.json();
  }
  s.uid = body["user"]["uid"];
  s.access = body["accessToken"];
  s.refresh = body["refreshToken"];
  return s;
}

SignedIn loginAs(TestServer& server, const std::string& email, const std::string& password, const Headers& device) {
  auto r = server.client().post("/api/auth/login", {{"email", email}, {"password", password}}, device);
  if (r.status != 200) throw std::runtime_error("login failed: " + std::to_string(r.status) + " " + r.body);
  auto body = r.json();
  // The aggregate order follows SignedIn's fields: uid, email, password, access, refresh.
  return SignedIn{body["user"]["uid"], email, password, body["accessToken"], body["refreshToken"]};
}

}  // namespace tw::server::testing
