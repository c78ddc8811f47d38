// The ledger provider: loading per signed-in user and generation, publishing, the save step with
// its adoption rule, the pending-sync flag, reconnection, and the operations' session rules.
#include "lib/ledger/accounts_provider.h"

#include <gtest/gtest.h>

#include "lib/ledger/fake_ledger_server.h"
#include "lib/ledger/ledger_stack_testing.h"
#include "lib/ledger/use_accounts.h"
#include "lib/onboarding/onboarding_completion.h"
#include "lib/platform/fake_platform.h"
#include "lib/protocol/ledger.h"
#include "lib/storage/storage_keys.h"
#include "lib/view/renderer.h"

namespace tw {
namespace {

using ledger::LedgerSnapshot;

// Builds an account with only id and title set; tests pass an empty id where the provider is to
// give one, and addAccount's result then carries the id it gave.
ledger::Account account(std::string id, std::string title) {
  ledger::Account a;
  a.id = std::move(id);
  a.title = std::move(title);
  return a;
}

// Builds a transaction whose title, amount and time are fixed, so only the id and the account it
// belongs to vary between calls.
ledger::Transaction transaction(std::string id, std::string accountId) {
  ledger::Transaction t;
  t.id = std::move(id);
  t.accountId = std::move(accountId);
  t.title = "Coffee";
  t.amount = 3;
  t.at = 1'700'000'000'000;
  return t;
}

// Copies the titles in the order the list holds them, so comparing the result checks the published
// order as well as the contents.
std::vector<std::string> titles(const SharedList<ledger::Account>& accounts) {
  std::vector<std::string> out;
  for (const auto& a : *accounts) out.push_back(a.title);
  return out;
}

struct Fixture {
  explicit Fixture(LedgerLoadSteps steps = {}) : stack(platform, "https://ledger.example/api", std::move(steps)) {
    platform.storage()[keys::kLocalDemoDeviceId] = "device-1";
    platform.setNetwork([this](const HttpRequest& request) {
      if (request.url.find("/auth/") == std::string::npos) return server.answer(request);
      const std::string email = protocol::Json::parse(request.body).value("email", "");
      const protocol::TokenAnswer answer{
          "at", std::nullopt, std::nullopt, {email.substr(0, email.find('@')), email, {}, {}, {}}};
      return FakeHost::json(200, protocol::encode(answer));
    });
    // The provider starts only after the network is installed, so any request it makes on start
    // reaches the handler above.
    provider.start();
  }

  FakePlatform platform;
  testing::FakeLedgerServer server;
  testing::LedgerStack stack;
  api::ApiClient& api = stack.api;
  AuthProvider& auth = stack.auth;
  LedgerSync& sync = stack.sync;
  api::PendingSyncFlag& pending = stack.pending;
  AccountsProvider& provider = stack.accounts;

