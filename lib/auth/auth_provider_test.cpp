// The session layer against a scripted server in virtual time: the start-up restore and its
// fallbacks, the sign-in operations, sign-out, account deletion and the session invalidation.
#include "lib/auth/auth_provider.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>

#include "lib/auth/local_demo.h"
#include "lib/auth/use_auth.h"
#include "lib/ledger/ledger_cache.h"
#include "lib/platform/fake_platform.h"
#include "lib/storage/storage_keys.h"
#include "lib/view/renderer.h"

namespace tw {
namespace {

using Answer = FakeHost::FakeAnswer;

// requestedPaths cuts this many characters off every URL, so it only gives readable paths when all
// requests went to this base.
constexpr const char* kPrimary = "https://api.tallywise.test/api";
// Only the tests that call useBases with it pass this as a fallback; the fixture's default client
// gets an empty fallback.
constexpr const char* kFallback = "https://203.0.113.7/api";
// Parses to kAnn, so restore cases that fall back to the cached record expect exactly that user.
constexpr const char* kAnnRecord = R"({"uid":"u1","email":"ann@example.com"})";

const SessionUser kAnn{"u1", "ann@example.com", std::nullopt, std::nullopt};

std::string tokenAnswer(const std::string& uid, const std::string& access, const std::string& refresh) {
  return R"({"accessToken":")" + access + R"(","refreshToken":")" + refresh + R"(","user":{"uid":")" + uid +
         R"(","email":")" + uid + R"(@example.com"}})";
}

// Used where a request must never go out (the restore cases expecting 0 requests) or where only a
// time-out may end it.
Answer hang() {
  Answer a;
  a.hang = true;
  return a;
}

// Members are built in declaration order: platform, then onboarding over it, then the client, then
// the provider over both. The provider is destroyed first.
class AuthProviderTest : public ::testing::Test {
 protected:
  // One API base unless a test needs the fallbacks: every request then gets a single attempt.
  void useBases(const std::string& primary, const std::string& fallback) {
    // The provider is built over *api, so it is destroyed before the client it was given is
    // replaced, and then rebuilt over the new one.
    auth.reset();
    api = std::make_unique<api::ApiClient>(platform, makeApiBases(primary, fallback));
    auth = std::make_unique<AuthProvider>(platform, *api, onboarding, localLedgerForgetter(platform));
  }
  // Answers each request by its path below the API base.
  void serve(std::map<std::string, Answer> answers) {
    // The map is captured by value, so each call replaces the whole handler; a test that needs
    // several paths answered must give them in one call.
    platform.setNetwork([answers = std::move(answers)](const HttpRequest& request) {
      for (const auto& [path, answer] : answers) {
        // Paths are tried in std::map key order and the first suffix match wins. Any other path
        // gets a 404 NOT_FOUND.
        if (request.url.ends_with(path)) return answer;
      }
      return FakeHost::json(404, R"({"code":"NOT_FOUND","message":"no such path"})");
    });
  }
  // Ready work is drained first, then virtual time moves on in 100 ms steps up to maxMs. An answer
  // delayed 1000 ms finishes after ten steps. If the task is still pending, a failure is recorded
  // and result() is still called.
  template <class T>
  T run(Task<T> task, double maxMs = 60000) {
    platform.runUntilIdle();
    for (double waited = 0; !task.done() && waited <= maxMs; waited += 100) platform.advance(100);
    EXPECT_TRUE(task.done()) << "the task never finished";
    return task.result();
  }
  // Same loop with the fixed 60 s limit, for tasks without a result.
  void run(Task<void> task) {
    platform.runUntilIdle();
    for (double waited = 0; !task.done() && waited <= 60000; waited += 100) platform.advance(100);
    EXPECT_TRUE(task.done()) << "the task never finished";
  }
  std::vector<std::string> requestedPaths() const {
    std::vector<std::string> out;
    for (const auto& r : platform.requests())
      out.push_back(r.method + " " + r.url.substr(std::string(kPrimary).size()));
    return out;
  }
  std::optional<std::string> stored(const std::string& key) { return platform.storageGet(key); }

  // Each test gets its own platform, so storage, keychain, network and virtual clock start empty.
  FakePlatform platform;
  OnboardingCompletion onboarding{platform};
  // The default client has an empty fallback base, so every request gets a single attempt unless a
  // test calls useBases.
  std::unique_ptr<api::ApiClient> api = std::make_unique<api::ApiClient>(platform, makeApiBases(kPrimary, ""));
  std::unique_ptr<AuthProvider> auth =
      std::make_unique<AuthProvider>(platform, *api, onboarding, localLedgerForgetter(platform));
};

