// libFuzzer target: the bytes a client can send, through request parsing, path and query
// decoding, and the JSON body handling every endpoint starts with.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "server/src/api/json_body.h"
#include "server/src/auth/validate.h"
#include "server/src/core/text.h"
#include "server/src/http/parser.h"
#include "server/src/http/url.h"
#include "lib/core/percent_encoding.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  tw::server::http::ParseLimits limits;
  std::string_view rest = input;
  // Walk a pipelined stream the way a connection does.
  for (int i = 0; i < 8 && !rest.empty(); ++i) {
    auto r = tw::server::http::parseRequest(rest, limits, 64 * 1024);
    if (r.state != tw::server::http::ParseState::Complete) break;
    if (r.consumed == 0 || r.consumed > rest.size()) __builtin_trap();
    rest.remove_prefix(r.consumed);
    auto segments = tw::server::http::decodePathSegments(r.request.path);
    (void)tw::server::http::queryParam(r.request.query, "token");
    (void)tw::percentDecodeStrict(r.request.path);
    if (segments) {
      for (const auto& s : *segments) (void)tw::percentEncode(s);
    }
    auto parsed = tw::server::api::parseJsonObject(r.request.body);
    if (parsed.value) {
      const auto& body = *parsed.value;
      if (auto* email = tw::server::api::stringMember(body, "email")) (void)tw::server::auth::normalizeEmail(*email);
      if (auto* password = tw::server::api::stringMember(body, "password")) (void)tw::server::auth::acceptablePassword(*password);
      (void)tw::server::api::dumpJson(body);
    }
    std::string clean = tw::sanitizeUtf8(r.request.body);
    if (tw::sanitizeUtf8(clean) != clean) __builtin_trap();  // sanitising twice changes nothing
    (void)tw::truncateUtf8(clean, 96);
  }
  // The JSON handling on its own, for bodies that do not come as whole requests.
  auto direct = tw::server::api::parseJsonObject(input);
  if (direct.value) (void)tw::server::api::dumpJson(*direct.value);
  return 0;
}