  // ASSERT_TRUE in a void helper returns only from the helper, so a failed sign-in marks the test
  // failed but does not stop the caller.
  void signIn(const std::string& uid) {
    auto signedIn = auth.signIn(uid + "@example.com", "password");
    platform.runUntilIdle();
    ASSERT_TRUE(signedIn.done() && signedIn.result().ok());
  }
  // Drains every queued turn before reading the result, so each save, merge and republish the
  // operation started has finished before the test looks at state.
  template <class T>
  T run(Task<T> task) {
    platform.runUntilIdle();
    EXPECT_TRUE(task.done());
    return task.result();
  }
  const AccountsState& state() const { return provider.state(); }
};

// The expected order shows the sort ignores case and reads digit runs as numbers. "card 2" comes
// before "Card 10" because 2 < 10, although a plain byte comparison would put "Card 10" first,
// since 'C' < 'c'.
TEST(AccountsProvider, LoadsTheSignedInUsersLedgerAndPublishesItSorted) {
  Fixture f;
  // With no user there is nothing to load, so the provider reports ready at once.
  EXPECT_TRUE(f.state().ready);  // nobody signed in
  LedgerSnapshot stored;
  stored.accounts = {account("a1", "Card 10"), account("a2", "card 2"), account("a3", "Épargne")};
  f.server.setSnapshot(stored);
  auto signedIn = f.auth.signIn("u1@example.com", "password");
  f.platform.runUntilIdle();
  ASSERT_TRUE(signedIn.done());
  ASSERT_TRUE(f.state().ready);
  EXPECT_FALSE(f.state().loadError);
  EXPECT_FALSE(f.state().offlineMode);
  EXPECT_EQ(titles(f.state().accounts), (std::vector<std::string>{"card 2", "Card 10", "Épargne"}));
  // Signing out drops the lists.
  auto out = f.auth.signOutUser();
  f.platform.runUntilIdle();
  EXPECT_TRUE(f.state().ready);
  EXPECT_TRUE(f.state().accounts->empty());
}

// Without a user, the adds that return a value fail with "no user", while addGroup and
// removeCategory report success and do nothing.
TEST(AccountsProvider, OperationsNeedAUserAndQuietOnesDoNothingWithout) {
  Fixture f;
  auto added = f.run(f.provider.addAccount(account("", "Cash")));
  ASSERT_FALSE(added.ok());
  EXPECT_EQ(added.error().message, "AccountsProvider: no user");
  auto tag = f.run(f.provider.addTag("Work"));
  EXPECT_EQ(tag.error().message, "AccountsProvider: no user");
  EXPECT_TRUE(f.run(f.provider.addGroup("Home")).ok());
  EXPECT_TRUE(f.run(f.provider.removeCategory("c1")).ok());
  // No request of any kind went out, not even a load.
  EXPECT_TRUE(f.server.seen.empty());
}

TEST(AccountsProvider, EachOperationSavesOnceAndNoOpsDoNotSave) {
  Fixture f;
  f.signIn("u1");
  // (Another account stays: the server keeps a ledger from being emptied through a save.)
  ASSERT_TRUE(f.run(f.provider.addAccount(account("", "Bank"))).ok());
  auto id = f.run(f.provider.addAccount(account("", "Cash")));
  ASSERT_TRUE(id.ok());
  ASSERT_TRUE(f.run(f.provider.addTransaction(transaction("", *id))).ok());
  ASSERT_TRUE(f.run(f.provider.addTransaction(transaction("", *id))).ok());
  // Two account adds and two transaction adds make four PUTs: one save per operation.
  EXPECT_EQ(f.server.count("PUT"), 4u);
  ASSERT_TRUE(f.run(f.provider.removeAccount(*id)).ok());
  EXPECT_EQ(f.server.count("PUT"), 5u);
  // Removing the account took its transactions with it, on the server and in the published state,
  // within that one fifth save.
  EXPECT_TRUE(f.server.snapshot().transactions.empty());
  EXPECT_TRUE(f.state().transactions->empty());
  // A name that is only spaces and removing the group "all" change nothing, so neither sends a
  // PUT.
  ASSERT_TRUE(f.run(f.provider.addGroup("   ")).ok());
  ASSERT_TRUE(f.run(f.provider.removeGroup("all")).ok());
  EXPECT_EQ(f.server.count("PUT"), 5u);
  auto duplicate = f.run(f.provider.addCategory({"Food", std::nullopt, std::nullopt}));
  ASSERT_TRUE(duplicate.ok());
  // " FOOD " is refused as a duplicate of "Food" although its kind differs, so the check trims
  // spaces, ignores case and does not tell kinds apart.
  auto again = f.run(f.provider.addCategory({" FOOD ", ledger::TxKind::Income, std::nullopt}));
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error().message, "ERR_DUPLICATE_CATEGORY");
}

TEST(AccountsProvider, AnEditCopiesOnlyTheListItChangesAndTheSaveCopiesNone) {
  Fixture f;
  f.signIn("u1");
  auto id = f.run(f.provider.addAccount(account("", "Cash")));
  ASSERT_TRUE(id.ok());
  ASSERT_TRUE(f.run(f.provider.addTransaction(transaction("", *id))).ok());
  // The published lists are the provider's own, and a save shares them too.
  EXPECT_EQ(f.state().transactions.get(), &f.provider.ownLedger().transactions.vector());
  const SharedList<ledger::Transaction> transactionsBefore = f.state().transactions;
  const SharedList<ledger::Category> categoriesBefore = f.state().categories;

  // A tag edit leaves the transactions list the very same (screens memoised on it do not render
  // again); the list it changes is a new one, and what was published before stays as it was.
  ASSERT_TRUE(f.run(f.provider.addTag("Work")).ok());
  EXPECT_EQ(f.state().transactions, transactionsBefore);
  EXPECT_EQ(f.state().categories, categoriesBefore);
  EXPECT_EQ(f.state().tagDefinitions->size(), 1u);

  // After a second transaction, the handle kept from before still holds one element while the
  // published list holds two. So the edit built a new list instead of changing the one already
  // handed out.
  ASSERT_TRUE(f.run(f.provider.addTransaction(transaction("", *id))).ok());
  EXPECT_NE(f.state().transactions, transactionsBefore);
  EXPECT_EQ(transactionsBefore->size(), 1u);
  EXPECT_EQ(f.state().transactions->size(), 2u);
  EXPECT_EQ(f.server.snapshot().transactions.size(), 2u);
}

// setSnapshot raises the server's revision, so the next PUT carries a stale revision and gets 409,
// and the provider has to merge. The case with a change made meanwhile starts a second add before
// the first save has settled.
TEST(AccountsProvider, AMergedSaveReachesTheScreenWithChangesMadeMeanwhile) {
  for (bool changedMeanwhile : {false, true}) {
    SCOPED_TRACE(changedMeanwhile);
    Fixture f;
    f.signIn("u1");
    ASSERT_TRUE(f.run(f.provider.addAccount(account("", "Cash"))).ok());
    // Another device adds an account; this device's next save merges it in.
    LedgerSnapshot other = f.server.snapshot();
    other.accounts.push_back(account("other", "Bank"));
    f.server.setSnapshot(other);
    auto first = f.provider.addAccount(account("", "Wallet"));
    std::optional<Task<Result<std::string>>> second;
    if (changedMeanwhile) second = f.provider.addAccount(account("", "Piggy"));
    f.platform.runUntilIdle();
    ASSERT_TRUE(first.done() && first.result().ok());
    if (second) {
      ASSERT_TRUE(second->done() && second->result().ok());
    }
    std::vector<std::string> expected{"Bank", "Cash", "Wallet"};
    // Inserting at index 2 keeps the expected list alphabetical: Bank, Cash, Piggy, Wallet.
    if (changedMeanwhile) expected.insert(expected.begin() + 2, "Piggy");
    EXPECT_EQ(titles(f.state().accounts), expected);
    EXPECT_EQ(f.server.snapshot().accounts.size(), expected.size());
  }
}

TEST(AccountsProvider, LoadFailuresAndOfflineLoads) {
  struct Case {
    const char* name;
    bool online;
    std::optional<std::string> error;
  };
  const Case cases[] = {
      {"online, unreachable, nothing local", true, "Could not connect to server"},
      {"offline, nothing local", false, std::nullopt},
  };
  // Online with the server unreachable, the load ends with an error and no offline mode. Offline,
  // it ends with no error and in offline mode. Each case is ready either way.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.server.unreachable = true;
    f.platform.setOnline(c.online);
    f.signIn("u1");
    EXPECT_TRUE(f.state().ready);
    EXPECT_EQ(f.state().loadError.has_value(), c.error.has_value());
    if (c.error) {
      // A substring match, because the message may carry more than this text; the full message is
      // printed if it fails.
      EXPECT_NE(f.state().loadError->find(*c.error), std::string::npos) << *f.state().loadError;
    }
    EXPECT_EQ(f.state().offlineMode, !c.online);
  }
}