// ---- start-up restore -----------------------------------------------------------------------------

TEST_F(AuthProviderTest, RestoreOutcomes) {
  // The first six fields set up the platform before the restore: keychain token or keychain
  // failure, storage records, connectivity and the scripted refresh answer. The last five are the
  // expected user, keychain token, access token and request count afterwards.
  struct Case {
    const char* name;
    std::optional<std::string> refreshToken;
    std::optional<std::string> keychainFailure;
    std::optional<std::string> cachedRecord;
    std::optional<std::string> demoUid;
    bool online;
    Answer refreshAnswer;
    std::optional<SessionUser> user;
    std::optional<std::string> refreshTokenAfter;
    std::optional<std::string> accessTokenAfter;
    std::size_t requests;
  };
  const Case cases[] = {
      {"the server renews the session",
       "rt",
       {},
       kAnnRecord,
       {},
       true,
       FakeHost::json(200, tokenAnswer("u2", "at-2", "rt-2")),
       SessionUser{"u2", "u2@example.com", std::nullopt, std::nullopt},
       "rt-2",
       "at-2",
       1},
      {"no refresh token and no demo: nothing is sent",
       {},
       {},
       kAnnRecord,
       {},
       true,
       hang(),
       std::nullopt,
       std::nullopt,
       std::nullopt,
       0},
      {"a rejected refresh deletes both tokens",
       "rt",
       {},
       kAnnRecord,
       {},
       true,
       FakeHost::json(401, R"({"code":"UNAUTHORIZED"})"),
       std::nullopt,
       std::nullopt,
       std::nullopt,
       1},
      {"a rejected refresh still resumes the demo",
       "rt",
       {},
       {},
       "local-demo:d1",
       true,
       FakeHost::json(401, R"({"code":"UNAUTHORIZED"})"),
       auth::buildLocalDemoUser("local-demo:d1"),
       std::nullopt,
       std::nullopt,
       1},
      {"2xx without accessToken: signed out, token kept",
       "rt",
       {},
       kAnnRecord,
       {},
       true,
       FakeHost::json(200, R"({"user":{"uid":"u1","email":"ann@example.com"}})"),
       std::nullopt,
       "rt",
       std::nullopt,
       1},
      {"2xx without uid: signed out, token kept",
       "rt",
       {},
       kAnnRecord,
       {},
       true,
       FakeHost::json(200, R"({"accessToken":"at","user":{"email":"ann@example.com"}})"),
       std::nullopt,
       "rt",
       std::nullopt,
       1},
      {"2xx without uid while offline: the cached user carries on",
       "rt",
       {},
       kAnnRecord,
       {},
       false,
       FakeHost::json(200, R"({"accessToken":"at","user":{"email":"ann@example.com"}})"),
       kAnn,
       "rt",
       std::nullopt,
       1},
      {"server unreachable: the cached user",
       "rt",
       {},
       kAnnRecord,
       {},
       true,
       FakeHost::unreachable(),
       kAnn,
       "rt",
       std::nullopt,
       1},
      {"server unreachable, cached record without e-mail: none",
       "rt",
       {},
       R"({"uid":"u1"})",
       {},
       true,
       FakeHost::unreachable(),
       std::nullopt,
       "rt",
       std::nullopt,
       1},
      {"server unreachable, no cached user",
       "rt",
       {},
       {},
       {},
       true,
       FakeHost::unreachable(),
       std::nullopt,
       "rt",
       std::nullopt,
       1},
      {"keychain out of reach: the cached user, never signed out",
       "rt",
       "the keyring is locked",
       kAnnRecord,
       {},
       true,
       hang(),
       kAnn,
       "rt",
       std::nullopt,
       0},
      {"keychain out of reach without a cached user",
       "rt",
       "the keyring is locked",
       {},
       {},
       true,
       hang(),
       std::nullopt,
       "rt",
       std::nullopt,
       0},
      {"a stored demo session",
       {},
       {},
       kAnnRecord,
       "local-demo:d1",
       true,
       hang(),
       auth::buildLocalDemoUser("local-demo:d1"),
       std::nullopt,
       std::nullopt,
       0},
      {"a stored demo uid that is none", {}, {}, {}, "u9", true, hang(), std::nullopt, std::nullopt, std::nullopt, 0},
  };
  // Each case wipes storage and the request log and sets every keychain and network input.
  // useBases then gives it a fresh client and provider, so the restore of one case cannot carry
  // over to the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform.storage().clear();
    platform.clearRequests();
    platform.keychainToken = c.refreshToken;
    platform.keychainFailure = c.keychainFailure;
    platform.setOnline(c.online);
    if (c.cachedRecord) platform.storage()[keys::kCachedSessionUser] = *c.cachedRecord;
    if (c.demoUid) platform.storage()[keys::kLocalDemoSessionUid] = *c.demoUid;
    serve({{"/auth/refresh", c.refreshAnswer}});
    useBases(kPrimary, "");

    // Only ready work is drained and the clock is never advanced, so a case passes only if the
    // restore settles at once; the hang() answers pass because no request is sent in those cases.
    auto restored = auth->restore();
    platform.runUntilIdle();
    EXPECT_TRUE(restored.done()) << "ready without waiting";
    EXPECT_TRUE(auth->state().ready);
    EXPECT_EQ(auth->state().user, c.user);
    // The failure flag is cleared before the expectations are read, and each case sets it again.
    platform.keychainFailure.reset();
    EXPECT_EQ(platform.keychainToken, c.refreshTokenAfter);
    EXPECT_EQ(api->accessToken(), c.accessTokenAfter);
    EXPECT_EQ(platform.requests().size(), c.requests);
    // The returning-user marker must be stored exactly when a user was adopted, whether real,
    // cached or demo.
    EXPECT_EQ(stored(keys::kAuthReturningUser).has_value(), c.user.has_value()) << "the returning-user marker";
  }
}

