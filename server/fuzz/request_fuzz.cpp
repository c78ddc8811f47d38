// libFuzzer target: the bytes a client can send, through request parsing, path and query
// decoding, the body reader of every route the server serves (the same table, the same protocol
// types), and then the whole application, handlers and store included, on a throwaway SQLite
// database (gzip bodies, with Content-Encoding, inflated first). "Bearer @" in a request stands for a signed-in user's
// access token, so that the handlers behind authentication are reached too.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string_view>

#include "lib/core/percent_encoding.h"
#include "lib/core/utf8.h"
#include "lib/protocol/auth.h"
#include "lib/protocol/json.h"
#include "lib/protocol/ledger.h"
#include "server/src/api/app.h"
#include "server/src/auth/password.h"
#include "server/src/auth/validate.h"
#include "server/src/core/log.h"
#include "server/src/http/content_coding.h"
#include "server/src/http/parser.h"
#include "server/src/http/url.h"
#include "server/src/mail/mailer.h"
#include "server/src/store/migrations.h"

namespace {

namespace srv = tw::server;

const std::vector<srv::api::Route>& routes() {
  static const std::vector<srv::api::Route> table = srv::api::apiRoutes(srv::api::AppConfig{});
  return table;
}

// Every route reads the body; a refusal must say why, and what one route reads the protocol
// writes back to text that reads again.
void readWithEveryRoute(const srv::http::Request& request) {
  for (const auto& route : routes()) {
    auto read = route.endpoint.read(request);
    if (!read && (read.error().message.empty() || read.error().status < 400)) __builtin_trap();
  }
  auto login = tw::protocol::decode<tw::protocol::LoginRequest>(request.body);
  if (login) {
    (void)srv::auth::normalizeEmail(login->email);
    (void)srv::auth::acceptablePassword(login->password);
    auto again = tw::protocol::decode<tw::protocol::LoginRequest>(tw::protocol::encode(*login));
    if (!again || !(*again == *login)) __builtin_trap();
  }
  // The ledger bodies are read as text around the snapshot's: what one reads writes back to text
  // that reads the same.
  auto put = tw::protocol::PutLedgerRequest::decode(request.body);
  if (put) {
    auto again = tw::protocol::PutLedgerRequest::decode(put->encode());
    if (!again || again->expectedRevision != put->expectedRevision) __builtin_trap();
  }
  auto imported = tw::protocol::ImportLedgerRequest::decode(request.body);
  if (imported) {
    auto again = tw::protocol::ImportLedgerRequest::decode(imported->encode());
    if (!again || again->mode != imported->mode || again->snapshot != imported->snapshot ||
        again->expectedRevision != imported->expectedRevision) {
      __builtin_trap();
    }
  }
  auto answer = tw::protocol::LedgerAnswer::decode(request.body);
  if (answer && !(tw::protocol::LedgerAnswer::decode(answer->encode()).value() == *answer)) __builtin_trap();
  // Whatever inflates stays within the limit, and so does what it holds.
  constexpr std::size_t kLimit = 1 << 20;
  std::string inflated;
  (void)srv::http::gunzip(request.body, kLimit, inflated);
  if (inflated.size() > kLimit || inflated.capacity() > kLimit) __builtin_trap();
}

// The application as the server runs it, with a cheap password cost and a clock that moves one
// second per request, so that rate limits and expiry take their turns.
class Application {
 public:
  Application() {
    char dir[] = "/tmp/tallywise-fuzz-XXXXXX";
    if (!mkdtemp(dir)) __builtin_trap();
    dir_ = dir;
    auto opened = srv::db::openSqlite(dir_, 1);
    if (!opened || !srv::store::migrate(**opened)) __builtin_trap();
    database_ = std::move(*opened);
    mailer_ = std::make_unique<srv::mail::Mailer>(srv::mail::SmtpSettings{}, *database_, log_, clock());
    srv::api::AppConfig config;
    config.verificationRequired = false;
    app_ = std::make_unique<srv::api::App>(config, *database_, *mailer_, hasher_, log_, clock());
    signIn();
  }
  ~Application() {
    app_.reset();
    mailer_.reset();
    database_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  void handle(srv::http::Request request) {
    tw::HttpHeaders headers;
    for (auto [name, value] : request.headers) {
      if (auto at = value.find("Bearer @"); at != std::string::npos) value.replace(at, 8, "Bearer " + access_);
      headers.add(std::move(name), std::move(value));
    }
    request.headers = std::move(headers);
    if (request.peer.empty()) request.peer = "198.51.100.7";
    srv::http::Response response = app_->handle(request);
    // Whatever a client sends is its own fault or answered; on SQLite nothing is the server's.
    if (response.status < 200 || response.status > 599 || response.status == 500) __builtin_trap();
  }

 private:
  srv::Clock clock() {
    return [this] { return nowMs_ += 1000; };
  }

  void signIn() {
    srv::http::Request request;
    request.method = "POST";
    request.target = request.path = "/api/auth/register";
    request.headers.set("Content-Type", "application/json");
    request.body = R"({"email":"fuzz@example.com","password":"correct horse battery"})";
    request.peer = "192.0.2.1";
    srv::http::Response response = app_->handle(request);
    auto answer = tw::protocol::parseJsonObject(response.body);
    if (!answer || !answer->contains("accessToken")) {
      std::fprintf(stderr, "the fuzz target's user could not sign in: %d %s\n", response.status, response.body.c_str());
      __builtin_trap();
    }
    access_ = (*answer)["accessToken"].get<std::string>();
  }

  std::int64_t nowMs_ = 1'767'225'600'000;
  std::filesystem::path dir_;
  srv::Logger log_{true};
  std::unique_ptr<srv::db::Database> database_;
  std::unique_ptr<srv::mail::Mailer> mailer_;
  srv::auth::PasswordHasher hasher_{srv::auth::Argon2Params{8, 1, 1}, srv::auth::HashingLimits{1, 64}};
  std::unique_ptr<srv::api::App> app_;
  std::string access_;
};

Application& application() {
  static Application instance;
  return instance;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  srv::http::ParseLimits limits;
  std::string_view rest = input;
  // Walk a pipelined stream the way a connection does.
  for (int i = 0; i < 8 && !rest.empty(); ++i) {
    auto r = srv::http::parseRequest(rest, limits, 64 * 1024);
    if (r.state != srv::http::ParseState::Complete) break;
    if (r.consumed == 0 || r.consumed > rest.size()) __builtin_trap();
    rest.remove_prefix(r.consumed);
    auto segments = srv::http::decodePathSegments(r.request.path);
    (void)srv::http::queryParam(r.request.query, "token");
    (void)tw::percentDecodeStrict(r.request.path);
    if (segments) {
      for (const auto& s : *segments) (void)tw::percentEncode(s);
    }
    readWithEveryRoute(r.request);
    application().handle(r.request);
    std::string clean = tw::sanitizeUtf8(r.request.body);
    if (tw::sanitizeUtf8(clean) != clean) __builtin_trap();  // sanitising twice changes nothing
    (void)tw::truncateUtf8(clean, 96);
  }
  // The bodies on their own, for inputs that do not come as whole requests.
  srv::http::Request direct;
  direct.body = std::string(input);
  readWithEveryRoute(direct);
  return 0;
}
