#include "lib/ledger/ledger_sync.h"

#include <cmath>
#include <stdexcept>
#include <utility>

#include "lib/auth/local_demo.h"
#include "lib/ledger/ledger_cache.h"
#include "lib/ledger_model/merge.h"
#include "lib/logging/log.h"
#include "lib/protocol/endpoints.h"
#include "lib/protocol/ledger.h"

namespace tw {

namespace endpoints = protocol::endpoints;
using api::unexpectedAnswer;
using ledger::LedgerSnapshot;

namespace {

// A ledger request carries or answers the whole ledger. The client's attempt time-outs (5 s, then
// 12 s) are made for small requests: on a slow link they would cut a large ledger off at every
// try, the save would wait as the pending entry, and every flush would fail the same way. Above
// 1 MiB the time-out grows by a second per MiB from the usual 12 s.
std::optional<double> ledgerTimeoutMs(std::size_t bytes) {
  constexpr std::size_t kMiB = std::size_t{1} << 20;
  if (bytes < kMiB) return std::nullopt;
  return api::kAttemptTimeoutMs + 1000.0 * static_cast<double>(bytes / kMiB);
}

// The options of a request that carries `body`.
api::CallOptions carrying(const std::string& body) {
  api::CallOptions options;
  options.timeoutMs = ledgerTimeoutMs(body.size());
  return options;
}

bool isConflict(const api::RequestError& error) {
  return error.kind == api::RequestError::Kind::Api && error.status == 409;
}

bool holdsAnyOfTheMainLists(const LedgerSnapshot& snapshot) {
  return !snapshot.accounts.empty() || !snapshot.groupDefinitions.empty() || !snapshot.transactions.empty() ||
         !snapshot.categories.empty();
}

void logRequestError(Platform& platform, const std::string& scope, const api::RequestError& error) {
  logError(platform, scope, Error(error.code, error.message));
}

std::optional<double> finite(std::optional<double> revision) {
  if (revision && std::isfinite(*revision)) return revision;
  return std::nullopt;
}

constexpr const char* kFlushScope = "offlineLedger.flush";
constexpr const char* kRefreshScope = "ledger.refresh";

const LedgerSnapshot& emptyLedger() {
  static const LedgerSnapshot kEmpty;
  return kEmpty;
}

SharedSnapshot shared(LedgerSnapshot snapshot) { return std::make_shared<const LedgerSnapshot>(std::move(snapshot)); }

}  // namespace

// ---- the held ledger ----------------------------------------------------------------------------

void LedgerSync::hold(const std::string& uid) {
  if (holds(uid)) return;
  held_ = std::make_shared<Held>();
  held_->uid = uid;
}

void LedgerSync::release() {
  if (held_) held_->signedOut = true;
  held_.reset();
}

LedgerSync::HeldPtr LedgerSync::holdFor(const std::string& uid) {
  if (!held_) hold(uid);
  return holds(uid) ? held_ : nullptr;
}

const LedgerSnapshot& LedgerSync::working() const { return held_ ? held_->working : emptyLedger(); }

LedgerSnapshot& LedgerSync::editWorking() {
  if (!held_) throw std::logic_error("LedgerSync: no ledger is held");
  ++held_->version;
  return held_->working;
}

void LedgerSync::applyChange(WorkingDraft draft) {
  if (!held_) return;
  if (held_->version == draft.version) {
    editWorking() = std::move(draft.after);
    return;
  }
  // The working copy moved on meanwhile: the change is what `after` differs in from `before`, and
  // it wins where both touched a record, as this device's newest change.
  LedgerSnapshot merged = ledger::mergeLedgerSnapshots(held_->working, std::move(draft.after), &draft.before);
  editWorking() = std::move(merged);
}

void LedgerSync::replaceWorking(Held& held, LedgerSnapshot working) {
  held.working = std::move(working);
  ++held.version;
  if (held_.get() == &held) workingReplaced_.emit();
}

double LedgerSync::ledgerRevision() const { return held_ && held_->revision ? *held_->revision : 0; }

bool LedgerSync::serverWorthTrying() const { return platform_.isOnline() || api_.apiReachable() == true; }

// ---- reading the server -------------------------------------------------------------------------

LedgerResult<ServerLedger> LedgerSync::fetchServerLedger() {
  api::CallOptions options;
  // The answer is about as large as the last ledger seen.
  if (held_ && held_->base) options.timeoutMs = ledgerTimeoutMs(held_->base->text->size());
  // A base that came from a read is asked about by its validator: when the server still has it,
  // the answer is a 304 instead of the whole ledger again.
  std::optional<ServerLedger> known;
  if (held_ && held_->base && held_->base->etag && held_->revision) {
    known = ServerLedger{held_->base->snapshot, *held_->revision, held_->base->text, held_->base->etag};
    options.headers.set("If-None-Match", *known->etag);
  }
  // Sent and read apart (not with call()): a 304 answers the copy this device has.
  auto body = co_await api_.send(endpoints::getLedger, {}, std::move(options));
  if (!body) co_return body.error();
  if (body->notModified) {
    if (!known) co_return unexpectedAnswer("304 Not Modified to a read that named no copy");
    co_return std::move(*known);
  }
  auto answer = api::readAnswer<protocol::LedgerAnswer>(body->body);
  if (!answer) co_return answer.error();
  auto snapshot = ledger::parseLedgerSnapshot(answer->snapshot, ledgerReadContext(platform_));
  if (!snapshot) co_return unexpectedAnswer(snapshot.error().message);
  co_return ServerLedger{shared(std::move(snapshot).value()), answer->revision,
                         std::make_shared<const std::string>(std::move(answer->snapshot)), std::move(body->etag)};
}

LedgerResult<bool> LedgerSync::pull(HeldPtr held) {
  auto server = co_await fetchServerLedger();
  if (!server) co_return server.error();
  // Named locals for every argument of a co_await: GCC 12 destroys temporaries there twice.
  ServerLedger read = std::move(server).value();
  if (current(held)) co_await adoptRead(held, std::move(read));
  co_return held->unsent();
}

Task<void> LedgerSync::adoptRead(HeldPtr held, ServerLedger server) {
  ServerCopy copy{std::move(server.snapshot), std::move(server.text), std::move(server.etag)};
  const LedgerSnapshot& remote = *copy.snapshot;
  bool unsent = held->unsent();
  LedgerSnapshot working;
  if (held->loaded) {
    // This device's changes since the base, laid over the server's copy.
    const LedgerSnapshot* base = held->base ? held->base->snapshot.get() : nullptr;
    working = unsent ? ledger::mergeLedgerSnapshots(remote, held->working, base) : remote;
  } else {
    // The first read since sign-in: what this device kept goes over the server's copy (the
    // accounts of the older local format when the server has nothing yet, the pending entry),
    // and so do edits made before the read (after a load that failed).
    working = remote;
    if (!holdsAnyOfTheMainLists(remote)) {
      if (auto legacy = copies_.loadLegacyLedgerSnapshot(held->uid)) {
        working = ledger::mergeLedgerSnapshots(std::move(working), std::move(*legacy), nullptr);
        unsent = true;
      }
    }
    auto pending = co_await copies_.loadPendingOfflineLedgerEntry(held->uid);
    if (!current(held)) co_return;
    if (pending) {
      auto combined = ledger::combineRemoteAndPending(std::move(working), &pending->snapshot,
                                                      pending->base ? &*pending->base : nullptr);
      working = std::move(combined.snapshot);
      if (combined.isRemote) {
        copies_.clearPendingOfflineLedger(held->uid);  // an empty entry never wipes a filled ledger
      } else {
        unsent = true;
      }
    }
    if (held->unsent()) {
      working = ledger::mergeLedgerSnapshots(std::move(working), held->working, nullptr);
      unsent = true;
    }
    held->loaded = true;
  }
  held->revision = finite(server.revision).value_or(0);
  ++held->reads;
  replaceWorking(*held, std::move(working));
  if (!unsent) held->serverVersion = held->version;
  co_await rememberBase(held, copy);
  // Unsent changes are stored by the write that sends them.
  if (!unsent && current(held)) co_await storeWorking(held, copy.text);
}

// ---- the local copies ---------------------------------------------------------------------------

Task<void> LedgerSync::rememberBase(HeldPtr held, ServerCopy copy) {
  auto displaced = std::exchange(held->base, copy);
  // A read answered "not modified" hands back the base itself, which is stored already.
  if (!displaced || displaced->text != copy.text) {
    co_await copies_.cacheLedgerServerSnapshot(held->uid, std::move(copy.text), held->revision);
    undoIfReleased(held);
  }
  // Let go of a slice at a time: the base may be the last holder of 100,000 transactions.
  if (displaced) co_await releaseLedgerInSlices(platform_, std::move(displaced->snapshot));
}

Task<void> LedgerSync::becomeServerCopy(HeldPtr held, ServerCopy copy) {
  // The demo user has no server: the working copy alone is kept.
  const bool demo = auth::isLocalDemoUid(held->uid);
  held->loaded = true;
  replaceWorking(*held, *copy.snapshot);
  held->serverVersion = held->version;
  if (!demo) {
    copies_.clearPendingOfflineLedger(held->uid);
    held->parkedVersion = 0;
  }
  co_await storeWorking(held, copy.text);
  if (current(held) && !demo) co_await rememberBase(held, std::move(copy));
}

Task<void> LedgerSync::storeWorking(HeldPtr held, SharedText text) {
  co_await copies_.cacheLedgerSnapshot(held->uid, std::move(text), held->revision);
  undoIfReleased(held);
}

Task<void> LedgerSync::park(HeldPtr held, SharedText workingText) {
  SharedText baseText;
  if (held->base) baseText = held->base->text;
  co_await copies_.setPendingOfflineLedger(held->uid, std::move(workingText), std::move(baseText));
  undoIfReleased(held);
}

void LedgerSync::undoIfReleased(const HeldPtr& held) {
  // Encrypting a large copy takes turns, during which the user may sign out; the sign-out has
  // removed the user's copies, and what was still being written must not bring them back. A
  // demo user's copy stays at sign-out, and a user signed in again holds the ledger anew.
  if (!held->signedOut || holds(held->uid) || auth::isLocalDemoUid(held->uid)) return;
  clearCachedLedgerSnapshot(platform_, held->uid);
  copies_.clearPendingOfflineLedger(held->uid);
}

Task<bool> LedgerSync::useLocalCopies(HeldPtr held) {
  const std::string uid = held->uid;
  std::optional<LedgerSnapshot> found;
  std::optional<LedgerSnapshot> base;
  bool unsent = true;
  bool parked = false;
  bool legacy = false;
  if (auto pending = co_await copies_.loadPendingOfflineLedgerEntry(uid)) {
    found = std::move(pending->snapshot);
    base = std::move(pending->base);
    parked = true;
  } else if (auto stored = co_await copies_.loadCachedLedgerSnapshot(uid)) {
    found = std::move(stored);
  } else if ((found = copies_.loadLegacyLedgerSnapshot(uid))) {
    legacy = true;
  }
  if (!found || !current(held)) co_return false;
  if (!base && !legacy) base = co_await copies_.loadCachedLedgerServerSnapshot(uid);
  if (!current(held)) co_return false;
  if (base && !parked && !legacy) unsent = !ledger::ledgerSnapshotsEqual(*found, *base);
  if (base) {
    auto baseCopy = shared(std::move(*base));
    SharedText text = co_await writeLedgerText(platform_, *baseCopy);
    if (!current(held)) co_return false;
    held->base = ServerCopy{std::move(baseCopy), std::move(text), {}};
  }
  // From here on nothing waits, so that no edit slips in between the merge and the replacement.
  const bool editedBefore = held->unsent();
  if (editedBefore) {
    *found = ledger::mergeLedgerSnapshots(std::move(*found), held->working, nullptr);
    unsent = true;
  }
  // The revision stored with the copies; the older local format has none, so it is read first.
  if (!legacy) held->revision = finite(copies_.loadCachedLedgerRevisionOrNull(uid));
  held->loaded = true;
  replaceWorking(*held, std::move(*found));
  if (!unsent) held->serverVersion = held->version;
  if (parked && !editedBefore) held->parkedVersion = held->version;
  co_return true;
}

// ---- writing the server -------------------------------------------------------------------------

LedgerResult<bool> LedgerSync::push(HeldPtr held) {
  if (!held->revision && serverWorthTrying()) {
    // Nothing read for this user yet: an unknown revision never goes out, the server's copy
    // comes first.
    auto read = co_await pull(held);
    if (!current(held)) co_return false;
    if (!read && !api::isLikelyNetworkError(read.error())) co_return read.error();
  }
  for (int attempt = 1;; ++attempt) {
    // The working copy as it is now; edits made while this write runs go out with the next turn.
    const std::uint64_t version = held->version;
    const auto sent = std::make_shared<const LedgerSnapshot>(held->working);
    const SharedText text = co_await writeLedgerText(platform_, *sent);
    if (!current(held)) co_return false;
    co_await storeWorking(held, text);
    if (!current(held)) co_return false;
    auto waitForNetwork = [&]() -> Task<void> {
      co_await park(held, text);
      held->parkedVersion = version;
    };
    if (!serverWorthTrying() || !held->revision) {
      co_await waitForNetwork();
      co_return false;
    }
    // The body (a copy of the text) and its hand-over to the bridge (another) get a turn of
    // their own, apart from the cache write that ends the turn before.
    co_await nextTurn(platform_);
    std::string body = protocol::encodePutLedgerRequest(*text, *held->revision);
    api::CallOptions options = carrying(body);
    options.compressBody = true;
    auto answer = co_await api_.callWithBody(endpoints::putLedger, std::move(body), std::move(options));
    if (!current(held)) co_return false;
    if (answer) {
      // Without a revision in the answer, the next write reads the server first.
      held->revision = finite(answer->revision);
      copies_.clearPendingOfflineLedger(held->uid);
      held->parkedVersion = 0;
      // What was sent is the server's copy, and the working copy at `version` equals it.
      held->serverVersion = version;
      if (!answer->blockedEmptyWipe) {
        ServerCopy copy{sent, text, {}};
        co_await rememberBase(held, std::move(copy));
        co_return true;
      }
      // The server kept its filled ledger instead of the empty one: its copy is read and the
      // working copy moves onto it, with any edit made since the write on top.
      held->base = ServerCopy{sent, text, {}};
      auto server = co_await fetchServerLedger();
      if (!current(held)) co_return true;
      if (!server) {
        logRequestError(platform_, "ledger.refetchAfterBlockedWipe", server.error());
        held->revision.reset();
        held->serverVersion = 0;
        co_return true;
      }
      ServerLedger read = std::move(server).value();
      co_await adoptRead(held, std::move(read));
      co_return true;
    }
    const api::RequestError error = answer.error();
    if (isConflict(error) && attempt < kLedgerPutAttempts) {
      // Another device wrote first: the working copy moves onto its copy, and goes again.
      auto read = co_await pull(held);
      if (read) continue;
      if (!api::isLikelyNetworkError(read.error())) co_return read.error();
    } else if (!api::isLikelyNetworkError(error)) {
      co_return error;
    }
    co_await waitForNetwork();
    co_return false;
  }
}

Task<bool> LedgerSync::pullThenPush(HeldPtr held, const char* scope, bool read) {
  auto logUnexpected = [&](const api::RequestError& error) {
    const bool expected =
        (error.kind == api::RequestError::Kind::Api && error.status == 401) || api::isLikelyNetworkError(error);
    if (!expected) logRequestError(platform_, scope, error);
  };
  if (read) {
    auto pulled = co_await pull(held);
    if (!pulled) {
      logUnexpected(pulled.error());
      co_return false;
    }
  }
  if (!held->unsent() || !current(held)) co_return false;
  auto pushed = co_await push(held);
  if (!pushed) {
    logUnexpected(pushed.error());
    co_return false;
  }
  co_return *pushed;
}

LedgerResult<SavedLedger> LedgerSync::saveLedgerSnapshot(std::string uid, LedgerSnapshot snapshot) {
  if (auto held = holdFor(uid)) {
    ++held->version;
    held->working = std::move(snapshot);
  }
  return saveLedgerSnapshot(std::move(uid));
}

LedgerResult<SavedLedger> LedgerSync::saveLedgerSnapshot(std::string uid) {
  const HeldPtr held = holdFor(uid);
  // Nobody holds this user's ledger any more (a sign-out): there is nothing of theirs to save.
  if (!held) co_return SavedLedger{shared(LedgerSnapshot{})};
  const std::uint64_t wanted = held->version;
  const auto turn = co_await turns_.wait();
  auto outcome = [&held] { return SavedLedger{shared(held->working)}; };
  if (!current(held)) co_return outcome();
  if (auth::isLocalDemoUid(uid)) {
    if (held->serverVersion < wanted) {
      const std::uint64_t version = held->version;
      const auto snapshot = shared(held->working);
      auto text = co_await writeLedgerText(platform_, *snapshot);
      if (current(held)) co_await storeWorking(held, std::move(text));
      held->serverVersion = version;
    }
    co_return outcome();
  }
  // An earlier turn sent or parked the working copy with this change in it.
  if (held->serverVersion >= wanted || held->parkedVersion >= wanted) co_return outcome();
  auto pushed = co_await push(held);
  if (!pushed) {
    logRequestError(platform_, "ledger.saveSnapshot", pushed.error());
    co_return pushed.error();
  }
  co_return outcome();
}

LedgerResult<LoadedLedger> LedgerSync::loadLedgerSnapshot(std::string uid) {
  hold(uid);
  const HeldPtr held = held_;
  const auto turn = co_await turns_.wait();
  if (!current(held)) co_return LoadedLedger{LedgerSnapshot{}, false};
  if (auth::isLocalDemoUid(uid)) {
    if (!held->loaded) {
      auto stored = co_await copies_.loadCachedLedgerSnapshot(uid);
      if (!current(held)) co_return LoadedLedger{LedgerSnapshot{}, false};
      LedgerSnapshot working = stored ? std::move(*stored) : ledger::emptyLedgerSnapshot();
      if (held->unsent()) working = ledger::mergeLedgerSnapshots(std::move(working), held->working, nullptr);
      held->revision = finite(copies_.loadCachedLedgerRevisionOrNull(uid));
      held->loaded = true;
      replaceWorking(*held, std::move(working));
    }
    co_return LoadedLedger{held->working, false};
  }
  // A server that answers is reachable whatever the device says of its network: it is asked
  // first, and the local copies serve only when it does not answer.
  auto read = co_await pull(held);
  if (read && *read && current(held)) {
    auto pushed = co_await push(held);
    if (!pushed) logRequestError(platform_, "ledger.persistUnsent", pushed.error());
  }
  if (!current(held)) co_return LoadedLedger{LedgerSnapshot{}, false};
  if (read) co_return LoadedLedger{held->working, false};
  logRequestError(platform_, "ledger.load.remote", read.error());
  // A ledger already in memory is newer than any local copy of it.
  if (held->loaded || co_await useLocalCopies(held)) co_return LoadedLedger{held->working, true};
  if (!current(held)) co_return LoadedLedger{LedgerSnapshot{}, false};
  if (platform_.isOnline()) co_return read.error();
  held->loaded = true;
  co_return LoadedLedger{held->working, true};
}

Task<bool> LedgerSync::flushPendingOfflineLedger(std::string uid) {
  const HeldPtr held = holdFor(uid);
  if (!held || auth::isLocalDemoUid(uid)) co_return false;
  const auto turn = co_await turns_.wait();
  if (!current(held)) co_return false;
  if (!copies_.hasPendingOfflineLedger(uid) && !(held->loaded && held->unsent())) co_return false;
  co_return co_await pullThenPush(held, kFlushScope);
}

Task<bool> LedgerSync::refreshFromServer(std::string uid) {
  const HeldPtr held = holdFor(uid);
  if (!held || auth::isLocalDemoUid(uid)) co_return false;
  // The network's return also flushes the pending ledger, which reads the server: a read made
  // after this call brought what other devices wrote as well, and a second would only repeat it.
  const std::uint64_t readsBefore = held->reads;
  const auto turn = co_await turns_.wait();
  if (!current(held)) co_return false;
  co_return co_await pullThenPush(held, kRefreshScope, held->reads == readsBefore);
}

Task<bool> LedgerSync::drainOfflineLedgerIfAny(std::string uid) {
  if (auth::isLocalDemoUid(uid)) co_return false;
  try {
    co_return co_await flushPendingOfflineLedger(std::move(uid));
  } catch (...) {
    logError(platform_, "ledger.drainOffline", std::current_exception());
    co_return false;
  }
}

LedgerResult<double> LedgerSync::postImport(HeldPtr held, const std::string& snapshotText) {
  std::optional<double> revision = held->revision;
  for (int attempt = 1;; ++attempt) {
    protocol::ImportLedgerRequest request;
    request.snapshot = snapshotText;
    request.expectedRevision = revision;
    std::string body = request.encode();
    api::CallOptions options = carrying(body);
    options.compressBody = true;
    auto answer = co_await api_.callWithBody(endpoints::importLedger, std::move(body), std::move(options));
    if (answer) {
      if (auto taken = finite(answer->revision)) co_return *taken;
      co_return unexpectedAnswer("no revision");
    }
    if (!isConflict(answer.error()) || attempt == 2) co_return answer.error();
    // Another device wrote meanwhile: its revision is read, and the replacement sent once more.
    auto server = co_await fetchServerLedger();
    if (!server) co_return server.error();
    revision = server->revision;
  }
}

LedgerResult<LedgerSnapshot> LedgerSync::replaceLedgerSnapshot(std::string uid, LedgerSnapshot snapshot) {
  const HeldPtr held = holdFor(uid);
  if (!held) co_return snapshot;
  const auto turn = co_await turns_.wait();
  const auto replacement = shared(std::move(snapshot));
  const SharedText text = co_await writeLedgerText(platform_, *replacement);
  if (!current(held)) co_return *replacement;
  if (!auth::isLocalDemoUid(uid)) {
    auto imported = co_await postImport(held, *text);
    if (!imported) co_return imported.error();
    if (!current(held)) co_return *replacement;
    held->revision = *imported;
  }
  ServerCopy copy{replacement, text, {}};
  co_await becomeServerCopy(held, std::move(copy));
  co_return *replacement;
}

LedgerResult<LedgerSnapshot> LedgerSync::postLedgerClearAccountsTransactions(std::string uid) {
  const HeldPtr held = holdFor(uid);
  if (!held) co_return unexpectedAnswer("no ledger is held");
  const auto turn = co_await turns_.wait();
  if (!held->revision) {
    auto read = co_await pull(held);
    if (!read) co_return read.error();
  }
  const protocol::ClearLedgerRequest request{held->revision};
  auto answer = co_await api_.call(endpoints::clearLedgerAccountsTransactions, request);
  if (!answer) co_return answer.error();
  auto snapshot = ledger::parseLedgerSnapshot(answer->snapshot, ledgerReadContext(platform_));
  if (!snapshot) co_return unexpectedAnswer(snapshot.error().message);
  if (!current(held)) co_return std::move(snapshot).value();
  // What the server left is what the user asked for: it is both the base and the working copy.
  held->revision = finite(answer->revision);
  const auto cleared = shared(std::move(snapshot).value());
  const auto text = std::make_shared<const std::string>(std::move(answer->snapshot));
  ServerCopy copy{cleared, text, {}};
  co_await becomeServerCopy(held, std::move(copy));
  co_return *cleared;
}

}  // namespace tw