// Readiness may only come at the restore limit: one millisecond earlier the provider is still not
// ready, and at the limit it opens with the cached user and no access token.
TEST_F(AuthProviderTest, AnUnreachableServerOpensTheCachedUserAfterAtMostFifteenSeconds) {
  // Primary, its host-name twin and the fallback all hang: their own time-outs add up to 29 s.
  useBases(kPrimary, kFallback);
  platform.keychainToken = "rt";
  platform.storage()[keys::kCachedSessionUser] = kAnnRecord;
  serve({{"/auth/refresh", hang()}});

  auto restored = auth->restore();
  platform.advance(kRestoreSessionTimeoutMs - 1);
  EXPECT_FALSE(auth->state().ready);
  platform.advance(1);
  EXPECT_TRUE(restored.done());
  EXPECT_EQ(auth->state(), (AuthState{true, kAnn}));
  EXPECT_FALSE(api->accessToken().has_value());
  EXPECT_TRUE(platform.logged("[Tallywise:auth.restoreSession] auth.restoreSession timeout"));
  // The time-out counts as a network failure, so the note for failures that are not the network
  // must not appear.
  EXPECT_FALSE(platform.logged("using cached session after restore failure")) << "a time-out is network-like";

  // The exchange fails for good once every base has had its attempt; the session stays.
  platform.advance(2 * api::kAttemptTimeoutMs);
  EXPECT_EQ(auth->state(), (AuthState{true, kAnn}));
  EXPECT_EQ(platform.openRequests(), 0u);
}

// The restore gives up at its limit with the cached user, but the exchange keeps running; the late
// answer must still set both tokens.
TEST_F(AuthProviderTest, ARenewalThatArrivesAfterTheLimitStillSetsTheTokens) {
  useBases(kPrimary, kFallback);
  platform.keychainToken = "rt";
  platform.storage()[keys::kCachedSessionUser] = kAnnRecord;
  // The primary times out after 5 s; the twin answers 11 s later, after the restore gave up.
  platform.setNetwork([](const HttpRequest& request) {
    // Only the primary base hangs; the host-name twin and the fallback, whose URLs do not start
    // with kPrimary, get the delayed success.
    if (request.url.starts_with(kPrimary)) return hang();
    return FakeHost::json(200, tokenAnswer("u1", "at-late", "rt-late"), 11000);
  });
  auto restored = auth->restore();
  platform.advance(kRestoreSessionTimeoutMs);
  ASSERT_TRUE(restored.done());
  EXPECT_EQ(auth->state().user, kAnn);
  EXPECT_FALSE(api->accessToken().has_value());
  // By the file's own timings the primary fails after 5 s and the twin answers 11 s later, 16 s in
  // all. The limit plus 2 s is past that, so the answer has arrived.
  platform.advance(2000);
  EXPECT_EQ(api->accessToken(), "at-late");
  EXPECT_EQ(platform.keychainToken, "rt-late");
}

