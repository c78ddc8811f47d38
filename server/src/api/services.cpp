#include "api/services.h"

#include "core/crypto.h"
#include "core/text.h"
#include "store/store.h"

namespace tw::api {

ApiError db_failure(Services& s, const db::DbError& e) {
  s.log.line("error: database: " + e.message);
  if (e.kind == db::DbError::Kind::unavailable) {
    return ApiError{503, code::unavailable, "The database is unavailable; try again shortly."};
  }
  return ApiError{500, code::internal, "Internal error."};
}

Result<void, ApiError> checked(Services& s, db::DbResult<void>&& r) {
  if (!r) return Unexpected(db_failure(s, r.error()));
  return Ok{};
}

Result<db::Lease, ApiError> connection(Services& s) {
  auto lease = s.database.acquire();
  if (!lease) return Unexpected(db_failure(s, lease.error()));
  return std::move(lease).value();
}

Result<json, ApiError> body_object(const http::Request& request) {
  ParsedBody parsed = parse_json_object(request.body);
  if (parsed.value) return std::move(*parsed.value);
  switch (parsed.problem) {
    case BodyProblem::too_deep:
      return Unexpected(error(400, code::bad_request, "The JSON body is nested too deeply."));
    case BodyProblem::not_object:
      return Unexpected(error(400, code::bad_request, "The body must be a JSON object."));
    case BodyProblem::malformed:
      break;
  }
  return Unexpected(error(400, code::bad_request, "The body is not valid JSON."));
}

Result<void, ApiError> rate_limit(Services& s, const std::string& key, const auth::RateRule& rule, std::int64_t now_ms,
                                int amount) {
  std::int64_t wait = s.limiter.hit(key, rule, now_ms, amount);
  if (wait == 0) return Ok{};
  ApiError e = error(429, code::rate_limit, "Too many attempts. Try again later.");
  e.retry_after_s = wait;
  return Unexpected(e);
}

ApiError error(int status, const char* code, std::string message) {
  return ApiError{status, code, std::move(message)};
}

http::Response json_reply(int status, const json& body) {
  http::Response r;
  r.status = status;
  r.body = dump_json(body);
  r.set_header("Content-Type", "application/json; charset=utf-8");
  return r;
}

http::Response no_content() {
  http::Response r;
  r.status = 204;
  return r;
}

Result<store::AuthenticatedSession, ApiError> authenticate(Services& s, const http::Request& request,
                                                           std::int64_t now_ms) {
  auto header = request.header("authorization");
  std::string_view value = header ? trim(*header) : std::string_view();
  if (value.size() < 7 || to_lower_ascii(value.substr(0, 7)) != "bearer ") {
    return Unexpected(error(401, code::unauthorized, "Sign in to continue."));
  }
  std::string_view token = trim(value.substr(7));
  if (token.empty()) return Unexpected(error(401, code::unauthorized, "Sign in to continue."));
  TW_TRY(auto lease, connection(s));
  TW_TRY(auto found, checked(s, store::find_session_by_access(*lease, sha256_hex(token), now_ms)));
  if (!found) return Unexpected(error(401, code::unauthorized, "The session has ended or expired."));
  // Activity times are for people reading a session list; a minute of precision is plenty and
  // saves a write on nearly every request.
  if (now_ms - found->last_seen_at_ms > 60'000) {
    TW_CHECK(checked(s, store::touch_session(*lease, found->session_id, now_ms)));
    TW_CHECK(checked(s, store::note_user_seen(*lease, found->user.id, now_ms)));
  }
  return std::move(*found);
}

}  // namespace tw::api
