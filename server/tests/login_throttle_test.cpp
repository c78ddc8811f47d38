// Failed sign-ins as an attacker spends them: across two server processes on one database,
// across a restart, spread over many addresses, and never keeping the owner out.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "server/tests/support/server_process.h"
#include "server/tests/support/store_test.h"

namespace tw::server::testing {
namespace {

Headers from(const std::string& address) { return {{"X-Forwarded-For", address}}; }

json credentials(const std::string& email, const std::string& password) {
  return {{"email", email}, {"password", password}};
}

// A server executable on the test's database, taking client addresses from X-Forwarded-For.
class RunningServer {
 public:
  explicit RunningServer(const TestStorage& storage) : port_(freePort()) {
    std::vector<std::string> args = storage.serverOptions();
    for (const char* a : {"--trust-proxy", "--no-verification", "--port"}) args.emplace_back(a);
    args.push_back(std::to_string(port_));
    process_ = std::make_unique<Process>(args);
    HttpClient c = client();
    if (!waitHealthy(c)) throw std::runtime_error("the server did not start");
  }
  HttpClient client() const { return HttpClient("127.0.0.1", static_cast<std::uint16_t>(port_)); }
  void stop() {
    process_->signal(SIGTERM);
    process_->wait();
  }

 private:
  int port_;
  std::unique_ptr<Process> process_;
};

class LoginThrottle : public ::testing::TestWithParam<StoreKind> {};

TEST_P(LoginThrottle, TwoProcessesShareTheCountsAndTheOwnerStillGetsIn) {
  TestStorage storage(GetParam());
  RunningServer a(storage);
  RunningServer b(storage);
  auto ca = a.client();
  auto cb = b.client();
  const std::string owner = "owner@example.com";
  ASSERT_EQ(ca.post("/api/auth/register", credentials(owner, "correct horse"), from("10.0.0.1")).status, 201);

  // Wrong guesses from one address, alternating between the processes: together they let
  // through only what one would. After the third failure each further guess waits twice as
  // long as the one before (1 s, 2 s, ...), so a loaded machine that takes seconds over the
  // loop may see one or two more checked: the bound follows the time that really passed.
  int checked = 0;
  std::chrono::steady_clock::time_point slowedSince;
  for (int i = 0; i < 12; ++i) {
    auto r =
        (i % 2 ? cb : ca).post("/api/auth/login", credentials(owner, "guess " + std::to_string(i)), from("10.66.0.1"));
    ASSERT_TRUE(r.status == 401 || r.status == 429) << r.status;
    checked += r.status == 401;
    if (r.status == 401 && checked == 3) slowedSince = std::chrono::steady_clock::now();
    if (r.status == 429) {
      EXPECT_FALSE(r.header("retry-after").empty());
    }
  }
  const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - slowedSince).count();
  const int waitsServed = static_cast<int>(std::floor(std::log2(waited + 1)));  // 1 + 2 + ... + 2^(k-1) <= waited
  EXPECT_GE(checked, 3);
  EXPECT_LE(checked, 3 + waitsServed) << "after " << waited << " s of slowed guesses";

