// libFuzzer target: the bytes a client can send, through request parsing, path and query
// decoding, and the JSON body handling every endpoint starts with.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "api/json_body.h"
#include "auth/validate.h"
#include "core/text.h"
#include "http/parser.h"
#include "http/url.h"
#include "lib/core/percent_encoding.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  tw::http::ParseLimits limits;
  std::string_view rest = input;
  // Walk a pipelined stream the way a connection does.
  for (int i = 0; i < 8 && !rest.empty(); ++i) {
    auto r = tw::http::parse_request(rest, limits, 64 * 1024);
    if (r.state != tw::http::ParseState::complete) break;
    if (r.consumed == 0 || r.consumed > rest.size()) __builtin_trap();
    rest.remove_prefix(r.consumed);
    auto segments = tw::http::decode_path_segments(r.request.path);
    (void)tw::http::query_param(r.request.query, "token");
    (void)tw::percentDecodeStrict(r.request.path);
    if (segments) {
      for (const auto& s : *segments) (void)tw::percentEncode(s);
    }
    auto parsed = tw::api::parse_json_object(r.request.body);
    if (parsed.value) {
      const auto& body = *parsed.value;
      if (auto* email = tw::api::string_member(body, "email")) (void)tw::auth::normalize_email(*email);
      if (auto* password = tw::api::string_member(body, "password")) (void)tw::auth::acceptable_password(*password);
      (void)tw::api::dump_json(body);
    }
    std::string clean = tw::sanitize_utf8(r.request.body);
    if (tw::sanitize_utf8(clean) != clean) __builtin_trap();  // sanitising twice changes nothing
    (void)tw::truncate_utf8(clean, 96);
  }
  // The JSON handling on its own, for bodies that do not come as whole requests.
  auto direct = tw::api::parse_json_object(input);
  if (direct.value) (void)tw::api::dump_json(*direct.value);
  return 0;
}
