// A user's ledger on two devices and a real server on loopback: each device runs the front end's
// own provider and sync code on the test host, and every request leaves as real HTTP.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "lib/ledger/accounts_provider.h"
#include "lib/ledger/ledger_stack_testing.h"
#include "lib/ledger_model/merge.h"
#include "lib/onboarding/onboarding_completion.h"
#include "lib/platform/fake_platform.h"
#include "lib/protocol/ledger.h"
#include "lib/storage/storage_keys.h"
#include "server/tests/support/server_process.h"
#include "server/tests/support/test_server.h"
#include "tests/support/loopback_bridge.h"

#ifdef TALLYWISE_WITH_SHELL_COMPRESSION
#include "shell/request_compression.h"
#endif

namespace tw {
namespace {

namespace srv = server::testing;
using ledger::LedgerSnapshot;

constexpr const char* kLedgerPath = "/ledger";

// One device of the user: the whole ledger stack of the front end.
struct Device {
  FakePlatform platform;
  testing::LedgerStack stack;
  AuthProvider& auth = stack.auth;
  LedgerSync& sync = stack.sync;
  api::PendingSyncFlag& pending = stack.pending;
  AccountsProvider& accounts = stack.accounts;
  testing::LoopbackBridge bridge;

  explicit Device(std::uint16_t port)
      : stack(platform, "http://127.0.0.1:" + std::to_string(port) + "/api"), bridge(platform, port) {
    accounts.start();
  }
  void signIn(const std::string& email, const std::string& password) {
    auto signedIn = auth.signIn(email, password);
    platform.runUntilIdle();
    ASSERT_TRUE(signedIn.done() && signedIn.result().ok());
    ASSERT_TRUE(accounts.state().ready);
  }
  template <class T>
  T run(Task<T> task) {
    platform.runUntilIdle();
    EXPECT_TRUE(task.done());
    return task.result();
  }
  std::string addAccount(const std::string& title) {
    ledger::Account account;
    account.title = title;
    auto id = run(accounts.addAccount(account));
    EXPECT_TRUE(id.ok());
    return id.ok() ? *id : std::string();
  }
  void addTransaction(const std::string& accountId, const std::string& title, double amount) {
    ledger::Transaction t;
    t.accountId = accountId;
    t.title = title;
    t.amount = amount;
    t.at = platform.nowMs();
    EXPECT_TRUE(run(accounts.addTransaction(t)).ok());
  }
  // Offline as devices are: it says so, and nothing gets through.
  void goOffline() {
    bridge.send = [](srv::HttpClient&, const std::string&, const std::string&, const std::string&,
                     const srv::Headers&) { return srv::HttpResult{}; };
    platform.setOnline(false);
  }
  // Back online, and what the application does then by itself: the pending ledger is sent (at
  // the network's return), and the provider reads the server again.
  void comeBack() {
    bridge.send = nullptr;
    platform.setOnline(true);
    run(sync.drainOfflineLedgerIfAny(auth.state().user->uid));
    platform.runUntilIdle();
  }
  // A short loss of the network, as when a laptop changes rooms.
  void blip() {
    goOffline();
    comeBack();
  }
  std::vector<std::string> titles() const {
    std::vector<std::string> out;
    for (const auto& t : *accounts.state().transactions) out.push_back(t.title);
    std::sort(out.begin(), out.end());
    return out;
  }
};

LedgerSnapshot serverLedger(srv::HttpClient client, const std::string& access) {
  auto answer = client.get("/api/ledger", {{"Authorization", "Bearer " + access}});
  auto decoded = protocol::LedgerAnswer::decode(answer.body);
  EXPECT_TRUE(decoded.ok()) << answer.body;
  auto snapshot = ledger::parseLedgerSnapshot(decoded->snapshot, ledger::ReadContext{});
  EXPECT_TRUE(snapshot.ok());
  return std::move(snapshot).value();
}

TEST(LedgerAgainstServer, TwoDevicesEditOneOfflineAndConverge) {
  srv::TestServer server{srv::TestServerOptions{}};
  srv::SignedIn user = srv::registerVerified(server, "two@example.com");
  Device phone(server.port());
  Device laptop(server.port());
  phone.signIn(user.email, user.password);
  const std::string cash = phone.addAccount("Cash");
  phone.addTransaction(cash, "Bread", 2);
  laptop.signIn(user.email, user.password);
  ASSERT_EQ(laptop.titles(), std::vector<std::string>{"Bread"});

  // The laptop goes offline and edits; the phone edits online meanwhile.
  laptop.goOffline();
  laptop.addTransaction(cash, "Train", 12);
  laptop.addTransaction(cash, "Lunch", 9);
  EXPECT_TRUE(laptop.pending.pending());
  phone.addTransaction(cash, "Milk", 1);
  phone.addAccount("Bank");

  laptop.comeBack();
  EXPECT_FALSE(laptop.pending.pending());
  // An edit right after the flush builds on what the flush merged, not on the older lists.
  laptop.addTransaction(cash, "Taxi", 15);
  phone.blip();

  const std::vector<std::string> all{"Bread", "Lunch", "Milk", "Taxi", "Train"};
  EXPECT_EQ(laptop.titles(), all);
  EXPECT_EQ(phone.titles(), all);
  EXPECT_EQ(laptop.accounts.state().accounts->size(), 2u);
  const LedgerSnapshot onServer = serverLedger(server.client(), user.access);
  EXPECT_TRUE(ledger::ledgerSnapshotsEqual(onServer, laptop.accounts.ownLedger()));
  EXPECT_TRUE(ledger::ledgerSnapshotsEqual(onServer, phone.accounts.ownLedger()));
  // The laptop's flush found the phone's writes: its PUT merged them in rather than replaced them.
  EXPECT_GE(laptop.bridge.count("PUT", kLedgerPath, 200), 1u);
}

#ifdef TALLYWISE_WITH_SHELL_COMPRESSION
// The ledger's uploads leave gzipped as the desktop shell sends them, and the server keeps what
// the device meant: the shell's stream inflates on the server, not only in the shell's own test.
TEST(LedgerAgainstServer, UploadsCompressedByTheShellAreInflatedByTheServer) {
  srv::TestServer server{srv::TestServerOptions{}};
  srv::SignedIn user = srv::registerVerified(server, "gzip@example.com");
  Device device(server.port());
  device.bridge.outgoing = [](HttpRequest& request) {
    shell::BridgeRequest sent{request.method, request.url, request.headers, request.body, request.compressBody};
    if (!shell::compressRequestBody(sent)) return;
    request.body = std::move(*sent.body);
    request.headers = std::move(sent.headers);
  };
  device.signIn(user.email, user.password);
  const std::string cash = device.addAccount("Cash");
  std::vector<std::string> titles;
  for (int i = 0; i < 30; ++i) {
    titles.push_back("Weekly groceries at the market on the corner, receipt " + std::to_string(i));
    device.addTransaction(cash, titles.back(), i + 0.5);
  }
  std::sort(titles.begin(), titles.end());

  const auto& seen = device.bridge.seen();
  EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](const auto& s) {
    return s.method == "PUT" && s.path.ends_with(kLedgerPath) && s.status == 200 && s.contentEncoding == "gzip";
  }));
  EXPECT_EQ(device.bridge.count("PUT", kLedgerPath, 200), device.bridge.count("PUT", kLedgerPath));
  const LedgerSnapshot onServer = serverLedger(server.client(), user.access);
  EXPECT_TRUE(ledger::ledgerSnapshotsEqual(onServer, device.accounts.ownLedger()));
  EXPECT_EQ(onServer.transactions.size(), titles.size());
  Device other(server.port());
  other.signIn(user.email, user.password);
  EXPECT_EQ(other.titles(), titles);
}
#endif

