// No edit is lost in the paths between the merge and the writes: after an offline flush, while a
// merged write is still being stored, across users on one device, at sign-out, and when the
// device's network flag is wrong. Each device runs the whole ledger stack on its own host, against
// one fake server.
#include <gtest/gtest.h>

#include <algorithm>

#include "lib/ledger/ledger_device_testing.h"
#include "lib/storage/storage_keys.h"

namespace tw {
namespace {

using testing::LedgerDevice;
using Network = LedgerDevice::Network;

constexpr const char* kUid = "me";

ledger::Account account(std::string title) {
  ledger::Account a;
  a.title = std::move(title);
  return a;
}

std::vector<std::string> titles(const ledger::LedgerSnapshot& ledger) {
  std::vector<std::string> out;
  for (const auto& a : ledger.accounts.vector()) out.push_back(a.title);
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<std::string> shown(LedgerDevice& device) {
  std::vector<std::string> out;
  for (const auto& a : *device.accounts().state().accounts) out.push_back(a.title);
  std::sort(out.begin(), out.end());
  return out;
}

template <class T>
T settled(LedgerDevice& device, Task<T> task) {
  device.settle();
  EXPECT_TRUE(task.done());
  return task.result();
}

void add(LedgerDevice& device, const std::string& title) {
  EXPECT_TRUE(settled(device, device.accounts().addAccount(account(title))).ok()) << title;
}

TEST(NoEditLost, AnEditRightAfterTheOfflineFlushKeepsWhatAnotherDeviceWrote) {
  testing::FakeLedgerServer server;
  LedgerDevice a(server, "a"), b(server, "b");
  a.signIn(kUid);
  b.signIn(kUid);
  add(a, "A1");
  a.setNetwork(Network::Offline);
  add(a, "A offline");
  add(b, "B online");
  // Back online, the pending ledger is flushed; then one more edit.
  const auto readsBefore = server.count("GET");
  a.setNetwork(Network::Online);
  a.settle();
  ASSERT_FALSE(a.stack().pending.pending());
  // The flush's read also serves the reconnection: the ledger is read once.
  EXPECT_EQ(server.count("GET"), readsBefore + 1);
  add(a, "A after flush");
  const std::vector<std::string> all{"A after flush", "A offline", "A1", "B online"};
  EXPECT_EQ(titles(server.snapshot()), all);
  EXPECT_EQ(shown(a), all);
}

TEST(NoEditLost, AMergedWriteStillBeingStoredIsNotUndoneByTheNextEdit) {
  // The newer edit comes k turns after the merged write left: while it is answered, while its
  // copies are encrypted and stored, and after.
  for (int k = 0; k < 40; ++k) {
    SCOPED_TRACE(k);
    testing::FakeLedgerServer server;
    LedgerDevice a(server, "a"), b(server, "b");
    a.signIn(kUid);
    b.signIn(kUid);
    add(a, "A1");
    add(b, "B1");
    const auto putsBefore = server.count("PUT");
    auto first = a.accounts().addAccount(account("A2"));
    // Its first PUT is refused (B wrote first); the second carries the merge.
    while (server.count("PUT") < putsBefore + 2 && a.platform.runOneTurn()) {
    }
    ASSERT_EQ(server.count("PUT"), putsBefore + 2);
    for (int turn = 0; turn < k && a.platform.runOneTurn(); ++turn) {
    }
    auto second = a.accounts().addAccount(account("A3"));
    a.settle();
    ASSERT_TRUE(first.done() && first.result().ok());
    ASSERT_TRUE(second.done() && second.result().ok());
    const std::vector<std::string> all{"A1", "A2", "A3", "B1"};
    EXPECT_EQ(titles(server.snapshot()), all);
    EXPECT_EQ(shown(a), all);
  }
}

TEST(NoEditLost, OneUsersRevisionNeverCarriesAnotherUsersWrite) {
  // Two users of one device, each with a ledger of their own on the server, both at revision 3.
  testing::FakeLedgerServer first, second;
  ledger::LedgerSnapshot secondLedger;
  secondLedger.accounts = {account("Second's savings")};
  secondLedger.accounts.mut()[0].id = "s1";
  second.setSnapshot(secondLedger);
  second.revision = 3;
  LedgerDevice device(first, "d");
  bool secondSignedIn = false;
  bool failNextRead = false;
  device.platform.setNetwork([&](const HttpRequest& request) {
    if (request.url.find("/auth/") != std::string::npos) {
      secondSignedIn = LedgerDevice::signingInEmail(request).starts_with("second");
      return LedgerDevice::signInAnswer(request);
    }
    if (secondSignedIn && failNextRead && request.method == "GET") {
      failNextRead = false;
      return FakeHost::json(503, R"({"code":"UNAVAILABLE","message":"Try again later."})");
    }
    return (secondSignedIn ? second : first).answer(request);
  });
  device.signIn("first");
  add(device, "First 1");
  add(device, "First 2");
  add(device, "First 3");
  ASSERT_EQ(first.revision, 3);
  device.signOut();
  // The second user's first read fails; they add an account all the same.
  failNextRead = true;
  device.signIn("second");
  ASSERT_TRUE(device.accounts().state().loadError);
  add(device, "Second's card");
  EXPECT_EQ(titles(second.snapshot()), (std::vector<std::string>{"Second's card", "Second's savings"}));
  EXPECT_EQ(titles(first.snapshot()), (std::vector<std::string>{"First 1", "First 2", "First 3"}));
}

TEST(NoEditLost, ASaveStillRunningAtSignOutLeavesNoCopyBehind) {
  const std::string keysOfTheUser[] = {keys::cachedSnapshotKey(kUid), keys::cachedServerSnapshotKey(kUid),
                                       keys::cachedRevisionKey(kUid), keys::offlinePendingSnapshotKey(kUid)};
  for (const Network network : {Network::Online, Network::Offline}) {
    for (int k = 0; k < 30; ++k) {
      SCOPED_TRACE(std::to_string(k) + (network == Network::Online ? " online" : " offline"));
      testing::FakeLedgerServer server;
      LedgerDevice device(server, "d");
      device.signIn(kUid);
      add(device, "Cash");
      device.setNetwork(network);
      auto saving = device.accounts().addAccount(account("Card"));
      for (int turn = 0; turn < k && device.platform.runOneTurn(); ++turn) {
      }
      device.signOut();
      device.settle();
      for (const auto& key : keysOfTheUser) EXPECT_FALSE(device.platform.storage().contains(key)) << key;
    }
  }
}

TEST(NoEditLost, ADeviceThatSaysItIsOfflineStillReadsAServerThatAnswers) {
  struct Case {
    const char* name;
    Network atSignIn;
    Network later;
  };
  const Case cases[] = {
      {"the server answers all along", Network::SaysOfflineButAnswers, Network::SaysOfflineButAnswers},
      {"the network comes back after an offline sign-in", Network::Offline, Network::Online},
      {"the server comes back while the device still says offline", Network::Offline, Network::SaysOfflineButAnswers},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::FakeLedgerServer server;
    LedgerDevice other(server, "other");
    other.signIn(kUid);
    add(other, "Bank");
    LedgerDevice device(server, "d");
    device.setNetwork(c.atSignIn);
    device.signIn(kUid);
    device.setNetwork(c.later);
    device.settle();
    if (c.later == Network::SaysOfflineButAnswers && c.atSignIn != c.later) {
      // Nothing tells the device that the server is back: the user asks again (the banner's Retry).
      device.accounts().retryLoad();
      device.settle();
    }
    EXPECT_FALSE(device.accounts().state().offlineMode);
    EXPECT_FALSE(device.accounts().state().loadError);
    const auto onScreen = shown(device);
    EXPECT_NE(std::find(onScreen.begin(), onScreen.end(), "Bank"), onScreen.end());
    add(device, "Cash");
    EXPECT_FALSE(device.stack().pending.pending());
    const auto onServer = titles(server.snapshot());
    EXPECT_NE(std::find(onServer.begin(), onServer.end(), "Cash"), onServer.end());
    EXPECT_NE(std::find(onServer.begin(), onServer.end(), "Bank"), onServer.end());
  }
}

}  // namespace
}  // namespace tw
