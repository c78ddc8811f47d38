/*
 * Keeps the signed-in user's ledger in step with sign-in, the app lock, the network and the
 * language, and turns edits into saves. evaluate decides, from the user, the lock and the loaded
 * and loading marks, whether to clear, wait or start a load; a load's result counts only if its
 * ticket is still the latest. Every operation edits sync_'s working copy, then commit publishes
 * the touched lists into state_ and saves through the sync. publish rebuilds only the lists named
 * by a bitmask and emits changed_ once.
 */
#include "lib/ledger/accounts_provider.h"

#include <ctime>

#include "lib/auth/local_demo.h"
#include "lib/ledger_model/merge.h"
#include "lib/logging/log.h"

namespace tw {

using ledger::LedgerSnapshot;
using ledger::RecordKind;

namespace {

// Midnight of `nowMs`'s day in the process's time zone (the page's, in the browser build).
double startOfLocalDayMs(double nowMs) {
  // Whole seconds: the fraction of a second is dropped before the conversion to local time.
  const auto seconds = static_cast<std::time_t>(nowMs / 1000);
  std::tm local{};
  localtime_r(&seconds, &local);
  local.tm_hour = local.tm_min = local.tm_sec = 0;
  // -1 lets mktime decide daylight saving for midnight itself instead of reusing the current
  // time's flag, which can differ on a day the clock changes.
  local.tm_isdst = -1;
  return static_cast<double>(std::mktime(&local)) * 1000;
}

Error noUser() { return Error(std::string(kErrNoUser)); }

Error fromRequest(const api::RequestError& error) { return Error(error.code, error.message); }

// An already resolved task carrying `error`, so an operation refused before any edit returns at
// once.
template <class T>
Task<Result<T>> failed(Error error) {
  return resolved(Result<T>(std::move(error)));
}

// The value reaches the caller only if the save succeeded; otherwise the caller gets the save's
// error, while the edit stays in memory.
template <class T>
Task<Result<T>> valueAfter(Task<Result<void>> saved, T value) {
  auto done = co_await saved;
  if (!done) co_return done.error();
  co_return std::move(value);
}

// An own list as published: without an overlay it is the own list itself, shared, not copied.
template <class T, class WithOverlay>
SharedList<T> publishedList(const CowVector<T>& own, const std::vector<T>& overlay, WithOverlay withOverlay) {
  // withOverlay runs only when there is an overlay; without one, the published pointer is the own
  // list's shared one.
  if (overlay.empty()) return own.shared();
  return std::make_shared<const std::vector<T>>(withOverlay());
}

// A message that is empty or holds only spaces, tabs and line breaks gives `fallback`; any other
// message is returned without those characters at either end.
std::string trimmedOr(const std::string& message, std::string_view fallback) {
  const auto first = message.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return std::string(fallback);
  return message.substr(first, message.find_last_not_of(" \t\r\n") - first + 1);
}

}  // namespace

// An exception escaping a task spawned on tasks_ is passed to logError under "ledger.provider".
AccountsProvider::AccountsProvider(Platform& platform, AuthProvider& auth, DisplaySettings& display,
                                   api::ApiClient& api, LedgerSync& sync, api::PendingSyncFlag& pendingSync,
                                   LedgerLoadSteps steps)
    : platform_(platform),
      auth_(auth),
      display_(display),
      api_(api),
      sync_(sync),
      pendingSync_(pendingSync),
      pipeline_(platform, sync, std::move(steps)),
      tasks_([&platform](std::exception_ptr error) { logError(platform, "ledger.provider", error); }) {
  // The language is read before the first publish because the account list is built with it.
  language_ = display_.state().language;
  publish(kAllLists);
}

// Ended before any member is destroyed, so a suspended coroutine stops at its next await instead
// of reaching members that are gone.
AccountsProvider::~AccountsProvider() { lifetime_.end(); }

void AccountsProvider::start() {
  // Every handler is attached before the closing evaluate, which then handles the state as it
  // already is.
  authChanged_ = auth_.changed().subscribe([this] { evaluate(); });
  displayChanged_ = display_.changed().subscribe([this] { languageChanged(); });
  reachability_ = api_.subscribeApiReachability([this](std::optional<bool> value) { reachabilityChanged(value); });
  // The device's network coming back counts too: when the server answered all along (on this
  // machine or the local network, with the device reporting no network), reachability never
  // changed.
  onlineChanged_ = platform_.onlineChanged().subscribe([this](bool online) {
    if (online) reconnected();
  });
  // Another device's changes merged into the working copy reach the screens here, with all lists
  // republished.
  workingReplaced_ = sync_.workingReplaced().subscribe([this] { publish(kAllLists); });
  evaluate();
}

std::optional<std::string> AccountsProvider::uid() const {
  if (!auth_.state().user) return std::nullopt;
  return auth_.state().user->uid;
}

EditContext AccountsProvider::editContext() const {
  return EditContext{platform_.nowMs(), ledgerReadContext(platform_).random};
}

// ---- loading ------------------------------------------------------------------------------------

void AccountsProvider::evaluate() {
  // A repeated call with the same user and generation starts no second load; it runs at start, on
  // each sign-in change and after retryLoad.
  const auto user = uid();
  if (!user) {
    ++loadTicket_;  // a load still running is for nobody now
    loading_.reset();
    pendingSync_.set(false);
    sync_.release();
    sync_.copies().forgetUnstoredPending();
    // Nothing to undo, since no ledger is loaded, ready is already set, and there is no error and
    // no offline mode: no publish and no emit.
    if (!loaded_ && state_.ready && !state_.loadError && !state_.offlineMode) return;  // nothing held
    state_.loadError.reset();
    state_.offlineMode = false;
    // With nobody signed in, ready is true so screens stop waiting.
    state_.ready = true;
    clearLedger();  // which publishes
    return;
  }
  // Another user's ledger is never shown to, or saved for, this one.
  sync_.hold(*user);
  if (loaded_ && loaded_->uid != *user) clearLedger();
  // While locked nothing loads; a ledger already loaded stays ready, and only an unloaded screen
  // is set waiting.
  if (contentLocked_()) {
    if (!loaded_ && state_.ready) {
      state_.ready = false;
      changed_.emit();
    }
    return;
  }
  const int generation = state_.loadGeneration;
  // Already loaded for this user at this generation, so only ready is repaired.
  if (loaded_ && loaded_->uid == *user && loaded_->generation == generation) {
    if (!state_.ready) {
      state_.ready = true;
      changed_.emit();
    }
    return;
  }
  // The same load is under way, and its result arrives through load.
  if (loading_ && loading_->uid == *user && loading_->generation == generation) return;
  state_.ready = false;
  state_.loadError.reset();
  state_.offlineMode = false;
  changed_.emit();
  loading_ = LoadedMark{*user, generation};
  // The pre-incremented ticket makes this the only load whose result counts; an earlier one finds
  // the ticket moved on and drops its result.
  tasks_.spawn(load(*user, generation, ++loadTicket_));
  recheckPendingSync();
}

Task<void> AccountsProvider::load(std::string uid, int generation, std::uint64_t ticket) {
  auto loaded = co_await pipeline_.runLedgerLoadPipeline(uid, language_);
  if (ticket != loadTicket_) co_return;  // the user, generation or lock changed meanwhile
  loading_.reset();
  if (!loaded) {
    logError(platform_, "ledger.load", Error(loaded.error().code, loaded.error().message));
    // A blank error message becomes kLoadFailed. ready is set so the screen shows the error
    // instead of waiting.
    state_.loadError = trimmedOr(loaded.error().message, kLoadFailed);
    state_.ready = true;
    changed_.emit();
    co_return;
  }
  // The mark is set only on success, so after a failure a later evaluate for the same generation
  // starts a new load.
  loaded_ = LoadedMark{uid, generation};
  state_.offlineMode = loaded->offline;
  state_.ready = true;
  publish(kAllLists);
  recheckPendingSync();
  // The backup runs as its own task, only after an online load and only if the step is provided,
  // so the load does not wait for it.
  if (!loaded->offline && pipeline_.steps().runAutomaticBackup) tasks_.spawn(pipeline_.steps().runAutomaticBackup(uid));
}

void AccountsProvider::clearLedger() {
  // Dropping the mark makes the next evaluate load again; the lists published are whatever the
  // sync's working copy holds at this point.
  loaded_.reset();
  publish(kAllLists);
}

void AccountsProvider::retryLoad() {
  state_.loadError.reset();
  // A new generation no longer matches loaded_ or loading_, so evaluate starts a fresh load, and
  // its new ticket makes a load still running for the old generation drop its result.
  ++state_.loadGeneration;
  changed_.emit();
  evaluate();
}

void AccountsProvider::setLoadError(std::optional<std::string> error) {
  // Only records the error and notifies; nothing is loaded again.
  state_.loadError = std::move(error);
  changed_.emit();
}

void AccountsProvider::recheckPendingSync() {
  const auto user = uid();
  // False with nobody signed in and always false for the local demo user.
  pendingSync_.set(user && !auth::isLocalDemoUid(*user) && sync_.copies().hasPendingOfflineLedger(*user));
}

void AccountsProvider::reachabilityChanged(std::optional<bool> reachable) {
  // Only a change to true from false or unknown counts; true after true, or any change to false or
  // unknown, does nothing.
  const bool cameBack = reachable == true && reachable_ != true;
  reachable_ = reachable;
  if (cameBack) reconnected();
}

void AccountsProvider::reconnected() {
  const auto user = uid();
  if (!user || contentLocked_()) return;
  // After an offline or failed load the ledger is loaded in full again; otherwise it is refreshed
  // from the server once it is loaded for this user.
  if (state_.offlineMode || state_.loadError) {
    retryLoad();
    return;
  }
  // A load still in flight, or no ledger for this user yet: nothing to refresh.
  if (!loaded_ || loaded_->uid != *user) return;
  // What other devices wrote while this one was away comes in, and what waits here goes out.
  tasks_.spawn([](AccountsProvider& self, std::string user) -> Task<void> {
    co_await self.sync_.refreshFromServer(user);
    self.recheckPendingSync();
  }(*this, *user));
}

void AccountsProvider::languageChanged() {
  const std::string language = display_.state().language;
  if (language == language_) return;
  language_ = language;
  // language_ is set first so the accounts are rebuilt for the new language; the other lists keep
  // their pointers.
  publish(bit(RecordKind::Account));  // title order is the language's
  const auto user = uid();
  if (!user || !loaded_) return;
  const auto& steps = pipeline_.steps();
  // Renaming edits the working categories in place. An error is logged; true means something was
  // renamed and is saved in the background; false leaves nothing to save.
  if (steps.relocalizeCategories) {
    auto renamed = steps.relocalizeCategories(sync_.editWorking().categories.mut(), language);
    if (!renamed) {
      logError(platform_, "ledger.relocalizeCategoriesOnLanguage", renamed.error());
    } else if (*renamed) {
      tasks_.spawn([](AccountsProvider& self) -> Task<void> {
        auto saved = co_await self.commit(bit(RecordKind::Category));
        if (!saved) logError(self.platform_, "ledger.relocalizeCategoriesOnLanguage", saved.error());
      }(*this));
    }
  }
  // When the demo-seed step reports the local demo user's seed out of date, the ledger is loaded
  // again.
  if (auth::isLocalDemoUid(*user) && steps.demoSeedIsCurrent && !steps.demoSeedIsCurrent(*user)) retryLoad();
}

// ---- publishing and saving ----------------------------------------------------------------------

void AccountsProvider::publish(Changed lists) {
  const LedgerSnapshot& own = sync_.working();
  // Example: removeAccount passes the Account, Transaction and RecurringRule bits, so only those
  // three lists get new pointers and the other six keep theirs; kAllLists has a bit for every
  // record kind.
  auto changedList = [lists](RecordKind kind) { return (lists & bit(kind)) != 0; };
  // Accounts get a new vector whenever their bit is set, built with language_, even without an
  // overlay.
  if (changedList(RecordKind::Account))
    state_.accounts =
        std::make_shared<const std::vector<ledger::Account>>(publishedAccounts(own.accounts, overlay_, language_));
  if (changedList(RecordKind::Transaction)) {
    state_.transactions = publishedList(own.transactions, overlay_.transactions,
                                        [&] { return publishedTransactions(own.transactions, overlay_); });
  }
  if (changedList(RecordKind::Category)) {
    state_.categories = publishedList(own.categories, overlay_.categories,
                                      [&] { return publishedCategories(own.categories, overlay_); });
  }
  if (changedList(RecordKind::AccountGroup)) state_.groupDefinitions = own.groupDefinitions.shared();
  if (changedList(RecordKind::RecurringRule)) state_.recurringRules = own.recurringRules.shared();
  if (changedList(RecordKind::TagDefinition)) state_.tagDefinitions = own.tagDefinitions.shared();
  if (changedList(RecordKind::FinanceCategorizationRule))
    state_.financeCategorizationRules = own.financeCategorizationRules.shared();
  if (changedList(RecordKind::SavingsGoal)) state_.savingsGoals = own.savingsGoals.shared();
  if (changedList(RecordKind::DebtPlan)) state_.debtPlans = own.debtPlans.shared();
  // One notification per publish, however many lists changed.
  changed_.emit();
}

Task<Result<void>> AccountsProvider::commit(Changed lists) {
  // Published before the save starts, so screens show the change while it is being saved.
  publish(lists);
  return save();
}

Task<Result<void>> AccountsProvider::save() {
  const auto user = uid();
  if (!user) co_return noUser();
  // The sync sends the working copy as it is when the save's turn comes; another device's
  // changes that it merges in reach the screens through workingReplaced.
  auto saved = co_await sync_.saveLedgerSnapshot(*user);
  // A failed save is reported, but the change stays in the working copy and in the published
  // lists.
  if (!saved) co_return fromRequest(saved.error());
  recheckPendingSync();
  co_return Ok{};
}

// ---- operations ---------------------------------------------------------------------------------

Task<Result<std::string>> AccountsProvider::addAccount(ledger::Account account) {
  if (!uid()) return failed<std::string>(noUser());
  // The change is made in the working copy before commit; the start of the local day comes from
  // the platform clock.
  std::string id =
      tw::addAccount(sync_.editWorking(), std::move(account), editContext(), startOfLocalDayMs(platform_.nowMs()));
  return valueAfter(commit(bit(RecordKind::Account)), std::move(id));
}

Task<Result<void>> AccountsProvider::updateAccount(ledger::Account account) {
  if (!uid()) return failed<void>(noUser());
  if (auto updated = tw::updateAccount(sync_.editWorking(), std::move(account)); !updated)
    return failed<void>(updated.error());
  return commit(bit(RecordKind::Account));
}

Task<Result<void>> AccountsProvider::removeAccount(std::string accountId) {
  if (!uid()) return failed<void>(noUser());
  if (auto removed = tw::removeAccount(sync_.editWorking(), accountId); !removed) return failed<void>(removed.error());
  // Transactions and recurring rules are republished along with accounts, as lists this removal
  // may change.
  return commit(bit(RecordKind::Account) | bit(RecordKind::Transaction) | bit(RecordKind::RecurringRule));
}

Task<Result<ledger::Transaction>> AccountsProvider::addTransaction(ledger::Transaction transaction) {
  if (!uid()) return failed<ledger::Transaction>(noUser());
  ledger::Transaction stored = tw::addTransaction(sync_.editWorking(), std::move(transaction), editContext());
  return valueAfter(commit(bit(RecordKind::Transaction)), std::move(stored));
}

Task<Result<void>> AccountsProvider::updateTransaction(ledger::Transaction transaction) {
  if (!uid()) return failed<void>(noUser());
  if (auto updated = tw::updateTransaction(sync_.editWorking(), std::move(transaction)); !updated)
    return failed<void>(updated.error());
  return commit(bit(RecordKind::Transaction));
}

Task<Result<void>> AccountsProvider::removeTransaction(std::string transactionId) {
  if (!uid()) return failed<void>(noUser());
  // Its result is not checked: the commit runs whether or not a transaction was removed.
  tw::removeTransaction(sync_.editWorking(), transactionId);
  return commit(bit(RecordKind::Transaction));
}

Task<Result<void>> AccountsProvider::addGroup(std::string title) {
  // Unlike the operations that return a value, no user or nothing added yields success without a
  // publish or a save.
  if (!uid() || !tw::addGroup(sync_.editWorking(), title, editContext())) return resolved(Result<void>(Ok{}));
  return commit(bit(RecordKind::AccountGroup));
}

Task<Result<void>> AccountsProvider::removeGroup(std::string groupId) {
  // Save::No means nothing changed, so the result is success with no publish and no save.
  if (!uid() || tw::removeGroup(sync_.editWorking(), groupId) == Save::No) return resolved(Result<void>(Ok{}));
  return commit(bit(RecordKind::AccountGroup) | bit(RecordKind::Account));
}

Task<Result<std::string>> AccountsProvider::addCategory(NewCategory category) {
  if (!uid()) return failed<std::string>(noUser());
  auto id = tw::addCategory(sync_.editWorking(), category, editContext(), language_);
  if (!id) return failed<std::string>(id.error());
  return valueAfter(commit(bit(RecordKind::Category)), std::move(id).value());
}

Task<Result<void>> AccountsProvider::removeCategory(std::string categoryId) {
  if (!uid() || tw::removeCategory(sync_.editWorking(), categoryId) == Save::No) return resolved(Result<void>(Ok{}));
  return commit(bit(RecordKind::Category) | bit(RecordKind::Transaction) | bit(RecordKind::RecurringRule));
}

Task<Result<std::string>> AccountsProvider::addTag(std::string title) {
  if (!uid()) return failed<std::string>(noUser());
  auto id = tw::addTag(sync_.editWorking(), title, editContext(), language_);
  if (!id) return failed<std::string>(id.error());
  return valueAfter(commit(bit(RecordKind::TagDefinition)), std::move(id).value());
}

Task<Result<void>> AccountsProvider::updateTag(std::string tagId, std::string title) {
  if (!uid()) return failed<void>(noUser());
  if (auto updated = tw::updateTag(sync_.editWorking(), tagId, title, language_); !updated)
    return failed<void>(updated.error());
  return commit(bit(RecordKind::TagDefinition));
}

Task<Result<void>> AccountsProvider::removeTag(std::string tagId) {
  if (!uid() || tw::removeTag(sync_.editWorking(), tagId) == Save::No) return resolved(Result<void>(Ok{}));
  return commit(bit(RecordKind::TagDefinition) | bit(RecordKind::Transaction));
}

Task<Result<ledger::RecurringRule>> AccountsProvider::addRecurringRule(ledger::RecurringRule rule) {
  if (!uid()) return failed<ledger::RecurringRule>(noUser());
  ledger::RecurringRule stored = tw::addRecurringRule(sync_.editWorking(), std::move(rule), editContext());
  return valueAfter(commit(bit(RecordKind::RecurringRule)), std::move(stored));
}

Task<Result<void>> AccountsProvider::updateRecurringRule(ledger::RecurringRule rule) {
  if (!uid()) return failed<void>(noUser());
  if (auto updated = tw::updateRecurringRule(sync_.editWorking(), std::move(rule)); !updated)
    return failed<void>(updated.error());
  return commit(bit(RecordKind::RecurringRule));
}

Task<Result<void>> AccountsProvider::removeRecurringRule(std::string ruleId) {
  if (!uid() || tw::removeRecurringRule(sync_.editWorking(), ruleId) == Save::No) return resolved(Result<void>(Ok{}));
  return commit(bit(RecordKind::RecurringRule));
}

Task<Result<void>> AccountsProvider::removeRecurringRules(std::vector<std::string> ruleIds) {
  if (!uid() || tw::removeRecurringRules(sync_.editWorking(), ruleIds) == Save::No) return resolved(Result<void>(Ok{}));
  return commit(bit(RecordKind::RecurringRule));
}

Task<void> AccountsProvider::syncRecurringTransactions() {
  const auto user = uid();
  const auto& apply = pipeline_.steps().applyDueRecurringRules;
  if (!user || !apply) co_return;
  // The step works on the draft, and the working copy changes only through applyChange, after the
  // step reports that something was due.
  WorkingDraft draft = sync_.draft();
  auto applied = apply(draft.after, platform_.nowMs());
  if (!applied) {
    logError(platform_, "recurring.sync", applied.error());
    co_return;
  }
  // Nothing was due: no publish and no save.
  if (!*applied) co_return;
  sync_.applyChange(std::move(draft));
  publish(bit(RecordKind::RecurringRule) | bit(RecordKind::Transaction));
  // Saved directly rather than through save(), so the pending flag is not read again here.
  auto saved = co_await sync_.saveLedgerSnapshot(*user);
  if (!saved) logError(platform_, "recurring.sync", fromRequest(saved.error()));
}

Task<Result<void>> AccountsProvider::restoreFromSnapshot(LedgerSnapshot snapshot) {
  const auto user = uid();
  if (!user) co_return noUser();
  auto replaced = co_await sync_.replaceLedgerSnapshot(*user, std::move(snapshot));
  if (!replaced) co_return fromRequest(replaced.error());
  // The user changed during the replacement, so nothing is published for the new user, yet the
  // replacement itself succeeded.
  if (uid() != user) co_return Ok{};
  publish(kAllLists);
  recheckPendingSync();
  co_return Ok{};
}

Task<Result<std::string>> AccountsProvider::shareAccount(std::string) {
  if (!uid()) return failed<std::string>(noUser());
  // Every signed-in call fails with kErrJointSharingUnavailable.
  return failed<std::string>(Error(std::string(kErrJointSharingUnavailable)));
}

std::optional<JointMeta> AccountsProvider::jointMetaForAccount(const std::string&) const { return std::nullopt; }

bool AccountsProvider::canEditAccount(const std::string&) const { return true; }

}  // namespace tw
