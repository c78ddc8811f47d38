// Three devices of one user add, edit and delete transactions of their own and transactions they
// share, in random order, while they lose their network in the ways devices do, come back and
// restart; nothing happens that the application would not do by itself. Once each device has
// come back online twice more, every copy equals the server's, and every edit survived that the
// merge rules say must survive:
//   - a transaction only one device writes ends as that device last left it (its edits change
//     no other device's records, and another device's unchanged copy never undoes them);
//   - a shared transaction ends with a value some device gave it; it is there when nobody
//     deleted it, and when the last thing done to it was an edit (an edit outlives a deletion
//     made at the same time on another device).
//
// TALLYWISE_CONVERGENCE_SEEDS (default 200) and TALLYWISE_CONVERGENCE_FIRST_SEED (default 1) set
// the runs; a failure names its seed, which replays it alone.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <set>

#include "lib/ledger/ledger_device_testing.h"
#include "lib/ledger_model/merge.h"

namespace tw {
namespace {

using testing::LedgerDevice;
using Network = LedgerDevice::Network;

constexpr int kDevices = 3;
constexpr int kSteps = 40;
constexpr int kShared = 4;
constexpr const char* kUid = "me";
constexpr const char* kAccount = "a1";

long fromEnvironment(const char* name, long fallback) {
  const char* value = std::getenv(name);
  return value && *value ? std::strtol(value, nullptr, 10) : fallback;
}

// What the merge rules let the end state be, for one transaction.
struct Expected {
  int owner = -1;  // -1: shared
  // A transaction of one device's: how that device last left it (nullopt: deleted).
  std::optional<double> last;
  // A shared one: every amount it had, whether anyone deleted it, and the last thing done to it.
  std::set<double> amounts;
  bool deleted = false;
  bool lastWasEdit = false;
};

class RandomRun {
 public:
  explicit RandomRun(unsigned seed) : random_(seed) {
    ledger::LedgerSnapshot start;
    ledger::Account cash;
    cash.id = kAccount;
    cash.title = "Cash";
    start.accounts = {cash};
    for (int i = 0; i < kShared; ++i) {
      const std::string id = "shared" + std::to_string(i);
      // (Amounts are positive: the reader drops a transaction of 0.)
      start.transactions.mut().push_back(transaction(id, 1000 + i));
      expected_[id].amounts.insert(1000 + i);
    }
    server_.setSnapshot(start);
    for (int d = 0; d < kDevices; ++d) {
      devices_.push_back(std::make_unique<LedgerDevice>(server_, "device" + std::to_string(d)));
      devices_.back()->signIn(kUid);
    }
  }

  void play() {
    for (int step = 0; step < kSteps; ++step) {
      LedgerDevice& device = *devices_[pick(kDevices)];
      const int roll = pick(100);

      if (roll < 40) {
        edit(device);
      } else if (roll < 55) {
        device.setNetwork(static_cast<Network>(pick(4)));
      } else if (roll < 60) {
        device.restart();
      } else {
        for (int turns = pick(30); turns > 0 && device.platform.runOneTurn(); --turns) {
        }
      }
    }
    // The devices come back online, one after the other, twice: the first round gathers every
    // change on the server, the second brings them to every device.
    for (int round = 0; round < 2; ++round) {
      for (auto& device : devices_) {
        device->setNetwork(Network::Offline);
        device->setNetwork(Network::Online);
        device->settle();
      }
    }
  }

  void check() const {
    const ledger::LedgerSnapshot onServer = server_.snapshot();
    for (int d = 0; d < kDevices; ++d) {
      SCOPED_TRACE("device " + std::to_string(d));
      EXPECT_TRUE(ledger::ledgerSnapshotsEqual(devices_[d]->accounts().ownLedger(), onServer));
      EXPECT_FALSE(devices_[d]->stack().pending.pending());
    }
    std::map<std::string, double> amounts;
    for (const auto& t : onServer.transactions.vector()) {
      EXPECT_TRUE(amounts.emplace(t.id, t.amount).second) << "twice: " << t.id;
    }
    for (const auto& [id, expected] : expected_) {
      SCOPED_TRACE(id);
      const auto found = amounts.find(id);
      const std::optional<double> final = found == amounts.end() ? std::nullopt : std::optional<double>(found->second);
      if (expected.owner >= 0) {
        EXPECT_EQ(final, expected.last);
        continue;
      }
      if (final) {
        EXPECT_TRUE(expected.amounts.contains(*final)) << *final;
      }
      if (!expected.deleted || expected.lastWasEdit) {
        EXPECT_TRUE(final) << "a shared transaction nobody deleted last is gone";
      }
    }
    for (const auto& [id, amount] : amounts) EXPECT_TRUE(expected_.contains(id)) << "from nowhere: " << id;
  }

