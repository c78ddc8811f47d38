/*
 * Brings a database up to the current schema by applying a fixed list of numbered migrations in
 * order and recording each applied version in schema_migrations. migrate first creates that table,
 * then runs each migration in its own write transaction: it takes the schema lock, checks whether
 * the version is recorded, runs the statements and records the version. The lock makes concurrent
 * processes take turns, so a migration done by one is seen as recorded by the next and skipped.
 * The first failure stops the run, so a later migration is only tried once every earlier one is
 * applied.
 */
#include "server/src/store/migrations.h"

#include <vector>

#include "server/src/core/clock.h"

namespace tw::server::store {
namespace {

// One schema step: a version number, unique in the list, and the statements that make it, run in
// the order given.
struct Migration {
  int version;
  std::vector<const char*> statements;
};

// Append only: a released migration never changes, a new one follows it.
const std::vector<Migration>& migrations() {
  // A function-local static, built on the first call; the language makes that initialisation
  // happen once even with concurrent callers. Versions run from 1 to 6 and rise in list order,
  // which the apply loop relies on.
  static const std::vector<Migration> kMigrations = {
      {1,
       {
           R"(CREATE TABLE users (
                id TEXT PRIMARY KEY,
                email TEXT NOT NULL UNIQUE,
                password_hash TEXT,
                email_verified INTEGER NOT NULL DEFAULT 0,
                is_admin INTEGER NOT NULL DEFAULT 0,
                apple_sub TEXT UNIQUE,
                google_sub TEXT UNIQUE,
                disabled_at_ms BIGINT,
                disabled_reason TEXT,
                created_at_ms BIGINT NOT NULL,
                last_seen_at_ms BIGINT))",
           R"(CREATE TABLE sessions (
                id TEXT PRIMARY KEY,
                user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
                refresh_hash TEXT NOT NULL UNIQUE,
                refresh_expires_at_ms BIGINT NOT NULL,
                access_hash TEXT NOT NULL UNIQUE,
                access_expires_at_ms BIGINT NOT NULL,
                client_kind TEXT NOT NULL,
                platform TEXT NOT NULL,
                device_label TEXT NOT NULL,
                ip TEXT,
                created_at_ms BIGINT NOT NULL,
                last_seen_at_ms BIGINT NOT NULL,
                revoked_at_ms BIGINT,
                revoke_reason TEXT))",
           "CREATE INDEX sessions_user ON sessions(user_id)",
           R"(CREATE TABLE retired_refresh_tokens (
                token_hash TEXT PRIMARY KEY,
                session_id TEXT NOT NULL REFERENCES sessions(id) ON DELETE CASCADE,
                retired_at_ms BIGINT NOT NULL))",
           "CREATE INDEX retired_refresh_tokens_session ON retired_refresh_tokens(session_id)",
           R"(CREATE TABLE email_tokens (
                token_hash TEXT PRIMARY KEY,
                user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
                purpose TEXT NOT NULL,
                created_at_ms BIGINT NOT NULL,
                expires_at_ms BIGINT NOT NULL,
                used_at_ms BIGINT))",
           "CREATE INDEX email_tokens_user ON email_tokens(user_id)",
           R"(CREATE TABLE user_preferences (
                user_id TEXT PRIMARY KEY REFERENCES users(id) ON DELETE CASCADE,
                document TEXT NOT NULL,
                version BIGINT NOT NULL,
                updated_at_ms BIGINT NOT NULL))",
           R"(CREATE TABLE client_logs (
                id TEXT PRIMARY KEY,
                user_id TEXT REFERENCES users(id) ON DELETE SET NULL,
                ip TEXT,
                level TEXT NOT NULL,
                scope TEXT NOT NULL,
                message TEXT NOT NULL,
                stack TEXT,
                client_ts_ms BIGINT,
                platform TEXT,
                app_version TEXT,
                client_kind TEXT,
                received_at_ms BIGINT NOT NULL))",
           "CREATE INDEX client_logs_received ON client_logs(received_at_ms)",
           "CREATE INDEX client_logs_user ON client_logs(user_id, received_at_ms)",
           R"(CREATE TABLE email_log (
                id TEXT PRIMARY KEY,
                user_id TEXT REFERENCES users(id) ON DELETE CASCADE,
                to_address TEXT NOT NULL,
                kind TEXT NOT NULL,
                status TEXT NOT NULL,
                created_at_ms BIGINT NOT NULL,
                message_id TEXT,
                error TEXT))",
           "CREATE INDEX email_log_user ON email_log(user_id, created_at_ms)",
       }},
      {2,
       {
           R"(CREATE TABLE login_failures (
                key TEXT PRIMARY KEY,
                window_start_ms BIGINT NOT NULL,
                failures INTEGER NOT NULL,
                last_failure_ms BIGINT NOT NULL))",
           "CREATE INDEX login_failures_window ON login_failures(window_start_ms)",
       }},
      {3,
       {
           // The token a rotation replaced, honoured once more for a short while: the answer
           // carrying its successor may have been lost on the way.
           "ALTER TABLE sessions ADD COLUMN previous_refresh_hash TEXT",
           "ALTER TABLE sessions ADD COLUMN previous_refresh_until_ms BIGINT",
           "CREATE INDEX sessions_previous_refresh ON sessions(previous_refresh_hash)",
       }},
      {4,
       {
           R"(CREATE TABLE user_ledgers (
                user_id TEXT PRIMARY KEY REFERENCES users(id) ON DELETE CASCADE,
                snapshot TEXT NOT NULL,
                revision BIGINT NOT NULL,
                holds_records INTEGER NOT NULL,
                updated_at_ms BIGINT NOT NULL))",
       }},
      {5,
       {
           // Which revision a user's ledger is at, read without the ledger: SQLite keeps a row's
           // columns in one record, and a column after tens of megabytes of text is reached only
           // by walking every page of that text.
           "CREATE INDEX user_ledgers_version ON user_ledgers(user_id, revision, holds_records, updated_at_ms)",
       }},
      {6,
       {
           // The SHA-256 of what registration answered its client: the client that shows it at
           // verification is the one that chose the stored password.
           "ALTER TABLE users ADD COLUMN registration_proof_hash TEXT",
       }},
  };
  return kMigrations;
}

}  // namespace

