/*
 * Loads one user's ledger through the sync object, then completes it on a draft of the held
 * working copy: category presets, default tags, the demo ledger for the local demo user, and due
 * recurring rules. Each step is optional and raises `needsSave` when it changed anything. Failed
 * steps are only logged, so only the first load can end with an error. Saves go through
 * `saveLogged`, which lays the draft over the working copy and hands back a fresh draft. The
 * result is the working copy as it stands at the end, with the loaded offline flag.
 */
#include "lib/ledger/ledger_load_pipeline.h"

#include "lib/auth/local_demo.h"
#include "lib/logging/log.h"

namespace tw {

using ledger::LedgerSnapshot;

// The draft is taken afresh after the save whether it succeeded or not, so later steps build on
// the laid-over copy. On failure `needsSave` stays true, so the final persist tries again.
Task<void> LedgerLoadPipeline::saveLogged(std::string uid, WorkingDraft& draft, bool& needsSave, const char* scope) {
  if (!sync_.holds(uid)) co_return;  // signed out meanwhile: nothing of this user's is saved
  sync_.applyChange(std::move(draft));
  auto saved = co_await sync_.saveLedgerSnapshot(uid);
  draft = sync_.draft();
  if (!saved) {
    logError(platform_, scope, Error(saved.error().code, saved.error().message));
    co_return;
  }
  needsSave = false;
}

Task<void> LedgerLoadPipeline::seedDemoInTurn(std::string uid, std::string language, WorkingDraft& draft,
                                              bool& needsSave) {
  // The turn is held in a local for the rest of the coroutine, so the check, seed and save below
  // run for one load of this uid at a time.
  const auto turn = co_await demoSeedTurns_[uid].wait();
  LedgerSnapshot& snapshot = draft.after;
  // Another load may have seeded meanwhile: its ledger is the one to keep.
  if (auto stored = co_await sync_.copies().loadCachedLedgerSnapshot(uid); stored && !stored->accounts.empty()) {
    auto categories = std::move(snapshot.categories);
    auto tags = std::move(snapshot.tagDefinitions);
    snapshot = std::move(*stored);
    if (snapshot.categories.empty()) snapshot.categories = std::move(categories);
    if (snapshot.tagDefinitions.empty()) snapshot.tagDefinitions = std::move(tags);
  }
  // A ledger that already has accounts and a current seed is left as it is. Without a
  // `demoSeedIsCurrent` step, any ledger is seeded again.
  if (!snapshot.accounts.empty() && steps_.demoSeedIsCurrent && steps_.demoSeedIsCurrent(uid)) co_return;
  if (!steps_.seedDemoLedger) co_return;
  auto seeded = steps_.seedDemoLedger(snapshot, language);
  if (!seeded) {
    logError(platform_, "ledger.seedDemo", seeded.error());
    co_return;
  }
  if (!*seeded) co_return;
  needsSave = true;
  co_await saveLogged(uid, draft, needsSave, "ledger.seedDemo");
  // The seed is finished only after a successful save. A failed finish sets `needsSave`, so the
  // persist after load saves once more.
  if (needsSave || !steps_.finishDemoSeed) co_return;
  auto finished = co_await steps_.finishDemoSeed(uid);
  if (!finished) {
    logError(platform_, "ledger.seedDemo", finished.error());
    needsSave = true;
  }
}

LedgerResult<LoadedLedger> LedgerLoadPipeline::runLedgerLoadPipeline(std::string uid, std::string language) {
  auto loaded = co_await sync_.loadLedgerSnapshot(uid);
  if (!loaded) co_return loaded.error();
  // The user is no longer held, so the loaded ledger is returned without running any step on it.
  if (!sync_.holds(uid)) co_return std::move(loaded).value();
  WorkingDraft draft = sync_.draft();
  bool needsSave = false;

  if (steps_.mergeCategoryPresets) {
    auto merged = co_await steps_.mergeCategoryPresets(draft.after, language);
    if (!merged) {
      logError(platform_, "ledger.categoryPresets", merged.error());
    } else if (*merged) {
      needsSave = true;
    }
  }
  // Default tags are added only to a ledger with no tags at all.
  if (draft.after.tagDefinitions.empty() && steps_.seedDefaultTags && steps_.seedDefaultTags(draft.after, language))
    needsSave = true;

  if (auth::isLocalDemoUid(uid)) {
    co_await seedDemoInTurn(uid, language, draft, needsSave);
  } else if (needsSave) {
    co_await saveLogged(uid, draft, needsSave, "ledger.seedDefaults");
  }

  if (steps_.applyDueRecurringRules) {
    auto applied = steps_.applyDueRecurringRules(draft.after, platform_.nowMs());
    if (!applied) {
      logError(platform_, "ledger.applyRecurring", applied.error());
    } else if (*applied) {
      needsSave = true;
    }
  }
  if (needsSave) co_await saveLogged(uid, draft, needsSave, "ledger.persistAfterLoad");
  co_return LoadedLedger{sync_.working(), loaded->offline};
}

}  // namespace tw