TEST_F(AuthProviderTest, AFailureThatIsNotTheNetworkIsNotedBeforeUsingTheCachedUser) {
  // With no base, the refresh fails for a reason that is not the network, so the note is logged
  // before the cached user is used.
  useBases("", "");  // a build without an API address
  platform.keychainToken = "rt";
  platform.storage()[keys::kCachedSessionUser] = kAnnRecord;
  run(auth->restore());
  EXPECT_EQ(auth->state().user, kAnn);
  EXPECT_TRUE(platform.logged("using cached session after restore failure"));
}

TEST_F(AuthProviderTest, AProviderTornDownDuringTheRestoreSetsNothing) {
  platform.keychainToken = "rt";
  platform.storage()[keys::kCachedSessionUser] = kAnnRecord;
  // The 1000 ms delay keeps the refresh pending while the provider is destroyed.
  serve({{"/auth/refresh", FakeHost::json(200, tokenAnswer("u1", "at", "rt-2"), 1000)}});
  auto restored = auth->restore();
  platform.runUntilIdle();
  int changes = 0;
  // The subscription is taken before the provider goes, so any later change notice would be
  // counted.
  auto counted = auth->changed().subscribe([&] { ++changes; });
  auth.reset();
  // Running past the restore limit lets both the delayed answer and the time-out fire with no
  // provider left. The cached record must be untouched and the marker never written.
  platform.advance(kRestoreSessionTimeoutMs);
  EXPECT_TRUE(restored.done());
  EXPECT_EQ(changes, 0);
  EXPECT_FALSE(stored(keys::kAuthReturningUser).has_value());
  EXPECT_EQ(stored(keys::kCachedSessionUser), kAnnRecord);
  // Called after the teardown to check that the client no longer calls into the destroyed
  // provider.
  api->invalidateAuthSession();  // the handler went with the provider
}

TEST_F(AuthProviderTest, AnOperationPendingWhenTheProviderGoesStopsThereAndWritesNothing) {
  struct Case {
    const char* name;
    const char* path;
    std::function<Task<void>(AuthProvider&)> start;
  };
  // Wraps an operation of any result type into a Task<void> that awaits it and drops the result,
  // so all three cases share one std::function type.
  auto ignoring = [](auto operation) {
    return [operation](AuthProvider& provider) -> Task<void> {
      auto running = operation(provider);
      (void)co_await running;
    };
  };
  const Case cases[] = {
      {"sign-in", "/auth/login", ignoring([](AuthProvider& a) { return a.signIn("ann@example.com", "secret-1"); })},
      {"sign-up", "/auth/register", ignoring([](AuthProvider& a) { return a.signUp("ann@example.com", "secret-12"); })},
      {"verification", "/auth/verify-email", ignoring([](AuthProvider& a) { return a.verifyEmail("t1"); })},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform.storage().clear();
    platform.keychainToken.reset();
    // A fresh provider for each case, because the previous case destroyed its own.
    auth = std::make_unique<AuthProvider>(platform, *api, onboarding, localLedgerForgetter(platform));
    // Each case answers only its own path, with a 1000 ms delay, so the request is still pending
    // when the provider goes.
    serve({{c.path, FakeHost::json(200, tokenAnswer("u1", "at", "rt"), 1000)}});
    int changes = 0;
    auto counted = auth->changed().subscribe([&] { ++changes; });
    Task<void> pending = c.start(*auth);
    // Draining ready work sends the request; the provider is then destroyed and the clock moved to
    // the delayed answer.
    platform.runUntilIdle();
    auth.reset();
    platform.advance(1000);
    EXPECT_TRUE(pending.done()) << "the caller hears that it stopped";
    EXPECT_EQ(changes, 0);
    EXPECT_FALSE(platform.keychainToken.has_value());
    EXPECT_FALSE(stored(keys::kCachedSessionUser).has_value());
    EXPECT_FALSE(stored(keys::kAuthReturningUser).has_value());
  }
}

TEST_F(AuthProviderTest, TheRestoreRunsOnce) {
  platform.keychainToken = "rt";
  serve({{"/auth/refresh", FakeHost::json(200, tokenAnswer("u1", "at", "rt-2"))}});
  // The second restore must reuse the first outcome: one refresh request in all.
  run(auth->restore());
  run(auth->restore());
  EXPECT_EQ(platform.requests().size(), 1u);
}

// ---- signing in -----------------------------------------------------------------------------------