// The automatic backup starts after every load that reached the server, and after no other.
TEST(AccountsProvider, TheAutomaticBackupFollowsLoadsThatReachedTheServer) {
  std::vector<std::string> backups;
  LedgerLoadSteps steps;
  // The step records the uid and resolves at once, so the backup ends within the same drain as the
  // load.
  steps.runAutomaticBackup = [&backups](std::string uid) -> Task<void> {
    backups.push_back(std::move(uid));
    return resolved();
  };
  Fixture f(std::move(steps));
  f.signIn("u1");
  EXPECT_EQ(backups, std::vector<std::string>{"u1"});
  ASSERT_TRUE(f.run(f.provider.addAccount(account("", "Cash"))).ok());
  f.server.unreachable = true;
  // With the server unreachable, the retry falls back to the local copies: offlineMode is set and
  // no backup is recorded.
  f.provider.retryLoad();
  f.platform.runUntilIdle();
  ASSERT_TRUE(f.state().offlineMode);
  EXPECT_EQ(backups, std::vector<std::string>{"u1"}) << "a load from the local copies takes no backup";
  f.server.unreachable = false;
  // Once the server is reachable again, a retry that reaches it records a second backup for the
  // same user.
  f.provider.retryLoad();
  f.platform.runUntilIdle();
  EXPECT_EQ(backups, (std::vector<std::string>{"u1", "u1"}));
}

