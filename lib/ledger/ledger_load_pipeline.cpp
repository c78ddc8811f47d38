#include "lib/ledger/ledger_load_pipeline.h"

#include "lib/auth/local_demo.h"
#include "lib/logging/log.h"

namespace tw {

using ledger::LedgerSnapshot;

Task<void> LedgerLoadPipeline::saveLogged(std::string uid, LedgerSnapshot& snapshot, bool& needsSave,
                                          std::string scope) {
  auto saved = co_await sync_.saveLedgerSnapshot(uid, snapshot);
  if (!saved) {
    logError(platform_, scope, Error(saved.error().code, saved.error().message));
    co_return;
  }
  if (saved->changed) snapshot = *saved->snapshot;
  needsSave = false;
}

Task<void> LedgerLoadPipeline::seedDemoInTurn(std::string uid, std::string language, LedgerSnapshot& snapshot,
                                              bool& needsSave) {
  Task<void> previous = resolved();
  if (auto turn = demoSeedTurns_.find(uid); turn != demoSeedTurns_.end()) previous = turn->second;
  Deferred<void> ended;
  demoSeedTurns_.insert_or_assign(uid, ended.task());
  co_await previous;
  // Released however the step ends.
  struct Release {
    Deferred<void> ended;
    ~Release() { ended.resolve(); }
  } release{ended};

  // Another load may have seeded meanwhile: its ledger is the one to keep.
  if (auto stored = co_await sync_.copies().loadCachedLedgerSnapshot(uid); stored && !stored->accounts.empty()) {
    auto categories = std::move(snapshot.categories);
    auto tags = std::move(snapshot.tagDefinitions);
    snapshot = std::move(*stored);
    if (snapshot.categories.empty()) snapshot.categories = std::move(categories);
    if (snapshot.tagDefinitions.empty()) snapshot.tagDefinitions = std::move(tags);
  }
  if (!snapshot.accounts.empty() && steps_.demoSeedIsCurrent && steps_.demoSeedIsCurrent(uid)) co_return;
  if (!steps_.seedDemoLedger) co_return;
  auto seeded = steps_.seedDemoLedger(snapshot, language);
  if (!seeded) {
    logError(platform_, "ledger.seedDemo", seeded.error());
    co_return;
  }
  if (!*seeded) co_return;
  needsSave = true;
  co_await saveLogged(uid, snapshot, needsSave, "ledger.seedDemo");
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
  LedgerSnapshot& snapshot = loaded->snapshot;
  bool needsSave = false;

  if (steps_.mergeCategoryPresets) {
    auto merged = co_await steps_.mergeCategoryPresets(snapshot, language);
    if (!merged) {
      logError(platform_, "ledger.categoryPresets", merged.error());
    } else if (*merged) {
      needsSave = true;
    }
  }
  if (snapshot.tagDefinitions.empty() && steps_.seedDefaultTags && steps_.seedDefaultTags(snapshot, language))
    needsSave = true;

  if (auth::isLocalDemoUid(uid)) {
    co_await seedDemoInTurn(uid, language, snapshot, needsSave);
  } else if (needsSave) {
    co_await saveLogged(uid, snapshot, needsSave, "ledger.seedDefaults");
  }

  if (steps_.applyDueRecurringRules) {
    auto applied = steps_.applyDueRecurringRules(snapshot, platform_.nowMs());
    if (!applied) {
      logError(platform_, "ledger.applyRecurring", applied.error());
    } else if (*applied) {
      needsSave = true;
    }
  }
  if (needsSave) co_await saveLogged(uid, snapshot, needsSave, "ledger.persistAfterLoad");
  co_return std::move(loaded).value();
}

}  // namespace tw