TEST_F(AuthProviderTest, SignInStoresTheTokensAndAdoptsTheUser) {
  // A stored demo uid before a real sign-in, so the test can check that the sign-in removes it.
  platform.storage()[keys::kLocalDemoSessionUid] = "local-demo:d1";
  serve({{"/auth/login", FakeHost::json(200, tokenAnswer("u1", "at", "rt"))}});
  // The padded e-mail is sent as typed; only the password-reset mail is trimmed.
  auto user = run(auth->signIn(" ann@example.com ", "secret"));
  ASSERT_TRUE(user.ok());
  EXPECT_EQ(user.value().uid, "u1");
  EXPECT_EQ(auth->state().user, user.value());
  EXPECT_EQ(platform.requests().front().body, R"({"email":" ann@example.com ","password":"secret"})")
      << "the e-mail as typed";
  EXPECT_EQ(api->accessToken(), "at");
  EXPECT_EQ(platform.keychainToken, "rt");
  EXPECT_EQ(parseCachedSessionUser(*stored(keys::kCachedSessionUser)), user.value());
  EXPECT_EQ(stored(keys::kAuthReturningUser), "1");
  EXPECT_FALSE(stored(keys::kLocalDemoSessionUid).has_value()) << "a real sign-in ends the demo session";
}

TEST_F(AuthProviderTest, AFailedSignInChangesNothing) {
  // A keychain token from before, which the failed sign-in must leave in place.
  platform.keychainToken = "rt-old";
  serve({{"/auth/login", FakeHost::json(401, R"({"code":"INVALID_CREDENTIALS","message":"nope"})")}});
  auto user = run(auth->signIn("ann@example.com", "wrong"));
  ASSERT_FALSE(user.ok());
  // The server's status, code and message reach the caller unchanged.
  EXPECT_EQ(user.error(), api::apiError(401, "INVALID_CREDENTIALS", "nope"));
  EXPECT_FALSE(auth->state().user.has_value());
  EXPECT_EQ(platform.keychainToken, "rt-old");
  EXPECT_FALSE(stored(keys::kCachedSessionUser).has_value());
}

TEST_F(AuthProviderTest, ASignUpThatNeedsVerificationMarksTheUserButSignsNobodyIn) {
  serve({{"/auth/register", FakeHost::json(201, R"({"verificationRequired":true,"email":"ann@example.com"})")}});
  // The server's lower-case address, not the one typed, ends up in the result. The marker is
  // stored even though nobody is signed in, while no token or cached user is written.
  auto result = run(auth->signUp("Ann@Example.com", "12345678"));
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result.value(), (SignUpResult{true, "ann@example.com", std::nullopt}));
  EXPECT_EQ(stored(keys::kAuthReturningUser), "1");
  EXPECT_FALSE(auth->state().user.has_value());
  EXPECT_FALSE(platform.keychainToken.has_value());
  EXPECT_FALSE(api->accessToken().has_value());
  EXPECT_FALSE(stored(keys::kCachedSessionUser).has_value());
}

TEST_F(AuthProviderTest, ASignUpSignedInAtOnceAdoptsTheUser) {
  // substr(1) drops the leading brace of the token answer, so its fields join the registration
  // fields in one JSON object.
  serve({{"/auth/register", FakeHost::json(201, R"({"verificationRequired":false,"email":"u1@example.com",)" +
                                                    tokenAnswer("u1", "at", "rt").substr(1))}});
  auto result = run(auth->signUp("u1@example.com", "12345678"));
  ASSERT_TRUE(result.ok());
  EXPECT_FALSE(result.value().verificationRequired);
  EXPECT_EQ(result.value().user, auth->state().user);
  EXPECT_EQ(auth->state().user->uid, "u1");
  EXPECT_EQ(platform.keychainToken, "rt");
  EXPECT_TRUE(stored(keys::kCachedSessionUser).has_value());
}

// The proof a registration answers goes back with the link's token from this device, once: a
// failed verification keeps it for the retry, a successful one forgets it.
TEST_F(AuthProviderTest, TheRegistrationsProofGoesBackWithTheVerification) {
  serve({{"/auth/register", FakeHost::json(201, R"({"verificationRequired":true,"email":"ann@example.com",)"
                                                R"("registrationProof":"p-1"})")},
         {"/auth/verify-email", FakeHost::json(400, R"({"code":"TOKEN_INVALID","message":"used"})")}});
  ASSERT_TRUE(run(auth->signUp("ann@example.com", "12345678")).ok());
  EXPECT_EQ(stored(keys::kAuthRegistrationProof), "p-1");
  ASSERT_FALSE(run(auth->verifyEmail("t1")).ok());
  serve({{"/auth/verify-email", FakeHost::json(200, tokenAnswer("u1", "at", "rt"))}});
  ASSERT_TRUE(run(auth->verifyEmail("t2")).ok());
  // The three requests are the registration, the failed verification with t1 and the successful
  // one with t2. The proof went with both verifications and was forgotten only after the success.
  ASSERT_EQ(platform.requests().size(), 3u);
  EXPECT_EQ(platform.requests()[1].body, R"({"proof":"p-1","token":"t1"})");
  EXPECT_EQ(platform.requests()[2].body, R"({"proof":"p-1","token":"t2"})");
  EXPECT_FALSE(stored(keys::kAuthRegistrationProof).has_value());
  // A link followed on a device that did not register sends the token alone.
  ASSERT_TRUE(run(auth->verifyEmail("t3")).ok());
  // The fourth request: with the proof forgotten, the body holds only the token.
  EXPECT_EQ(platform.requests()[3].body, R"({"token":"t3"})");
}

