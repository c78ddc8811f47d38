// libFuzzer target: the bytes a client can send, through request parsing, path and query
// decoding, and the body reader of every route the server serves (the same table, the same
// protocol types), plus the checks the handlers apply to what was read.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "lib/core/percent_encoding.h"
#include "lib/core/utf8.h"
#include "lib/protocol/auth.h"
#include "lib/protocol/json.h"
#include "server/src/api/app.h"
#include "server/src/auth/validate.h"
#include "server/src/http/parser.h"
#include "server/src/http/url.h"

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