db::DbResult<void> migrate(db::Database& database) {
  // One pooled connection is held for the whole run, so every transaction below uses the same
  // session.
  auto lease = database.acquire();
  if (!lease) return Unexpected(lease.error());
  db::Connection& conn = **lease;
  // Creating the bookkeeping table under the same lock keeps two processes that start together
  // from creating it at once; IF NOT EXISTS makes it a no-op afterwards.
  auto created = db::writeTransaction(conn, [](db::Connection& c) -> db::DbResult<void> {
    if (auto l = c.lockSchema(); !l) return l;
    auto r = c.exec(
        "CREATE TABLE IF NOT EXISTS schema_migrations (version INTEGER PRIMARY KEY, applied_at_ms BIGINT NOT NULL)");
    if (!r) return Unexpected(r.error());
    return Ok{};
  });
  if (!created) return created;
  // Each migration gets its own transaction, so those already applied stay recorded if a later one
  // fails.
  for (const Migration& m : migrations()) {
    auto applied = db::writeTransaction(conn, [&](db::Connection& c) -> db::DbResult<void> {
      // The lock is taken before the check, so a process that waited for it reads the version its
      // predecessor has just recorded.
      if (auto l = c.lockSchema(); !l) return l;
      auto done = c.exec("SELECT version FROM schema_migrations WHERE version = $1", {m.version});
      if (!done) return Unexpected(done.error());
      // Already applied: there is nothing to run, and the transaction ends empty.
      if (!done->rows.empty()) return Ok{};
      for (const char* sql : m.statements) {
        auto r = c.exec(sql);
        // The error kind is kept and the message gains the version, e.g. "migration 3: " followed
        // by the database's text, so the failing step can be identified.
        if (!r)
          return Unexpected(
              db::DbError{r.error().kind, "migration " + std::to_string(m.version) + ": " + r.error().message});
      }
      // The version is recorded in the same transaction as its statements, so it counts as applied
      // only when they commit together.
      auto r =
          c.exec("INSERT INTO schema_migrations (version, applied_at_ms) VALUES ($1, $2)", {m.version, systemNowMs()});
      if (!r) return Unexpected(r.error());
      return Ok{};
    });
    // Stops at the first failed migration; that migration was never recorded, so the next run
    // tries it again.
    if (!applied) return applied;
  }
  return Ok{};
}

}  // namespace tw::server::store