TEST_F(AuthProviderTest, SignUpFailuresAreLoggedAndPassedOn) {
  // A 409 must be logged under the sign-up tag, passed on with its code, and must not set the
  // marker.
  serve({{"/auth/register", FakeHost::json(409, R"({"code":"EMAIL_IN_USE","message":"taken"})")}});
  auto result = run(auth->signUp("ann@example.com", "12345678"));
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().code, "EMAIL_IN_USE");
  EXPECT_TRUE(platform.logged("[Tallywise:auth.signUp] EMAIL_IN_USE: taken"));
  EXPECT_FALSE(stored(keys::kAuthReturningUser).has_value());
}

TEST_F(AuthProviderTest, OutsideSignInServicesAreSwitchedOff) {
  // Loops over member-function pointers; ((*auth).*signInWith)() calls each sign-in in turn.
  for (auto signInWith : {&AuthProvider::signInWithApple, &AuthProvider::signInWithGoogle}) {
    auto result = run(((*auth).*signInWith)());
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().kind, api::RequestError::Kind::Config);
    EXPECT_NE(result.error().message.find("not available in this build"), std::string::npos);
  }
  // Both refusals happen before any request is made.
  EXPECT_TRUE(platform.requests().empty());
  EXPECT_TRUE(platform.logged("[Tallywise:auth.signInWithApple] Apple sign-in is not available"));
  EXPECT_TRUE(platform.logged("[Tallywise:auth.signInWithGoogle] Google sign-in is not available"));
}

TEST_F(AuthProviderTest, TheDemoSessionStartsOnTheDeviceAndSkipsFirstRunSetup) {
  // The demo needs no network. Its uid is "local-demo:" plus a 36-character device id kept in
  // storage, and first-run setup is marked done at the current virtual time.
  auto user = run(auth->signInLocalDemo());
  ASSERT_TRUE(user.ok());
  const std::string deviceId = *stored(keys::kLocalDemoDeviceId);
  EXPECT_EQ(deviceId.size(), 36u) << "a UUID: " << deviceId;
  EXPECT_EQ(user.value(), auth::buildLocalDemoUser("local-demo:" + deviceId));
  EXPECT_EQ(user.value().email, auth::kLocalDemoEmail);
  EXPECT_EQ(auth->state().user, user.value());
  EXPECT_EQ(stored(keys::kLocalDemoSessionUid), user.value().uid);
  EXPECT_EQ(onboarding.read(user.value().uid), platform.nowMs());
  EXPECT_TRUE(platform.requests().empty());

  // The same device, the same demo user.
  run(auth->signOutUser());
  // The device id outlives sign-out, so a second demo sign-in gets the same uid.
  EXPECT_EQ(run(auth->signInLocalDemo()).value().uid, user.value().uid);
}

TEST_F(AuthProviderTest, PasswordResetMailGoesToTheTrimmedAddress) {
  serve({{"/auth/forgot-password", FakeHost::json(200, R"({"ok":true})")}});
  // Leading spaces and a trailing tab are stripped before sending.
  EXPECT_TRUE(run(auth->sendPasswordResetMail("  ann@example.com\t")).ok());
  EXPECT_EQ(platform.requests().front().body, R"({"email":"ann@example.com"})");
}

// ---- signing out, deleting, invalidation ----------------------------------------------------------

