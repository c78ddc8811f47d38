#pragma once
// The endpoints of the API as values (lib/protocol/endpoints.def), each with its method, path,
// authentication, request type and answer type:
//
//   protocol::endpoints::authLogin   // Endpoint<LoginRequest, TokenAnswer>: POST /auth/login, anyone
//
// The server registers a handler for one (server/src/api/routes.h), the client calls one
// (ApiClient::call); neither writes a method or a path of its own.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "lib/protocol/admin.h"
#include "lib/protocol/auth.h"
#include "lib/protocol/client_logs.h"
#include "lib/protocol/health.h"
#include "lib/protocol/ledger.h"
#include "lib/protocol/preferences.h"
#include "lib/protocol/sessions.h"

namespace tw::protocol {

// The server serves every endpoint below this root of its address.
inline constexpr std::string_view kApiRoot = "/api";

enum class Auth : std::uint8_t {
  None,      // anyone; the Authorization header is not looked at
  Optional,  // anyone; a valid bearer token names the caller, an invalid one is ignored
  User,      // a signed-in user, else 401 UNAUTHORIZED
  Admin,     // a signed-in administrator, else 401, or 403 FORBIDDEN for other users
};

// The request or answer of an endpoint that carries no JSON body: a request the server does not
// read, an answer that is 204 No Content.
struct NoBody {
  bool operator==(const NoBody&) const = default;
};

// What every endpoint declares, whatever it carries.
struct EndpointInfo {
  std::string_view name;  // as declared, for messages
  std::string_view method;
  std::string_view path;
  Auth auth;
};

template <class RequestType, class AnswerType>
struct Endpoint : EndpointInfo {
  using Request = RequestType;
  using Answer = AnswerType;
};

// `pattern` with its ":name" segments replaced, in order, by `values`, each percent-encoded.
std::string fillPath(std::string_view pattern, const std::vector<std::string>& values);

namespace endpoints {

#define TW_ENDPOINT(name, method, path, auth, Request, Answer) \
  inline constexpr Endpoint<Request, Answer> name{{#name, method, path, Auth::auth}};
#include "lib/protocol/endpoints.def"
#undef TW_ENDPOINT

// All of them, for whatever must cover each one: the server checks that it serves every one, the
// fuzz target reads bodies with every one's request type.
inline constexpr auto kAll = std::tuple{
#define TW_ENDPOINT(name, method, path, auth, Request, Answer) name,
#include "lib/protocol/endpoints.def"
#undef TW_ENDPOINT
};

inline constexpr std::array<EndpointInfo, std::tuple_size_v<decltype(kAll)>> kAllInfo = std::apply(
    [](const auto&... endpoint) { return std::array<EndpointInfo, sizeof...(endpoint)>{endpoint...}; }, kAll);

}  // namespace endpoints
}  // namespace tw::protocol