 private:
  int pick(int count) { return static_cast<int>(random_() % static_cast<unsigned>(count)); }

  static ledger::Transaction transaction(std::string id, double amount) {
    ledger::Transaction t;
    t.id = std::move(id);
    t.accountId = kAccount;
    t.title = "Payment";
    t.amount = amount;
    t.at = 1'700'000'000'000;
    return t;
  }

  void edit(LedgerDevice& device) {
    const int self = deviceIndex(device);
    const double amount = ++lastAmount_;
    // The transactions this device has now, its own and the shared ones.
    std::vector<ledger::Transaction> own, shared;
    for (const auto& t : device.accounts().ownLedger().transactions.vector()) {
      const auto found = expected_.find(t.id);
      if (found == expected_.end()) continue;
      if (found->second.owner == self) own.push_back(t);
      if (found->second.owner < 0) shared.push_back(t);
    }
    const int kind = pick(5);
    if (kind == 0 || (kind <= 2 && own.empty()) || (kind >= 3 && shared.empty())) {
      auto added = device.accounts().addTransaction(transaction("", amount));
      // The id is given as the transaction enters the working copy, before any wait.
      const auto& stored = device.accounts().ownLedger().transactions.vector().back();
      expected_[stored.id] = Expected{self, amount, {}, false, false};
      tasks_.push_back(keep(std::move(added)));
      return;
    }
    const bool onShared = kind >= 3;
    ledger::Transaction target =
        (onShared ? shared : own)[static_cast<std::size_t>(pick(static_cast<int>((onShared ? shared : own).size())))];
    Expected& expected = expected_[target.id];
    const bool remove = kind == 2 || kind == 4;
    if (remove) {
      tasks_.push_back(device.accounts().removeTransaction(target.id));
      expected.last.reset();
      expected.deleted = true;
      expected.lastWasEdit = false;
    } else {
      target.amount = amount;
      tasks_.push_back(device.accounts().updateTransaction(target));
      expected.last = amount;
      expected.amounts.insert(amount);
      expected.lastWasEdit = true;
    }
  }

  static Task<Result<void>> keep(Task<Result<ledger::Transaction>> added) {
    auto done = co_await added;
    if (!done) co_return done.error();
    co_return Ok{};
  }

  int deviceIndex(const LedgerDevice& device) const {
    for (int d = 0; d < kDevices; ++d)
      if (devices_[d].get() == &device) return d;
    return -1;
  }

  std::mt19937 random_;
  testing::FakeLedgerServer server_;
  std::vector<std::unique_ptr<LedgerDevice>> devices_;
  std::map<std::string, Expected> expected_;
  std::vector<Task<Result<void>>> tasks_;
  double lastAmount_ = 0;
};

TEST(LedgerConvergence, ThreeDevicesInRandomOrderLoseNoEdit) {
  const long seeds = fromEnvironment("TALLYWISE_CONVERGENCE_SEEDS", 200);
  const long first = fromEnvironment("TALLYWISE_CONVERGENCE_FIRST_SEED", 1);
  long failed = 0;
  for (long seed = first; seed < first + seeds; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed) + " (TALLYWISE_CONVERGENCE_FIRST_SEED=" + std::to_string(seed) +
                 " TALLYWISE_CONVERGENCE_SEEDS=1 replays it)");
    RandomRun run(static_cast<unsigned>(seed));
    run.play();
    run.check();
    if (::testing::Test::HasFailure()) {
      ++failed;
      break;  // one seed's report is enough to go on
    }
  }
  RecordProperty("failed", static_cast<int>(failed));
}

}  // namespace
}  // namespace tw
