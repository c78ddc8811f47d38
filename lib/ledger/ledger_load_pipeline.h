#pragma once
// Loading a user's ledger once per sign-in: the snapshot from the server or the local copies,
// then the steps that complete a new or stale ledger (category presets, default tags, the demo
// ledger, due recurring payments), saving once more when any of them changed it. Only the first
// step can fail the load; the others log their failures and leave the ledger as it was.
#include <functional>
#include <map>
#include <string>

#include "lib/core/task.h"
#include "lib/core/turn_queue.h"
#include "lib/ledger/ledger_sync.h"

namespace tw {

// The steps that other features complete. Each changes the snapshot in place and answers whether
// it changed anything; a step left unset is skipped.
struct LedgerLoadSteps {
  // The compiled category presets, or the server's newer catalogue, merged into the categories.
  std::function<Task<Result<bool>>(ledger::LedgerSnapshot& snapshot, std::string language)> mergeCategoryPresets;
  // The default tags, titled in `language`, for a ledger without tags.
  std::function<bool(ledger::LedgerSnapshot& snapshot, std::string language)> seedDefaultTags;
  // For the local demo user: whether the stored demo ledger is of the current seed and language.
  std::function<bool(const std::string& uid)> demoSeedIsCurrent;
  // For the local demo user: builds the demo ledger from the snapshot's categories into it; then,
  // once it is saved, stores the plan goals and budgets and the seed stamp that go with it.
  std::function<Result<bool>(ledger::LedgerSnapshot& snapshot, std::string language)> seedDemoLedger;
  std::function<Task<Result<void>>(std::string uid)> finishDemoSeed;
  // Transactions for recurring rules that fell due, with the rules moved on.
  std::function<Result<bool>(ledger::LedgerSnapshot& snapshot, double nowMs)> applyDueRecurringRules;
  // Preset categories that still carry a default title, titled in `language`.
  std::function<Result<bool>(std::vector<ledger::Category>& categories, std::string language)> relocalizeCategories;
  // After a load that reached the server: the day's automatic backup, when one is due. The
  // provider starts it without waiting for it; it never fails and never shows anything.
  std::function<Task<void>(std::string uid)> runAutomaticBackup;
};

class LedgerLoadPipeline {
 public:
  LedgerLoadPipeline(Platform& platform, LedgerSync& sync, LedgerLoadSteps steps)
      : platform_(platform), sync_(sync), steps_(std::move(steps)) {}

  LedgerResult<LoadedLedger> runLedgerLoadPipeline(std::string uid, std::string language);
  const LedgerLoadSteps& steps() const { return steps_; }

 private:
  // The steps work on a draft of the held working copy, which the user may change meanwhile (the
  // loaded ledger is on screen while the steps run): what they changed is laid over it.
  // Two loads of the same demo user never seed at once: each waits for the one before.
  Task<void> seedDemoInTurn(std::string uid, std::string language, WorkingDraft& draft, bool& needsSave);
  // Lays the draft over the working copy, saves it, and starts a new draft.
  Task<void> saveLogged(std::string uid, WorkingDraft& draft, bool& needsSave, const char* scope);

  Platform& platform_;
  LedgerSync& sync_;
  LedgerLoadSteps steps_;
  std::map<std::string, TurnQueue> demoSeedTurns_;
};

}  // namespace tw
