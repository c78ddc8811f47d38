// tallywise-server: the self-hostable REST server of Tallywise.

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <thread>

#include "server/src/api/app.h"
#include "server/src/cli.h"
#include "server/src/store/migrations.h"

int main(int argc, char** argv) {
  using namespace tw::server;
  std::vector<std::string> args(argv + 1, argv + argc);
  auto parsed = parseCommandLine(args);
  if (!parsed) {
    std::cerr << "tallywise-server: " << parsed.error() << "\n";
    return 2;
  }
  ServerConfig config = std::move(parsed).value();
  if (config.help) {
    std::cout << usage();
    return 0;
  }

  // Signals are taken synchronously by the main thread below; every thread started from here on
  // inherits the mask, so none of them is interrupted by SIGTERM or SIGINT.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  Logger log;
  // A connection for every request thread: a thread that waits for a connection waits for
  // another request's whole handler.
  const auto pool = static_cast<std::size_t>(std::max(8, config.http.workers));
  auto database =
      config.postgres.empty() ? db::openSqlite(config.dataDir, pool) : db::openPostgres(config.postgres, pool);
  if (!database) {
    std::cerr << "tallywise-server: " << database.error().message << "\n";
    return 1;
  }
  if (auto migrated = store::migrate(**database); !migrated) {
    std::cerr << "tallywise-server: migration failed: " << migrated.error().message << "\n";
    return 1;
  }

  mail::Mailer mailer(config.smtp, **database, log, systemNowMs);
  auth::HashingLimits hashing =
      auth::fitHashing(config.hashing, config.http.workers, std::thread::hardware_concurrency());
  auth::PasswordHasher hasher(auth::Argon2Params{}, hashing);
  api::App app(config.app, **database, mailer, hasher, log, systemNowMs);
  http::HttpServer server(
      config.http, [&app](http::Request& r) { return app.handle(r); },
      [&app](const http::Request& head, std::size_t length) { return app.admit(head, length); }, log);
  if (auto started = server.start(); !started) {
    std::cerr << "tallywise-server: " << started.error() << "\n";
    return 1;
  }
  log.line("tallywise-server listening on http://" + config.http.listen + ":" + std::to_string(server.port()) + " (" +
           (config.postgres.empty() ? "SQLite in " + config.dataDir : std::string("PostgreSQL")) +
           (config.smtp.enabled() ? ", SMTP " + config.smtp.host : ", no SMTP: mail goes to this log") +
           (config.app.verificationRequired ? "" : ", e-mail verification off") +
           (config.app.webRoot.empty() ? "" : ", web root " + config.app.webRoot) + ")");

  if (!config.app.webRoot.empty()) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(std::filesystem::path(config.app.webRoot) / "index.html", ec)) {
      log.line("warning: no index.html in the web root " + config.app.webRoot + "; pages outside /api will be 404");
    }
  }
  app.maintain();
  while (true) {
    timespec hourly{3600, 0};
    int sig = sigtimedwait(&stopSignals, nullptr, &hourly);
    if (sig == SIGTERM || sig == SIGINT) {
      log.line(std::string("tallywise-server: ") + (sig == SIGTERM ? "SIGTERM" : "SIGINT") + ", shutting down");
      break;
    }
    if (sig < 0 && errno == EAGAIN) app.maintain();
  }
  // Requests in progress finish and answer; then pending mail goes out; the store closes last
  // (every answered write was committed, and SQLite commits are synchronous).
  server.stop();
  mailer.stop();
  log.line("tallywise-server: stopped");
  return 0;
}
