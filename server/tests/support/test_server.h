#pragma once
// Test-only: a whole server (store, mailer, API, HTTP) on a free loopback port, over SQLite in a
// temporary directory or over a fresh schema of the test PostgreSQL cluster.

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "server/src/api/app.h"
#include "server/src/http/server.h"
#include "server/src/mail/mailer.h"
#include "server/tests/support/http_client.h"

namespace tw::server::testing {

enum class StoreKind { Sqlite, Postgres };
std::string storeName(StoreKind kind);
inline void PrintTo(StoreKind kind, std::ostream* os) { *os << storeName(kind); }

// The test cluster's connection string (from the file named by TALLYWISE_TEST_PG_FILE). Throws
// when it is unavailable, so that PostgreSQL tests fail rather than pass unseen.
std::string testPgConninfo();

// A fresh, empty database: a temporary SQLite directory or a new schema in the test cluster.
// Removed again on destruction.
class TestStorage {
 public:
  explicit TestStorage(StoreKind kind);
  ~TestStorage();
  TestStorage(const TestStorage&) = delete;
  TestStorage& operator=(const TestStorage&) = delete;

  // Another handle on the same database (throws when it cannot be opened). `pgSettings` are
  // PostgreSQL run-time settings for its connections ("-c name=value ...").
  std::unique_ptr<db::Database> open(std::size_t poolSize = 8, const std::string& pgSettings = "") const;
  // PostgreSQL: the connection string of this database.
  std::string pgConninfo(const std::string& pgSettings = "") const;
  // The options that point the server executable at this database.
  std::vector<std::string> serverOptions() const;
  // PostgreSQL: ends every server connection to this database, as a database restart would, and
  // returns once they are gone.
  void dropConnections() const;

 private:
  StoreKind kind_;
  std::filesystem::path tempDir_;
  std::string pgBase_;
  std::string pgSchema_;
};

struct TestServerOptions {
  StoreKind store = StoreKind::Sqlite;
  std::function<void(api::AppConfig&)> configure;
  mail::SmtpSettings smtp;
  int workers = 8;
  bool realPasswordCost = false;  // OWASP's argon2id cost; tests use a cheap one unless asked
  bool logRequests = false;       // the request log on stderr, as in production (the benchmark)
  std::function<void(http::ServerOptions&)> configureHttp;
  auth::HashingLimits hashing;  // the hashing pool's threads and queue
  std::string pgSettings;       // for the server's PostgreSQL connections, e.g. "-c name=value"
};

// PostgreSQL: a connection of the test's own to a test database, to hold locks and watch the
// server's connections wait on them.
class PgSession {
 public:
  explicit PgSession(const TestStorage& storage);
  ~PgSession();
  PgSession(const PgSession&) = delete;
  PgSession& operator=(const PgSession&) = delete;

  // Runs one statement (throws on failure); answers the first column of the first row, if any.
  std::string exec(const std::string& sql);
  // Waits up to 10 s until `n` of the server's connections wait for a lock; false if they never do.
  bool awaitLockWaiters(int n);

 private:
  struct Conn;
  std::unique_ptr<Conn> conn_;
  std::string applicationName_;
};

class TestServer {
 public:
  explicit TestServer(TestServerOptions options);
  ~TestServer();

  std::uint16_t port() const { return server_->port(); }
  HttpClient client() const { return HttpClient("127.0.0.1", port()); }
  db::Database& database() { return *database_; }
  api::App& app() { return *app_; }
  auth::PasswordHasher& hasher() { return *hasher_; }
  const TestStorage& storage() const { return storage_; }

  std::int64_t now() const { return now_; }
  void advance(std::int64_t ms) { now_ += ms; }

  // The next message of `kind` to `to` (waits up to 5 s), removed from the captured list.
  std::optional<mail::MailMessage> takeMail(const std::string& kind, const std::string& to);
  std::size_t mailCount();
  // The token from a message's link.
  static std::string tokenOf(const mail::MailMessage& m);

  void stop();

 private:
  std::atomic<std::int64_t> now_;
  TestStorage storage_;
  Logger log_;
  std::unique_ptr<db::Database> database_;
  std::unique_ptr<mail::Mailer> mailer_;
  std::unique_ptr<auth::PasswordHasher> hasher_;
  std::unique_ptr<api::App> app_;
  std::unique_ptr<http::HttpServer> server_;
  std::mutex mailMutex_;
  std::condition_variable mailCv_;
  std::vector<mail::MailMessage> mails_;
};

// A signed-in user made through the API: register, verify by the mailed link.
struct SignedIn {
  std::string uid;
  std::string email;
  std::string password;
  std::string access;
  std::string refresh;
  Headers bearer() const { return {{"Authorization", "Bearer " + access}}; }
};

SignedIn registerVerified(TestServer& server, const std::string& email, const std::string& password = "correct horse",
                          const Headers& device = {});
SignedIn loginAs(TestServer& server, const std::string& email, const std::string& password, const Headers& device = {});

}  // namespace tw::server::testing