TEST(AccountsProvider, ReconnectionReloadsAnOfflineLedger) {
  Fixture f;
  f.signIn("u1");
  ASSERT_TRUE(f.run(f.provider.addAccount(account("", "Cash"))).ok());
  f.server.unreachable = true;
  f.provider.retryLoad();
  f.platform.runUntilIdle();
  ASSERT_TRUE(f.state().offlineMode);
  EXPECT_EQ(titles(f.state().accounts), std::vector<std::string>{"Cash"});
  f.server.unreachable = false;
  // Reporting false and then true gives a change to reachable. The generation rising by exactly
  // one shows that change caused a single reload, and that reload left offline mode.
  const int generation = f.state().loadGeneration;
  f.api.noteApiReachability(false);
  f.api.noteApiReachability(true);
  f.platform.runUntilIdle();
  EXPECT_EQ(f.state().loadGeneration, generation + 1);
  EXPECT_FALSE(f.state().offlineMode);
}

TEST(AccountsProvider, PendingChangesRaiseTheFlagUntilTheReconnectionSendsThem) {
  Fixture f;
  f.signIn("u1");
  f.platform.setOnline(false);
  f.server.unreachable = true;
  // The add succeeds although the save cannot be sent, because it lands in the working copy first
  // and raises the pending flag.
  ASSERT_TRUE(f.run(f.provider.addAccount(account("", "Cash"))).ok());
  EXPECT_TRUE(f.pending.pending());
  f.server.unreachable = false;
  // Going back online, with no other call, is enough to send the waiting change and clear the
  // flag.
  f.platform.setOnline(true);
  f.platform.runUntilIdle();
  EXPECT_FALSE(f.pending.pending());
  EXPECT_EQ(f.server.snapshot().accounts.size(), 1u);
}

TEST(AccountsProvider, ALoadForAUserWhoLeftIsDiscarded) {
  Fixture f;
  LedgerSnapshot stored;
  stored.accounts = {account("a1", "Cash")};
  f.server.setSnapshot(stored);
  f.server.unreachable = false;
  // Signed in, then out again before the ledger arrives.
  auto signedIn = f.auth.signIn("u1@example.com", "password");
  f.platform.runUntilIdle();
  ASSERT_TRUE(f.state().ready);
  // The slow answer carries the server's current text and revision, so it differs from a normal
  // load only in when it arrives.
  auto slow = FakeHost::json(200, protocol::LedgerAnswer{f.server.storedText, f.server.revision}.encode(), 5000);
  f.platform.setNetwork([&](const HttpRequest& request) {
    if (request.url.find("/ledger") != std::string::npos) return slow;
    return FakeHost::json(204, "");
  });
  f.provider.retryLoad();
  f.platform.runUntilIdle();
  // ready is false while the retried load waits on the slow ledger answer.
  EXPECT_FALSE(f.state().ready);
  auto out = f.auth.signOutUser();
  // The clock moves past the 5000 given to the slow answer, so it arrives after sign-out and must
  // not be published: accounts stay empty.
  f.platform.advance(6000);
  EXPECT_TRUE(f.state().ready);
  EXPECT_TRUE(f.state().accounts->empty());
}

view::Element AccountCount(const view::NoProps&) {
  const AccountsState& ledger = useAccounts();
  return view::h("p", view::testId("count"), std::to_string(ledger.accounts->size()));
}

// The component shows 0 before sign-in and 1 after an add, so it renders again when the provider
// publishes. Mounted without the provider, it throws logic_error with the exact message.
TEST(AccountsProvider, UseAccountsFollowsTheLedgerAndFailsOutsideTheProvider) {
  Fixture f;
  view::Renderer renderer(f.platform);
  renderer.mount(kAccountsProviderContext.provide(&f.provider, view::component(AccountCount)));
  auto count = [&] { return view::HeadlessDom::textContent(*f.platform.getByTestId("count")); };
  EXPECT_EQ(count(), "0");
  f.signIn("u1");
  ASSERT_TRUE(f.run(f.provider.addAccount(account("", "Cash"))).ok());
  EXPECT_EQ(count(), "1");

  // A separate platform and renderer, so the failing mount shares nothing with the one above.
  FakePlatform elsewhere;
  view::Renderer outside(elsewhere);
  try {
    outside.mount(view::component(AccountCount));
    FAIL() << "useAccounts outside the provider";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "useAccounts must be used within AccountsProvider");
  }
}

}  // namespace
}  // namespace tw