class SignedInTest : public AuthProviderTest {
 protected:
  // A real user's ledger caches and those of another user on the same device.
  void storeLedgerCaches() {
    // Each literal is copied into a std::string so the key helpers can be called with it.
    for (const std::string uid : {"u1", "u2"}) {
      for (const std::string& key : {keys::cachedSnapshotKey(uid), keys::cachedServerSnapshotKey(uid),
                                     keys::cachedRevisionKey(uid), keys::offlinePendingSnapshotKey(uid)})
        platform.storage()[key] = "x";
    }
  }
  // Counts which of the four cache keys of this uid are still stored; storeLedgerCaches writes all
  // four, so 4 means nothing was removed.
  std::size_t cacheKeysOf(const std::string& uid) {
    std::size_t n = 0;
    for (const std::string& key : {keys::cachedSnapshotKey(uid), keys::cachedServerSnapshotKey(uid),
                                   keys::cachedRevisionKey(uid), keys::offlinePendingSnapshotKey(uid)})
      n += stored(key).has_value();
    return n;
  }
  // serve replaces the whole handler, so logout and account answers are set up here together with
  // the login. The fields must be changed before this call to take effect. The request log is
  // cleared so later checks see only what came after the sign-in.
  void signInAnn() {
    serve({{"/auth/login", FakeHost::json(200, tokenAnswer("u1", "at", "rt-1"))},
           {"/auth/logout", logoutAnswer},
           {"/auth/account", accountAnswer}});
    ASSERT_TRUE(run(auth->signIn("u1@example.com", "secret")).ok());
    platform.clearRequests();
  }
  Answer logoutAnswer = FakeHost::json(200, R"({"ok":true})");
  Answer accountAnswer = FakeHost::json(204, "");
};

TEST_F(SignedInTest, SignOutEndsTheServerSessionAndClearsThatUsersLedgerCaches) {
  // Whether logout is answered or unreachable, the local sign-out must end the same way.
  for (const Answer& logout : {FakeHost::json(200, R"({"ok":true})"), FakeHost::unreachable()}) {
    SCOPED_TRACE(logout.transportError ? "logout unreachable" : "logout answered");
    // Storage is cleared so each iteration starts without the previous user's records or caches.
    platform.storage().clear();
    logoutAnswer = logout;
    signInAnn();
    storeLedgerCaches();
    run(auth->signOutUser());
    ASSERT_EQ(requestedPaths(), (std::vector<std::string>{"POST /auth/logout"}));
    // The refresh token from the sign-in goes in the logout body.
    EXPECT_EQ(platform.requests().front().body, R"({"refreshToken":"rt-1"})");
    EXPECT_EQ(auth->state(), (AuthState{false, std::nullopt}));
    EXPECT_FALSE(platform.keychainToken.has_value());
    EXPECT_FALSE(api->accessToken().has_value());
    EXPECT_FALSE(stored(keys::kCachedSessionUser).has_value());
    EXPECT_EQ(cacheKeysOf("u1"), 0u);
    EXPECT_EQ(cacheKeysOf("u2"), 4u) << "another user's caches stay";
    EXPECT_EQ(stored(keys::kAuthReturningUser), "1") << "never removed";
  }
}

TEST_F(AuthProviderTest, DemoSignOutLeavesKeychainServerAndDemoLedgerAlone) {
  // Someone else's keychain token, which a demo sign-out must neither send nor delete.
  platform.keychainToken = "rt-of-someone";
  const std::string uid = run(auth->signInLocalDemo()).value().uid;
  platform.storage()[keys::cachedSnapshotKey(uid)] = "demo ledger";
  run(auth->signOutUser());
  EXPECT_FALSE(auth->state().user.has_value());
  EXPECT_EQ(platform.keychainToken, "rt-of-someone");
  EXPECT_TRUE(platform.requests().empty());
  EXPECT_EQ(stored(keys::cachedSnapshotKey(uid)), "demo ledger");
  EXPECT_FALSE(stored(keys::kLocalDemoSessionUid).has_value());
  EXPECT_FALSE(stored(keys::kCachedSessionUser).has_value());
}

TEST_F(AuthProviderTest, DeletingWithoutAUserFailsInTheUsersLanguage) {
  auto result = run(auth->deleteAccount());
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().message, "You are not signed in.");
  EXPECT_EQ(result.error().kind, api::RequestError::Kind::Refused);

  // The message follows the stored app language; with "de" the same refusal comes in German, still
  // without any request.
  platform.storage()[keys::kAppLanguage] = "de";
  EXPECT_EQ(run(auth->deleteAccount()).error().message, "Du bist nicht angemeldet.");
  EXPECT_TRUE(platform.requests().empty());
}