// The server executable is killed with SIGKILL while a PUT is on its way, at a different moment
// in each round, and started again on the same data. The change is then on the server or in the
// pending entry, and the next flush delivers it.
TEST(LedgerAgainstServer, AServerKilledDuringAPutLosesNoChange) {
  const auto data = std::filesystem::temp_directory_path() / ("tw-ledger-kill-" + std::to_string(getpid()));
  std::filesystem::create_directories(data);
  const int port = srv::freePort();
  const std::vector<std::string> args{"--port", std::to_string(port), "--data", data.string(), "--no-verification"};
  auto process = std::make_unique<srv::Process>(args);
  srv::HttpClient admin("127.0.0.1", static_cast<std::uint16_t>(port));
  ASSERT_TRUE(srv::waitHealthy(admin));
  const std::string email = "kill@example.com", password = "correct horse";
  ASSERT_EQ(admin.post("/api/auth/register", {{"email", email}, {"password", password}}).status, 201);

  Device device(static_cast<std::uint16_t>(port));
  device.signIn(email, password);
  const std::string cash = device.addAccount("Cash");
  std::mt19937 random(7);
  int parked = 0;  // rounds whose change the kill left on the device (the others reached the server)
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE(round);
    const int delayMs = static_cast<int>(random() % 12);
    device.bridge.send = [&](srv::HttpClient& client, const std::string& method, const std::string& target,
                             const std::string& body, const srv::Headers& headers) {
      if (method != "PUT") return client.request(method, target, body, headers);
      srv::HttpResult result;
      std::thread put([&] { result = client.request(method, target, body, headers); });
      std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
      process->signal(SIGKILL);
      put.join();
      process->wait();
      return result;
    };
    const std::string title = "Round " + std::to_string(round);
    device.addTransaction(cash, title, round + 1);
    device.bridge.send = nullptr;

    // Started again on the same data, the server holds the change, or the device still does.
    process = std::make_unique<srv::Process>(args);
    srv::HttpClient probe("127.0.0.1", static_cast<std::uint16_t>(port));
    ASSERT_TRUE(srv::waitHealthy(probe));
    device.bridge.retarget(static_cast<std::uint16_t>(port));
    const bool pending = device.pending.pending();
    parked += pending ? 1 : 0;
    auto titles = device.titles();
    EXPECT_NE(std::find(titles.begin(), titles.end(), title), titles.end());
    if (pending) {
      EXPECT_TRUE(device.run(device.sync.drainOfflineLedgerIfAny(device.auth.state().user->uid)));
    }
    device.accounts.recheckPendingSync();
    EXPECT_FALSE(device.pending.pending());
    device.accounts.retryLoad();
    device.platform.runUntilIdle();
    EXPECT_EQ(device.titles().size(), static_cast<std::size_t>(round + 1));
  }
  RecordProperty("parked", parked);
  process.reset();
  std::filesystem::remove_all(data);
}

}  // namespace
}  // namespace tw
