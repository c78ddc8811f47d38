// Every type of the protocol survives writing and reading back, and every reader refuses what a
// server or client must not accept with the code the other side expects.
#include <gtest/gtest.h>

#include <functional>

#include "lib/protocol/admin.h"
#include "lib/protocol/auth.h"
#include "lib/protocol/client_logs.h"
#include "lib/protocol/endpoints.h"
#include "lib/protocol/health.h"
#include "lib/protocol/json.h"
#include "lib/protocol/preferences.h"
#include "lib/protocol/sessions.h"

namespace tw::protocol {
namespace {

// A named check built now and run later, so one table can hold cases of different value types side
// by side.
struct RoundTrip {
  const char* name;
  std::function<void()> check;
};

// Written to text and read back, the value is the same, and so is its JSON.
template <class T>
RoundTrip roundTrip(const char* name, T value) {
  // The lambda captures name and value by copy, so each check owns its value after roundTrip
  // returns; SCOPED_TRACE adds the case name to every failure inside it.
  return {name, [name, value] {
            SCOPED_TRACE(name);
            const std::string text = encode(value);
            auto back = decode<T>(text);
            // ASSERT inside the lambda returns from this check only, so a failed decode skips the
            // comparisons that would read an empty result, while the other cases still run.
            ASSERT_TRUE(back) << text << ": " << back.error().message;
            EXPECT_EQ(back.value(), value) << text;
            // Writing the decoded value again must give the very same text, which catches a member
            // that reads back equal but is written in another form.
            EXPECT_EQ(encode(back.value()), text);
          }};
}

User fullUser() { return User{"u_1", "ana@example.com", true, false, true}; }
// Every member present, the refresh token included, to set against the case that leaves two
// members out.
TokenAnswer tokens() { return TokenAnswer{"at_x", "rt_y", 900000, fullUser()}; }
ClientLogEntry logEntry() {
  // Every member set, with a stack text holding a newline and a message holding escaped bytes
  // beyond ASCII, so escaping must survive both ways.
  return ClientLogEntry{"warn", "sync.push", "boom \xE2\x9C\x93", "at f()\nat g()", 1765000000000, "web", "1.1.0"};
}

TEST(Protocol, EveryTypeRoundTrips) {
  // Absent optionals, empty lists and an empty object sit beside full values, because each must
  // read back as itself and not as a default.
  const RoundTrip cases[] = {
      roundTrip("HealthAnswer", HealthAnswer{true, 1765000000123}),
      roundTrip("AdminHealthAnswer", AdminHealthAnswer{true, 42, "postgres", true}),
      roundTrip("User", fullUser()),
      roundTrip("User without flags", User{"u_2", "b@example.com", std::nullopt, std::nullopt, std::nullopt}),
      roundTrip("TokenAnswer", tokens()),
      roundTrip("TokenAnswer keeping the stored refresh token",
                TokenAnswer{"at", std::nullopt, std::nullopt, fullUser()}),
      roundTrip("RegisterRequest", RegisterRequest{"a@b.co", "correct horse"}),
      roundTrip("LoginRequest", LoginRequest{"a@b.co", "p\xC3\xA4ss"}),
      roundTrip("RegisterAnswer to verify", RegisterAnswer{true, "a@b.co", std::nullopt, "proof"}),
      roundTrip("RegisterAnswer signed in", RegisterAnswer{false, "a@b.co", tokens(), "proof"}),
      roundTrip("RegisterAnswer without a proof", RegisterAnswer{true, "a@b.co", std::nullopt, std::nullopt}),
      roundTrip("RefreshRequest", RefreshRequest{"rt_abc"}),
      roundTrip("LogoutRequest with a token", LogoutRequest{"rt_abc"}),
      roundTrip("LogoutRequest without", LogoutRequest{std::nullopt}),
      roundTrip("VerifyEmailRequest", VerifyEmailRequest{"tok", std::nullopt, std::nullopt}),
      roundTrip("VerifyEmailRequest with a proof", VerifyEmailRequest{"tok", "proof", std::nullopt}),
      roundTrip("VerifyEmailRequest with a password", VerifyEmailRequest{"tok", std::nullopt, "new password"}),
      roundTrip("EmailRequest", EmailRequest{"a@b.co"}),
      roundTrip("ResetPasswordRequest", ResetPasswordRequest{"tok", "new password"}),
      roundTrip("ChangePasswordRequest", ChangePasswordRequest{"new password", "old password"}),
      roundTrip("ChangePasswordRequest without a current one", ChangePasswordRequest{"new password", std::nullopt}),
      roundTrip("ChangePasswordAnswer", ChangePasswordAnswer{true}),
      roundTrip("PasswordStatusAnswer", PasswordStatusAnswer{true}),
      roundTrip("ProvidersStatusAnswer", ProvidersStatusAnswer{true, false}),
      roundTrip("SessionsAnswer",
                SessionsAnswer{{DeviceSession{"s_1", "Firefox \xC2\xB7 Linux", "web", "web", true, 1, 2},
                                DeviceSession{"s_2", "", "linux", "native", false, 3, 4}}}),
      roundTrip("SessionsAnswer empty", SessionsAnswer{}),
      roundTrip("RevokeSessionAnswer", RevokeSessionAnswer{true}),
      roundTrip("PreferencesAnswer",
                PreferencesAnswer{Json{{"v", 1}, {"theme", "dark"}, {"plans", {{"a", nullptr}}}}, "17-3"}),
      roundTrip("PreferencesAnswer before the first write", PreferencesAnswer{Json::object(), std::nullopt}),
      roundTrip("PutPreferencesRequest", PutPreferencesRequest{Json{{"theme", "light"}}, "17-3"}),
      roundTrip("PutPreferencesRequest unconditional", PutPreferencesRequest{Json{{"v", 1}}, std::nullopt}),
      roundTrip("PreferencesConflict", PreferencesConflict{"18-4"}),
      roundTrip("PreferencesConflict with nothing stored", PreferencesConflict{std::nullopt}),
      roundTrip("ClientLogsRequest",
                ClientLogsRequest{{logEntry(), ClientLogEntry{"error", "a", "b", {}, {}, {}, {}}}}),
      roundTrip("ErrorBody", ErrorBody{"CONFLICT", "changed elsewhere"}),
  };
  for (const auto& c : cases) c.check();
}

using Reader = std::function<Decoded<bool>(std::string_view)>;

// Hides the decoded type behind Decoded<bool>, so readers of every request and answer fit in one
// table; only success or the error is kept.
template <class T>
Reader reader() {
  return [](std::string_view text) -> Decoded<bool> {
    auto read = decode<T>(text);
    // The error passes through unchanged, so the table checks the very code and message that
    // decode<T> chose.
    if (!read) return Unexpected{read.error()};
    return true;
  };
}

// A broken, non-object or too deeply nested body gives BadRequest; a missing or mistyped field
// gives that field's code, which differs by request: a bad password is InvalidCredentials at login
// but InvalidPassword at register, and a bad refresh token is Unauthorized on refresh but
// BadRequest on logout.
TEST(Protocol, ReadersRefuseMalformedBodiesWithTheCodeOfTheField) {
  struct Case {
    const char* type;
    Reader read;
    std::string body;
    ErrorCode code;
  };
  // 1025 bytes, long enough that a login password or a register email made of it is refused.
  const std::string longText(1025, 'a');
  // The answers a client reads also refuse: a user without a string uid, a null access token and a
  // session missing its other members all give BadRequest.
  const Case cases[] = {
      {"login", reader<LoginRequest>(), "{\"email\":", ErrorCode::BadRequest},
      {"login", reader<LoginRequest>(), "[1,2]", ErrorCode::BadRequest},
      {"login", reader<LoginRequest>(), "null", ErrorCode::BadRequest},
      {"login", reader<LoginRequest>(), std::string(100, '[') + std::string(100, ']'), ErrorCode::BadRequest},
      {"login", reader<LoginRequest>(), R"({"password":"x"})", ErrorCode::InvalidEmail},
      {"login", reader<LoginRequest>(), R"({"email":42,"password":"x"})", ErrorCode::InvalidEmail},
      {"login", reader<LoginRequest>(), R"({"email":"a@b.co"})", ErrorCode::InvalidCredentials},
      {"login", reader<LoginRequest>(), R"({"email":"a@b.co","password":[]})", ErrorCode::InvalidCredentials},
      {"login", reader<LoginRequest>(), R"({"email":"a@b.co","password":")" + longText + "\"}",
       ErrorCode::InvalidCredentials},
      {"register", reader<RegisterRequest>(), R"({"email":"a@b.co","password":12345678})", ErrorCode::InvalidPassword},
      {"register", reader<RegisterRequest>(), R"({"email":")" + longText + R"(","password":"x"})",
       ErrorCode::InvalidEmail},
      {"refresh", reader<RefreshRequest>(), R"({"refreshToken":7})", ErrorCode::Unauthorized},
      {"logout", reader<LogoutRequest>(), R"({"refreshToken":7})", ErrorCode::BadRequest},
      {"verify", reader<VerifyEmailRequest>(), R"({})", ErrorCode::TokenInvalid},
      {"verify", reader<VerifyEmailRequest>(), R"({"token":{}})", ErrorCode::TokenInvalid},
      {"reset", reader<ResetPasswordRequest>(), R"({"password":"12345678"})", ErrorCode::TokenInvalid},
      {"reset", reader<ResetPasswordRequest>(), R"({"token":"t"})", ErrorCode::InvalidPassword},
      {"forgot", reader<EmailRequest>(), R"({"email":true})", ErrorCode::InvalidEmail},
      {"change", reader<ChangePasswordRequest>(), R"({"currentPassword":"x"})", ErrorCode::InvalidPassword},
      {"change", reader<ChangePasswordRequest>(), R"({"newPassword":"x","currentPassword":5})",
       ErrorCode::InvalidCredentials},
      {"preferences", reader<PutPreferencesRequest>(), R"({})", ErrorCode::BadRequest},
      {"preferences", reader<PutPreferencesRequest>(), R"({"patch":"x"})", ErrorCode::BadRequest},
      {"preferences", reader<PutPreferencesRequest>(), R"({"patch":[]})", ErrorCode::BadRequest},
      {"preferences", reader<PutPreferencesRequest>(), R"({"patch":{},"ifMatchUpdatedAt":5})", ErrorCode::BadRequest},
      {"logs", reader<ClientLogsRequest>(), R"({"entries":{}})", ErrorCode::BadRequest},
      {"logs", reader<ClientLogsRequest>(), R"({})", ErrorCode::BadRequest},
      {"tokens", reader<TokenAnswer>(), R"({"accessToken":"a","user":{}})", ErrorCode::BadRequest},
      {"tokens", reader<TokenAnswer>(), R"({"accessToken":"a","user":{"uid":5}})", ErrorCode::BadRequest},
      {"tokens", reader<TokenAnswer>(), R"({"accessToken":null,"user":{"uid":"u"}})", ErrorCode::BadRequest},
      {"sessions", reader<SessionsAnswer>(), R"({"sessions":[{"sid":"s"}]})", ErrorCode::BadRequest},
  };
  for (const auto& c : cases) {
    auto read = c.read(c.body);
    // Only the first 60 characters of the body go into the failure text, so the long cases stay
    // readable.
    ASSERT_FALSE(read) << c.type << " " << c.body.substr(0, 60);
    EXPECT_EQ(read.error().code, c.code) << c.type << " " << c.body.substr(0, 60);
    EXPECT_FALSE(read.error().message.empty());
  }
  // Blank text is an empty object: a logout without a stored token sends nothing.
  EXPECT_TRUE(decode<LogoutRequest>("  "));
  // The exact wording for a missing member: its JSON name in quotes, then "is missing."
  EXPECT_EQ(decode<LoginRequest>("{\"email\":\"a@b.co\"}").error().message, "\"password\" is missing.");
}

// Readers accept what they can use and cut it to their limits, but refuse a list that is too long
// as a whole.
TEST(Protocol, ReadersKeepWhatTheyMayAndBoundWhatTheyKeep) {
  // A client keeps any further fields the server adds; only the uid is required of a user.
  auto tokens = decode<TokenAnswer>(R"({"accessToken":"a","user":{"uid":"u","plan":"pro"},"extra":1})");
  // Unknown members at both levels, "plan" and "extra", do not make the read fail.
  ASSERT_TRUE(tokens);
  EXPECT_EQ(tokens->user.uid, "u");
  // A user without an email reads as the empty string, not as an error.
  EXPECT_EQ(tokens->user.email, "");
  EXPECT_FALSE(tokens->refreshToken);

  // Log entries: invalid ones are skipped, long texts cut to the client's limits in code points.
  Json entries = Json::array({Json{{"level", "error"}, {"scope", std::string(100, 's')}, {"message", "m"}},
                              Json{{"level", "debug"}, {"scope", "x"}, {"message", "m"}}, Json(5),
                              Json{{"level", "warn"}, {"scope", "x"}},
                              Json{{"level", "warn"},
                                   {"scope", "\xC3\xA9"},
                                   {"message", std::string(3000, 'm')},
                                   {"ts", -1},
                                   {"appVersion", std::string(40, '1')}}});
  auto logs = ClientLogsRequest::fromJson(Json{{"entries", entries}});
  ASSERT_TRUE(logs);
  // Of the five items the debug entry, the bare number 5 and the entry without a message are
  // skipped, leaving the first and the last.
  ASSERT_EQ(logs->entries.size(), 2u);
  // The 100-character scope is cut to kMaxLogScopeChars.
  EXPECT_EQ(logs->entries[0].scope, std::string(kMaxLogScopeChars, 's'));
  // Each 'm' is one byte, so bytes equal code points here: the 3000 are cut to
  // kMaxLogMessageChars.
  EXPECT_EQ(logs->entries[1].message.size(), kMaxLogMessageChars);
  EXPECT_EQ(logs->entries[1].appVersion, std::string(kMaxLogAppVersionChars, '1'));
  // A timestamp of -1 is dropped rather than kept or clamped.
  EXPECT_FALSE(logs->entries[1].ts) << "no plausible clock reading";

  Json tooMany = Json::array();
  // i runs from 0 to kMaxClientLogEntries inclusive, one entry over the limit; these entries lack
  // scope and message, so the refusal comes from the count, not from skipping.
  for (std::size_t i = 0; i <= kMaxClientLogEntries; ++i) tooMany.push_back(Json{{"level", "warn"}});
  auto refused = ClientLogsRequest::fromJson(Json{{"entries", tooMany}});
  ASSERT_FALSE(refused);
  // The whole request is refused with PayloadTooLarge rather than trimmed.
  EXPECT_EQ(refused.error().code, ErrorCode::PayloadTooLarge);

  // Error bodies from anywhere: missing or mistyped members are simply absent.
  EXPECT_EQ(ErrorBody::fromJson(Json::parse(R"({"code":5,"message":"m"})")), (ErrorBody{std::nullopt, "m"}));
  // JSON that is not an object gives an empty body, not an error.
  EXPECT_EQ(ErrorBody::fromJson(Json::parse("[]")), ErrorBody{});
}

TEST(Protocol, ErrorCodesReadBackAndUnknownTextStaysUnknown) {
  // Runs over every value from 0 to Unknown, so the enum must stay numbered without gaps, with
  // Unknown last, for every code to be checked.
  for (int i = 0; i <= static_cast<int>(ErrorCode::Unknown); ++i) {
    const auto code = static_cast<ErrorCode>(i);
    EXPECT_EQ(errorCodeFromString(toString(code)), code) << toString(code);
  }
  EXPECT_EQ(toString(ErrorCode::InvalidEmail), "INVALID_EMAIL");
  EXPECT_EQ(toString(ErrorCode::Forbidden), "FORBIDDEN");
  EXPECT_EQ(errorCodeFromString("SOMETHING_NEW"), ErrorCode::Unknown);
  // Reading is case-sensitive: lower case is unknown.
  EXPECT_EQ(errorCodeFromString("invalid_email"), ErrorCode::Unknown);
}

TEST(JsonBody, RefusesDeepNestingBeforeParsing) {
  // Brackets inside a string are not counted: the object, the array and the inner object give
  // depth 3.
  EXPECT_EQ(jsonNestingDepth(R"({"a":[1,{"b":"[[[["}]})"), 3u);
  // 100000 levels: the depth check must refuse this with its own message before the parser runs on
  // it.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  struct Case {
    std::string text;
    const char* message;  // nullptr: an object
  };
  const Case cases[] = {
      {deep, "The JSON body is nested too deeply."},
      {"[1]", "The body must be a JSON object."},
      {"{\"a\":", "The body is not valid JSON."},
      {"{\"a\":\"\xff\"}", "The body is not valid JSON."},  // invalid UTF-8 is refused, not stored
      {"  ", nullptr},
      {"{\"a\":[]}", nullptr},
  };
  for (const auto& c : cases) {
    auto parsed = parseJsonObject(c.text);
    // A case without a message must parse; blank text counts as an empty object.
    if (!c.message) {
      EXPECT_TRUE(parsed) << c.text;
      continue;
    }
    ASSERT_FALSE(parsed) << c.text.substr(0, 20);
    // Every refusal uses BadRequest and the exact message.
    EXPECT_EQ(parsed.error(), (DecodeError{ErrorCode::BadRequest, c.message}));
  }
}

TEST(Protocol, PathParametersArePercentEncoded) {
  EXPECT_EQ(fillPath(endpoints::authRevokeSession.path, {"s_1"}), "/auth/sessions/s_1");
  // '/' and the space are percent-encoded, so the value stays a single path segment.
  EXPECT_EQ(fillPath(endpoints::authRevokeSession.path, {"a/b c"}), "/auth/sessions/a%2Fb%20c");
  EXPECT_EQ(fillPath("/a/:x/b/:y", {"1", "2"}), "/a/1/b/2");
  // With no placeholders and no values the path comes back unchanged.
  EXPECT_EQ(fillPath(endpoints::getLedger.path, {}), "/ledger");
}

}  // namespace
}  // namespace tw::protocol