TEST_F(SignedInTest, DeletingTheAccount) {
  signInAnn();
  ASSERT_TRUE(run(auth->deleteAccount()).ok());
  EXPECT_EQ(requestedPaths(), (std::vector<std::string>{"DELETE /auth/account"}));
  // Deletion is sent with the access token from the sign-in.
  EXPECT_EQ(platform.requests().front().headers.get("Authorization"), "Bearer at");
  EXPECT_FALSE(auth->state().user.has_value());
  EXPECT_FALSE(platform.keychainToken.has_value());
  EXPECT_FALSE(api->accessToken().has_value());
  EXPECT_FALSE(stored(keys::kCachedSessionUser).has_value());
}

TEST_F(SignedInTest, AFailedDeletionChangesNothing) {
  // Set before signInAnn because serve captures the answers when it is called.
  accountAnswer = FakeHost::json(500, R"({"code":"INTERNAL","message":"db down"})");
  signInAnn();
  auto result = run(auth->deleteAccount());
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().status, 500);
  EXPECT_EQ(auth->state().user->uid, "u1");
  EXPECT_EQ(platform.keychainToken, "rt-1");
  EXPECT_TRUE(stored(keys::kCachedSessionUser).has_value());
}

TEST_F(AuthProviderTest, DeletingTheDemoUserRemovesItsLocalData) {
  const std::string uid = run(auth->signInLocalDemo()).value().uid;
  // Five demo records of the local demo user; deleting the demo must remove them all without
  // contacting the server.
  const std::vector<std::string> demoKeys = {keys::cachedSnapshotKey(uid), keys::offlinePendingSnapshotKey(uid),
                                             keys::demoSeedVersionKey(uid), keys::planWindowKey(uid),
                                             keys::planBudgetsKey(uid)};
  for (const auto& key : demoKeys) platform.storage()[key] = "x";
  ASSERT_TRUE(run(auth->deleteAccount()).ok());
  for (const auto& key : demoKeys) EXPECT_FALSE(stored(key).has_value()) << key;
  EXPECT_FALSE(stored(keys::kLocalDemoSessionUid).has_value());
  EXPECT_FALSE(auth->state().user.has_value());
  EXPECT_TRUE(platform.requests().empty());
}

TEST_F(SignedInTest, ASessionTheServerRefusesToRenewIsSignedOut) {
  // The restore finds no token and sends nothing, but it is what makes the provider react when the
  // client's session is invalidated.
  run(auth->restore());  // installs the invalidation handler
  signInAnn();
  serve({{"/me/preferences", FakeHost::json(401, R"({"code":"UNAUTHORIZED"})")},
         {"/auth/refresh", FakeHost::json(401, R"({"code":"UNAUTHORIZED"})")},
         {"/auth/logout", FakeHost::json(200, "{}")}});
  // The 401 leads to a refresh attempt; its 401 leads to a logout, then to the local sign-out.
  auto call = run(api->apiFetch("/me/preferences", {}));
  EXPECT_EQ(call.error().status, 401) << "the caller still sees the failure";
  // The sign-out may still be running when the call's result comes back, so ready work is drained
  // before the state is checked.
  platform.runUntilIdle();
  EXPECT_FALSE(auth->state().user.has_value());
  EXPECT_FALSE(stored(keys::kCachedSessionUser).has_value());
  EXPECT_EQ(requestedPaths(),
            (std::vector<std::string>{"GET /me/preferences", "POST /auth/refresh", "POST /auth/logout"}));
}

// ---- the hooks ------------------------------------------------------------------------------------

view::Element SignedInAs(const view::NoProps&) {
  // Throws std::logic_error when rendered without a provider above it, and shows "nobody" when
  // there is no user.
  const AuthState& state = useAuth();
  return view::h("p", view::testId("who"), state.user ? state.user->uid : std::string("nobody"));
}

TEST_F(AuthProviderTest, UseAuthFollowsTheSessionAndFailsOutsideTheProvider) {
  view::Renderer renderer(platform);
  // The provider's context is given the raw provider pointer; signing in through the provider must
  // rerender the text.
  renderer.mount(kAuthProviderContext.provide(auth.get(), view::component(SignedInAs)));
  auto who = [&] { return view::HeadlessDom::textContent(*platform.getByTestId("who")); };
  EXPECT_EQ(who(), "nobody");
  ASSERT_TRUE(run(auth->signInLocalDemo()).ok());
  EXPECT_EQ(who(), auth->state().user->uid);

  // A separate platform and renderer with no provider above the component, so useAuth must throw
  // at mount.
  FakePlatform elsewhere;
  view::Renderer outside(elsewhere);
  try {
    outside.mount(view::component(SignedInAs));
    FAIL() << "useAuth outside the provider";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "useAuth must be used inside AuthProvider");
  }
}

}  // namespace
}  // namespace tw
