#pragma once
// The signed-in user's ledger while the application runs: loaded once per sign-in through the
// load pipeline, held in memory, published to screens, and changed only through the operations
// below. Each operation changes the in-memory lists at once and then saves the whole snapshot
// (local copies, then the server or the pending entry); it completes when that save has, and
// passes its failure on without undoing the change.
//
// The published lists are shared and immutable: a state copy costs nine pointer copies, and a
// list that an operation did not touch keeps its identity, so a screen that selects it does not
// re-render.
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "lib/api/api_client.h"
#include "lib/api/pending_sync_flag.h"
#include "lib/auth/auth_provider.h"
#include "lib/core/lifetime.h"
#include "lib/core/signal.h"
#include "lib/core/task_scope.h"
#include "lib/ledger/ledger_edits.h"
#include "lib/ledger/ledger_load_pipeline.h"
#include "lib/ledger/ledger_sync.h"
#include "lib/ledger/published_lists.h"
#include "lib/settings/display_settings.h"

namespace tw {

inline constexpr std::string_view kErrNoUser = "AccountsProvider: no user";
inline constexpr std::string_view kErrJointSharingUnavailable = "AccountsProvider: joint sharing unavailable";
inline constexpr std::string_view kLoadFailed = "failed";

template <class T>
using SharedList = std::shared_ptr<const std::vector<T>>;

struct AccountsState {
  bool ready = false;  // a load for the current user has finished, or nobody is signed in
  std::optional<std::string> loadError;
  bool offlineMode = false;  // the last load came from the local copies
  int loadGeneration = 0;
  SharedList<ledger::Account> accounts;  // in title order
  SharedList<ledger::Transaction> transactions;
  SharedList<ledger::Category> categories;
  SharedList<ledger::AccountGroup> groupDefinitions;
  SharedList<ledger::RecurringRule> recurringRules;
  SharedList<ledger::TagDefinition> tagDefinitions;
  SharedList<ledger::FinanceCategorizationRule> financeCategorizationRules;
  SharedList<ledger::SavingsGoal> savingsGoals;
  SharedList<ledger::DebtPlan> debtPlans;
  bool operator==(const AccountsState&) const = default;
};

// A shared ledger's identity for one of its accounts.
struct JointMeta {
  std::string spaceId;
  std::string role;
  double revision = 0;
};

class AccountsProvider {
 public:
  // Its coroutines stop at their next await once it is gone (task.h).
  LifetimeToken taskLifetime() const { return lifetime_.token(); }

  AccountsProvider(Platform& platform, AuthProvider& auth, DisplaySettings& display, api::ApiClient& api,
                   LedgerSync& sync, api::PendingSyncFlag& pendingSync, LedgerLoadSteps steps = {});
  ~AccountsProvider();
  AccountsProvider(const AccountsProvider&) = delete;
  AccountsProvider& operator=(const AccountsProvider&) = delete;

  // Follows the signed-in user, the network and the language from now on.
  void start();

  const AccountsState& state() const { return state_; }
  Signal<>& changed() { return changed_; }
  // The own lists, always the latest (operations build on these, not on the published copy).
  const ledger::LedgerSnapshot& ownLedger() const { return sync_.working(); }

  // Whether content is hidden by the app lock: nothing loads while it is.
  void setContentLocked(std::function<bool()> locked) { contentLocked_ = std::move(locked); }

  Task<Result<std::string>> addAccount(ledger::Account account);
  Task<Result<void>> updateAccount(ledger::Account account);
  Task<Result<void>> removeAccount(std::string accountId);
  Task<Result<ledger::Transaction>> addTransaction(ledger::Transaction transaction);
  Task<Result<void>> updateTransaction(ledger::Transaction transaction);
  Task<Result<void>> removeTransaction(std::string transactionId);
  Task<Result<void>> addGroup(std::string title);
  Task<Result<void>> removeGroup(std::string groupId);
  Task<Result<std::string>> addCategory(NewCategory category);
  Task<Result<void>> removeCategory(std::string categoryId);
  Task<Result<std::string>> addTag(std::string title);
  Task<Result<void>> updateTag(std::string tagId, std::string title);
  Task<Result<void>> removeTag(std::string tagId);
  Task<Result<ledger::RecurringRule>> addRecurringRule(ledger::RecurringRule rule);
  Task<Result<void>> updateRecurringRule(ledger::RecurringRule rule);
  Task<Result<void>> removeRecurringRule(std::string ruleId);
  Task<Result<void>> removeRecurringRules(std::vector<std::string> ruleIds);
  // Due recurring payments made now; failures are logged, never passed on.
  Task<void> syncRecurringTransactions();
  // Replaces the server's ledger with `snapshot` and shows it (restore, import, erase).
  Task<Result<void>> restoreFromSnapshot(ledger::LedgerSnapshot snapshot);

  // Shared ledgers are not built yet: no account belongs to one.
  Task<Result<std::string>> shareAccount(std::string accountId);
  std::optional<JointMeta> jointMetaForAccount(const std::string& accountId) const;
  bool canEditAccount(const std::string& accountId) const;

  // Clears the load error and loads again.
  void retryLoad();
  void setLoadError(std::optional<std::string> error);
  // Reads again whether a pending entry waits (after a flush elsewhere), for the network status.
  void recheckPendingSync();

 private:
  // Which lists an operation changed, by record kind.
  using Changed = unsigned;
  static constexpr Changed bit(ledger::RecordKind kind) { return 1u << static_cast<unsigned>(kind); }
  static constexpr Changed kAllLists = (1u << ledger::kRecordKindCount) - 1;

  void evaluate();
  Task<void> load(std::string uid, int generation, std::uint64_t ticket);
  void publish(Changed lists);
  void clearLedger();
  // The save step: the working copy through the save path.
  Task<Result<void>> save();
  // A change already made in memory, published and saved.
  Task<Result<void>> commit(Changed lists);
  std::optional<std::string> uid() const;
  EditContext editContext() const;
  void languageChanged();
  void reachabilityChanged(std::optional<bool> reachable);
  // The server is back (it answered, or the device's network returned).
  void reconnected();

  Platform& platform_;
  AuthProvider& auth_;
  DisplaySettings& display_;
  api::ApiClient& api_;
  LedgerSync& sync_;
  api::PendingSyncFlag& pendingSync_;
  LedgerLoadPipeline pipeline_;
  std::function<bool()> contentLocked_ = [] { return false; };

  SharedLedgerOverlay overlay_;  // empty until shared ledgers exist
  struct LoadedMark {
    std::string uid;
    int generation = 0;
  };
  std::optional<LoadedMark> loaded_;
  std::optional<LoadedMark> loading_;
  std::uint64_t loadTicket_ = 0;
  std::string language_;
  std::optional<bool> reachable_;
  AccountsState state_;
  Signal<> changed_;
  Subscription authChanged_, displayChanged_, reachability_, onlineChanged_, workingReplaced_;
  TaskScope tasks_;
  // Last, so that it ends first: the coroutines above stop with it (task.h).
  Lifetime lifetime_;
};

}  // namespace tw
