#pragma once
// Every route serves an endpoint declared in lib/protocol/endpoints.def, whose method, path and
// authentication it takes; the route adds the body limit and the handler, and the router applies
// the policy before any handler runs:
//
//   serve<protocol::endpoints::authChangePassword, changePassword>(small)
//
// A handler's parameters say what it receives, and `endpoint<handler>` adapts it:
//
//   Reply health(Services&, const Call&);
//   Reply login(Services&, const Call&, const protocol::LoginRequest&);
//   Reply passwordStatus(Services&, const Call&, const Session&);
//   Reply changePassword(Services&, const Call&, const Session&, const protocol::ChangePasswordRequest&);
//   Reply logout(Services&, const Call&, const Session*, const protocol::LogoutRequest&);
//   Reply putLedger(Services&, const Call&, const Session&, protocol::PutLedgerRequest&);
//
// The body is read through its protocol type before the handler runs; a body that does not read
// is answered uniformly by malformedBody(). The body a handler takes is the endpoint's request
// type (none for NoBody); a handler that takes `const Session&` must serve a User or Admin
// endpoint, one that takes `const Session*` an Optional one. serve() refuses to compile otherwise.
#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "lib/protocol/endpoints.h"
#include "lib/protocol/json.h"
#include "server/src/api/services.h"

namespace tw::server::api {

using protocol::Auth;

enum class SessionUse { None, Required, Optional };

struct Endpoint {
  // Reads the body and runs the handler. `session` is null on None routes and for anonymous
  // callers of Optional ones.
  Reply (*run)(Services& s, const Call& call, const Session* session) = nullptr;
  // Only reads the body as run() would (the fuzz target drives every route's reader with it).
  Result<void, ApiError> (*read)(const http::Request& request) = nullptr;
  SessionUse session = SessionUse::None;
};

// Made by serve(), from the endpoint's declaration.
struct Route {
  std::string_view method;
  std::string_view path;  // below the API root; a ":name" segment matches any one segment
  Auth auth;
  std::size_t maxBody;  // larger bodies are refused with 413 before they are read
  Endpoint endpoint;
};

// Whether a handler with this use of the session may sit on a route with this policy.
constexpr bool fits(SessionUse use, Auth auth) {
  switch (use) {
    case SessionUse::None:
      return true;
    case SessionUse::Required:
      return auth == Auth::User || auth == Auth::Admin;
    case SessionUse::Optional:
      return auth == Auth::Optional;
  }
  return false;
}

namespace detail {

// Types that read their text themselves (those that carry a ledger, kept as text) have decode();
// the rest are read through a JSON tree.
template <class Body>
concept ReadsText = requires(std::string text) {
  Body::decode(std::move(text));
};

template <class Body>
Result<Body, ApiError> readBody(const http::Request& request) {
  auto body = [&] {
    if constexpr (ReadsText<Body>) {
      return Body::decode(request.body);
    } else {
      return protocol::decode<Body>(request.body);
    }
  }();
  if (!body) return Unexpected(malformedBody(body.error()));
  return std::move(body).value();
}

// As readBody, for the handler's run: a body read as text may keep the request's text instead
// of a copy (a ledger is tens of megabytes), which leaves the request without it.
template <class Body>
Result<Body, ApiError> takeBody(http::Request& request) {
  if constexpr (ReadsText<Body>) {
    auto body = Body::decode(std::move(request.body));
    if (!body) return Unexpected(malformedBody(body.error()));
    return std::move(body).value();
  } else {
    return readBody<Body>(request);
  }
}

// Routes that take no body ignore whatever is sent.
inline Result<void, ApiError> ignoreBody(const http::Request&) { return Ok{}; }

template <class Body>
Result<void, ApiError> checkBody(const http::Request& request) {
  TW_CHECK(readBody<Body>(request));
  return Ok{};
}

template <class F>
struct Shape;

template <>
struct Shape<Reply (*)(Services&, const Call&)> {
  using Body = protocol::NoBody;
  static constexpr SessionUse kSession = SessionUse::None;
  static constexpr auto kRead = &ignoreBody;
  template <auto Handler>
  static Reply run(Services& s, const Call& call, const Session*) {
    return Handler(s, call);
  }
};

template <>
struct Shape<Reply (*)(Services&, const Call&, const Session&)> {
  using Body = protocol::NoBody;
  static constexpr SessionUse kSession = SessionUse::Required;
  static constexpr auto kRead = &ignoreBody;
  template <auto Handler>
  static Reply run(Services& s, const Call& call, const Session* session) {
    return Handler(s, call, *session);
  }
};

template <class BodyType>
struct Shape<Reply (*)(Services&, const Call&, const BodyType&)> {
  using Body = BodyType;
  static constexpr SessionUse kSession = SessionUse::None;
  static constexpr auto kRead = &checkBody<Body>;
  template <auto Handler>
  static Reply run(Services& s, const Call& call, const Session*) {
    TW_TRY(Body body, takeBody<Body>(call.request));
    return Handler(s, call, body);
  }
};

template <class BodyType>
struct Shape<Reply (*)(Services&, const Call&, const Session&, const BodyType&)> {
  using Body = BodyType;
  static constexpr SessionUse kSession = SessionUse::Required;
  static constexpr auto kRead = &checkBody<Body>;
  template <auto Handler>
  static Reply run(Services& s, const Call& call, const Session* session) {
    TW_TRY(Body body, takeBody<Body>(call.request));
    return Handler(s, call, *session, body);
  }
};

// A handler that takes its body to keep (a ledger it reads, then lets go of before it writes).
template <class BodyType>
struct Shape<Reply (*)(Services&, const Call&, const Session&, BodyType&)> {
  using Body = BodyType;
  static constexpr SessionUse kSession = SessionUse::Required;
  static constexpr auto kRead = &checkBody<Body>;
  template <auto Handler>
  static Reply run(Services& s, const Call& call, const Session* session) {
    TW_TRY(Body body, takeBody<Body>(call.request));
    return Handler(s, call, *session, body);
  }
};

template <class BodyType>
struct Shape<Reply (*)(Services&, const Call&, const Session*, const BodyType&)> {
  using Body = BodyType;
  static constexpr SessionUse kSession = SessionUse::Optional;
  static constexpr auto kRead = &checkBody<Body>;
  template <auto Handler>
  static Reply run(Services& s, const Call& call, const Session* session) {
    TW_TRY(Body body, takeBody<Body>(call.request));
    return Handler(s, call, session, body);
  }
};

}  // namespace detail

// Named like the verb it reads as in the route table, `endpoint<handler>`.
template <auto Handler>
// NOLINTNEXTLINE(readability-identifier-naming)
inline constexpr Endpoint endpoint{&detail::Shape<decltype(Handler)>::template run<Handler>,
                                   detail::Shape<decltype(Handler)>::kRead, detail::Shape<decltype(Handler)>::kSession};

// The route of the declared endpoint `Declared`, served by `Handler`, with bodies up to `maxBody`.
template <const auto& Declared, auto Handler>
Route serve(std::size_t maxBody) {
  using Declaration = std::remove_cvref_t<decltype(Declared)>;
  using Shape = detail::Shape<decltype(Handler)>;
  static_assert(std::is_same_v<typename Shape::Body, typename Declaration::Request>,
                "the handler takes another body than the endpoint's request type");
  static_assert(fits(Shape::kSession, Declared.auth), "the handler's use of the session does not fit the endpoint");
  return Route{Declared.method, Declared.path, Declared.auth, maxBody, endpoint<Handler>};
}

}  // namespace tw::server::api