  // The owner, on either process and from an address of their own, is not kept out.
  EXPECT_EQ(cb.post("/api/auth/login", credentials(owner, "correct horse"), from("10.0.0.1")).status, 200);
  EXPECT_EQ(ca.post("/api/auth/login", credentials(owner, "correct horse"), from("10.0.0.2")).status, 200);
}

TEST_P(LoginThrottle, AnAddressStaysRefusedAcrossARestart) {
  TestStorage storage(GetParam());
  auto guess = [](HttpClient& c, int i, const std::string& address) {
    return c.post("/api/auth/login", credentials("nobody" + std::to_string(i) + "@example.com", "guess 1234"),
                  from(address));
  };
  {
    RunningServer a(storage);
    RunningServer b(storage);
    auto ca = a.client();
    auto cb = b.client();
    // One address trying many accounts: thirty failures in the window, whichever process counts.
    for (int i = 0; i < 30; ++i) ASSERT_EQ(guess(i % 2 ? cb : ca, i, "10.77.0.1").status, 401) << "guess " << i;
    EXPECT_EQ(guess(ca, 30, "10.77.0.1").status, 429);
    EXPECT_EQ(guess(cb, 31, "10.77.0.1").status, 429);
    a.stop();
    b.stop();
  }
  RunningServer restarted(storage);
  auto c = restarted.client();
  auto refused = guess(c, 32, "10.77.0.1");
  EXPECT_EQ(refused.status, 429);
  EXPECT_GT(std::stoi(refused.header("retry-after").empty() ? "0" : refused.header("retry-after")), 60);
  EXPECT_EQ(guess(c, 33, "10.77.0.2").status, 401) << "another address is not affected";
}

INSTANTIATE_TEST_SUITE_P(Stores, LoginThrottle, ::testing::Values(StoreKind::Sqlite, StoreKind::Postgres),
                         storeParamName);

class LoginSlowdown : public StoreTest {};

TEST_P(LoginSlowdown, OneAddressWaitsTwiceAsLongAfterEachFurtherFailure) {
  start([](api::AppConfig& c) { c.trustProxy = true; });
  registerVerified(server(), "slow@example.com", "correct horse", from("10.0.0.1"));
  auto c = client();
  auto attempt = [&](const std::string& password) {
    return c.post("/api/auth/login", credentials("slow@example.com", password), from("10.66.0.1"));
  };
  for (int i = 0; i < 3; ++i) ASSERT_EQ(attempt("guess").status, 401);
  for (int seconds : {1, 2, 4, 8}) {
    auto refused = attempt("guess");
    ASSERT_EQ(refused.status, 429);
    EXPECT_EQ(refused.header("retry-after"), std::to_string(seconds));
    server().advance(seconds * 1000LL);
    EXPECT_EQ(attempt("guess").status, 401) << "after waiting " << seconds << " s";
  }
  // The right password after the wait signs in and clears this address's delay.
  server().advance(16'000);
  EXPECT_EQ(attempt("correct horse").status, 200);
  EXPECT_EQ(attempt("guess").status, 401);
  EXPECT_EQ(attempt("guess").status, 401);
}

TEST_P(LoginSlowdown, GuessesFromManyAddressesSlowStrangersButNotTheOwner) {
  start([](api::AppConfig& c) { c.trustProxy = true; });
  registerVerified(server(), "target@example.com", "correct horse", from("10.0.0.1"));
  auto c = client();
  auto attempt = [&](const std::string& address, const std::string& password) {
    return c.post("/api/auth/login", credentials("target@example.com", password), from(address)).status;
  };
  for (int i = 0; i < 10; ++i) ASSERT_EQ(attempt("10.88.0." + std::to_string(i), "guess"), 401) << i;
  EXPECT_EQ(attempt("10.88.1.1", "guess"), 429);
  EXPECT_EQ(attempt("10.88.1.2", "correct horse"), 429) << "a stranger's address waits even with the password";
  EXPECT_EQ(attempt("10.0.0.1", "correct horse"), 200) << "the owner's own address";
  server().advance(5 * 60'000 + 1'000);
  EXPECT_EQ(attempt("10.88.1.2", "correct horse"), 200) << "after the window";
}

// An IPv6 client picks any address of its /64 at will: guesses from several of them are one
// address's guesses, while the next /64 is someone else.
TEST_P(LoginSlowdown, Ipv6AddressesOfOneSlash64CountTogether) {
  start([](api::AppConfig& c) { c.trustProxy = true; });
  registerVerified(server(), "six@example.com", "correct horse", from("10.0.0.1"));
  auto c = client();
  auto attempt = [&](const std::string& address, const std::string& password) {
    return c.post("/api/auth/login", credentials("six@example.com", password), from(address)).status;
  };
  for (const char* address : {"2001:db8:5:6::1", "2001:db8:5:6::2", "2001:db8:5:6:ffff::3"}) {
    ASSERT_EQ(attempt(address, "guess"), 401) << address;
  }
  EXPECT_EQ(attempt("2001:db8:5:6::4", "correct horse"), 429);
  EXPECT_EQ(attempt("2001:db8:5:7::1", "correct horse"), 200);
}

TW_STORE_TEST_SUITE(LoginSlowdown);

// Sign-ins the hashing pool turns away for load checked no password: however many there were,
// they cost nobody a delay once the pool has room again.
class LoginUnderLoad : public StoreTest {};

TEST_P(LoginUnderLoad, SignInsRefusedForLoadAreNoFailures) {
  TestServerOptions options;
  options.hashing = auth::HashingLimits{1, 0};
  startWith(options);
  SignedIn owner = registerVerified(server(), "busy@example.com");

  // The only hashing thread is held, so every sign-in that needs a hash is refused at once.
  std::promise<void> started, release;
  std::shared_future<void> released = release.get_future().share();
  auto holding = std::async(std::launch::async, [&] {
    return server().hasher().pool().run([&] {
      started.set_value();
      released.wait();
    });
  });
  started.get_future().wait();
  const json attempts[] = {
      credentials(owner.email, owner.password),
      credentials(owner.email, "wrong guess"),
      credentials(owner.email, ""),
      credentials("nobody@example.com", "any password"),
  };
  auto c = client();
  for (int round = 0; round < 10; ++round) {
    for (const json& body : attempts) {
      auto r = c.post("/api/auth/login", body);
      ASSERT_EQ(r.status, 429) << body.dump();
      EXPECT_EQ(r.json()["message"], "Too many sign-ins at once; try again in a moment.") << body.dump();
    }
  }
  release.set_value();
  ASSERT_TRUE(holding.get());

  auto signedIn = c.post("/api/auth/login", credentials(owner.email, owner.password));
  EXPECT_EQ(signedIn.status, 200) << signedIn.body;
  EXPECT_EQ(c.post("/api/auth/login", credentials(owner.email, "wrong guess")).status, 401);
}

TW_STORE_TEST_SUITE(LoginUnderLoad);

}  // namespace
}  // namespace tw::server::testing
