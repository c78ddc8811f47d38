// libFuzzer target: the bytes a client can send, through request parsing, path and query
// decoding, the body reader of every route the server serves (the same table, the same protocol
// types), and then the whole application, handlers and store included, on a throwaway SQLite
// database (gzip bodies, with Content-Encoding, inflated first). "Bearer @" in a request stands
// for a signed-in administrator's access token, so that the handlers behind authentication are
// reached too. The declared endpoints (lib/protocol/endpoints.def) are enumerated, not listed
// here: every one's request and answer types read each input and write back what they read, and
// every input's bytes after the first go as the body to the endpoint its first byte picks, so a
// new endpoint is fuzzed the day it is declared.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string_view>
#include <tuple>
#include <type_traits>

#include "lib/core/percent_encoding.h"
#include "lib/core/utf8.h"
#include "lib/protocol/endpoints.h"
#include "lib/protocol/json.h"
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

// What a body reads as `T` writes back to text that reads the same. Types read as text around a
// ledger's (whose own text is the ledger model's to check) compare themselves where they can.
template <class T>
void readsBack(const std::string& body) {
  if constexpr (requires(const T& value) { value == value; }) {
    if constexpr (requires { T::decode(body); }) {
      auto value = T::decode(body);
      if (value && !(T::decode(value->encode()).value() == *value)) __builtin_trap();
    } else if constexpr (!std::is_same_v<T, tw::protocol::NoBody>) {
      auto value = tw::protocol::decode<T>(body);
      if (!value) return;
      auto again = tw::protocol::decode<T>(tw::protocol::encode(*value));
      if (!again || !(*again == *value)) __builtin_trap();
    }
  }
}

// Every route reads the body; a refusal must say why, and what any endpoint's request or answer
// type reads the protocol writes back to text that reads again.
void readWithEveryRoute(const srv::http::Request& request) {
  for (const auto& route : routes()) {
    auto read = route.endpoint.read(request);
    if (!read && (read.error().message.empty() || read.error().status < 400)) __builtin_trap();
  }
  std::apply(
      [&](const auto&... endpoint) {
        (readsBack<typename std::remove_cvref_t<decltype(endpoint)>::Request>(request.body), ...);
        (readsBack<typename std::remove_cvref_t<decltype(endpoint)>::Answer>(request.body), ...);
      },
      tw::protocol::endpoints::kAll);
  auto login = tw::protocol::decode<tw::protocol::LoginRequest>(request.body);
  if (login) {
    (void)srv::auth::normalizeEmail(login->email);
    (void)srv::auth::acceptablePassword(login->password);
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
    config.adminEmails = {kEmail};
    // The user signs up again after an input deleted the account.
    config.rates.registerIp.limit = 1'000'000;
    config.rates.registerAccount.limit = 1'000'000;
    app_ = std::make_unique<srv::api::App>(config, *database_, *mailer_, hasher_, log_, clock());
    if (!signIn()) __builtin_trap();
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

  // `body` sent to `declared` as the signed-in administrator (signed in again when an earlier
  // input ended the session or deleted the account).
  void call(const tw::protocol::EndpointInfo& declared, std::string_view body) {
    srv::http::Request request;
    request.method = std::string(declared.method);
    request.target = request.path =
        std::string(tw::protocol::kApiRoot) + tw::protocol::fillPath(declared.path, {"s_fuzz", "s_fuzz"});
    request.headers.set("Content-Type", "application/json");
    request.headers.set("Authorization", "Bearer @");
    request.body = std::string(body);
    handle(std::move(request));
    if (declared.auth != tw::protocol::Auth::None && !signedIn()) signIn();
  }

 private:
  srv::Clock clock() {
    return [this] { return nowMs_ += 1000; };
  }

  static constexpr const char* kEmail = "fuzz@example.com";

  srv::http::Response send(const tw::protocol::EndpointInfo& endpoint, std::string body, bool bearer) {
    srv::http::Request request;
    request.method = std::string(endpoint.method);
    request.target = request.path = std::string(tw::protocol::kApiRoot) + std::string(endpoint.path);
    request.headers.set("Content-Type", "application/json");
    if (bearer) request.headers.set("Authorization", "Bearer " + access_);
    request.body = std::move(body);
    request.peer = "192.0.2.1";
    return app_->handle(request);
  }

  bool signedIn() { return send(tw::protocol::endpoints::authPasswordStatus, "", true).status == 200; }

  // Signs up, or in when the account is there; whether a token came of it.
  bool signIn() {
    const std::string credentials = tw::protocol::encode(tw::protocol::LoginRequest{kEmail, "correct horse battery"});
    using Ways = std::initializer_list<const tw::protocol::EndpointInfo*>;
    for (const auto* endpoint : Ways{&tw::protocol::endpoints::authRegister, &tw::protocol::endpoints::authLogin}) {
      srv::http::Response response = send(*endpoint, credentials, false);
      auto answer = tw::protocol::parseJsonObject(response.body);
      if (answer && answer->contains("accessToken")) {
        access_ = (*answer)["accessToken"].get<std::string>();
        return true;
      }
    }
    std::fprintf(stderr, "the fuzz target's user could not sign in\n");
    return false;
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
  if (!input.empty()) {
    const auto& declared = tw::protocol::endpoints::kAllInfo;
    application().call(declared[static_cast<unsigned char>(input.front()) % declared.size()], input.substr(1));
  }
  return 0;
}
