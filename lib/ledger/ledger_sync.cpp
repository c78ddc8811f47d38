#include "lib/ledger/ledger_sync.h"

#include <cmath>
#include <utility>

#include "lib/auth/local_demo.h"
#include "lib/ledger_model/merge.h"
#include "lib/logging/log.h"
#include "lib/protocol/ledger.h"
#include "lib/protocol/paths.h"

namespace tw {

namespace paths = protocol::paths;
using ledger::LedgerSnapshot;

namespace {

api::RequestError unexpectedAnswer(const std::string& message) {
  return api::RequestError{api::RequestError::Kind::Parse, 200, {}, "Unexpected answer: " + message};
}

// A ledger request carries or answers the whole ledger. The client's attempt time-outs (5 s, then
// 12 s) are made for small requests: on a slow link they would cut a large ledger off at every
// try, the save would wait as the pending entry, and every flush would fail the same way. Above
// 1 MiB the time-out grows by a second per MiB from the usual 12 s.
std::optional<double> ledgerTimeoutMs(std::size_t bytes) {
  constexpr std::size_t kMiB = std::size_t{1} << 20;
  if (bytes < kMiB) return std::nullopt;
  return api::kAttemptTimeoutMs + 1000.0 * static_cast<double>(bytes / kMiB);
}

api::FetchOptions withBody(std::string method, std::string body) {
  api::FetchOptions options;
  options.method = std::move(method);
  options.timeoutMs = ledgerTimeoutMs(body.size());
  options.body = std::move(body);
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

}  // namespace

void LedgerSync::setLedgerRevisionFromServer(std::optional<double> revision) {
  if (revision && std::isfinite(*revision)) revision_ = *revision;
}

LedgerResult<ServerLedger> LedgerSync::fetchServerLedger() {
  // Named locals: GCC 12 destroys temporaries in a co_await expression twice.
  std::string path(paths::kLedger);
  api::FetchOptions options;
  // The answer is about as large as the last ledger seen.
  if (serverCopy_) options.timeoutMs = ledgerTimeoutMs(serverCopy_->text->size());
  auto body = co_await api_.apiFetchText(std::move(path), std::move(options));
  if (!body) co_return body.error();
  auto answer = protocol::LedgerAnswer::decode(*body);
  if (!answer) co_return unexpectedAnswer(answer.error().message);
  auto snapshot = ledger::parseLedgerSnapshot(answer->snapshot, ledgerReadContext(platform_));
  if (!snapshot) co_return unexpectedAnswer(snapshot.error().message);
  setLedgerRevisionFromServer(answer->revision);
  co_return ServerLedger{std::move(snapshot).value(), answer->revision, std::move(answer->snapshot)};
}

Task<std::optional<LedgerSync::ServerCopy>> LedgerSync::lastServerCopy(std::string uid) {
  if (serverCopy_ && serverCopy_->uid == uid) co_return serverCopy_;
  auto stored = co_await copies_.loadCachedLedgerServerSnapshot(uid);
  if (!stored) co_return std::nullopt;
  SharedText text = co_await writeLedgerText(platform_, *stored);
  serverCopy_ = ServerCopy{uid, std::make_shared<const LedgerSnapshot>(std::move(*stored)), std::move(text)};
  co_return serverCopy_;
}

Task<void> LedgerSync::rememberServerCopy(std::string uid, SharedSnapshot snapshot, SharedText text) {
  auto displaced = std::exchange(serverCopy_, ServerCopy{uid, std::move(snapshot), text});
  co_await copies_.cacheLedgerServerSnapshot(std::move(uid), std::move(text), revision_);
  if (displaced) co_await releaseLedgerInSlices(platform_, std::move(displaced->snapshot));
}

LedgerResult<PutLedgerOutcome> LedgerSync::putLedgerSnapshotWithMergeRetry(LedgerSnapshot local,
                                                                           std::optional<LedgerSnapshot> base) {
  auto text = co_await writeLedgerText(platform_, local);
  SharedSnapshot shared;
  if (base) shared = std::make_shared<const LedgerSnapshot>(std::move(*base));
  auto sent = std::make_shared<const LedgerSnapshot>(std::move(local));
  co_return co_await putWithMergeRetry(std::move(sent), std::move(text), std::move(shared));
}

LedgerResult<PutLedgerOutcome> LedgerSync::putWithMergeRetry(SharedSnapshot local, SharedText localText,
                                                             SharedSnapshot base) {
  // The revision pairs with the base: it says which server copy `local` was made from. A read
  // after a conflict moves it on, and if the write still fails it goes back, or the next save
  // would pass the check with a copy that lacks the changes that read brought.
  const double baseRevision = revision_;
  auto giveUp = [this, baseRevision](api::RequestError error) {
    revision_ = baseRevision;
    return error;
  };
  // What goes out: `local` until a conflict, then its merge with the server's copy.
  SharedSnapshot sent = local;
  SharedText sentText = localText;
  for (int attempt = 1;; ++attempt) {
    // The body (a copy of the text) and its hand-over to the bridge (another) get a turn of
    // their own, apart from the cache write that ends the turn before.
    co_await nextTurn(platform_);
    std::string path(paths::kLedger);
    api::FetchOptions options = withBody("PUT", protocol::encodePutLedgerRequest(*sentText, revision_));
    options.compressBody = true;
    auto body = co_await api_.apiFetch(std::move(path), std::move(options));
    if (body) {
      auto answer = protocol::PutLedgerAnswer::fromJson(*body);
      if (!answer) co_return giveUp(unexpectedAnswer(answer.error().message));
      setLedgerRevisionFromServer(answer->revision);
      const bool merged = sent != local;
      co_return PutLedgerOutcome{std::move(sent), answer->blockedEmptyWipe, std::move(sentText), merged};
    }
    if (!isConflict(body.error()) || attempt == kLedgerPutAttempts) co_return giveUp(body.error());
    auto remote = co_await fetchServerLedger();
    if (!remote) co_return giveUp(remote.error());
    sent = std::make_shared<const LedgerSnapshot>(
        ledger::mergeLedgerSnapshots(std::move(remote->snapshot), *local, base.get()));
    sentText = co_await writeLedgerText(platform_, *sent);
  }
}

Task<SavedLedger> LedgerSync::cacheAfterPut(std::string uid, PutLedgerOutcome outcome, std::string refetchScope,
                                            SharedText workingText) {
  // A refused empty ledger is not what the server holds: its own copy is read again and kept.
  std::optional<ServerLedger> refetched;
  if (outcome.blockedEmptyWipe) {
    auto server = co_await fetchServerLedger();
    if (server) {
      refetched = std::move(server).value();
    } else {
      logRequestError(platform_, refetchScope, server.error());
    }
  }
  const LedgerSnapshot* toCache =
      ledger::planLedgerCaches(*outcome.sent, outcome.blockedEmptyWipe, refetched ? &refetched->snapshot : nullptr);
  if (!toCache) co_return SavedLedger{std::move(outcome.sent), outcome.merged};
  SavedLedger kept{std::move(outcome.sent), outcome.merged};
  SharedText text = std::move(outcome.sentText);
  if (toCache != kept.snapshot.get()) {
    kept = SavedLedger{std::make_shared<const LedgerSnapshot>(std::move(refetched->snapshot)), true};
    text = std::make_shared<const std::string>(std::move(refetched->text));
  }
  if (text != workingText) co_await copies_.cacheLedgerSnapshot(uid, text, revision_);
  co_await rememberServerCopy(uid, kept.snapshot, std::move(text));
  co_return kept;
}

LedgerResult<SavedLedger> LedgerSync::saveLedgerSnapshot(std::string uid, LedgerSnapshot snapshot) {
  const SavedLedger asGiven{std::make_shared<const LedgerSnapshot>(std::move(snapshot)), false};
  const auto text = co_await writeLedgerText(platform_, *asGiven.snapshot);
  co_await copies_.cacheLedgerSnapshot(uid, text, revision_);
  if (auth::isLocalDemoUid(uid)) co_return asGiven;
  auto base = co_await lastServerCopy(uid);
  auto park = [&]() -> Task<void> {
    SharedText baseText;
    if (base) baseText = base->text;
    return copies_.setPendingOfflineLedger(uid, text, std::move(baseText));
  };
  if (!platform_.isOnline()) {
    co_await park();
    co_return asGiven;
  }
  SharedSnapshot baseSnapshot;
  if (base) baseSnapshot = base->snapshot;
  auto put = co_await putWithMergeRetry(asGiven.snapshot, text, std::move(baseSnapshot));
  if (!put) {
    if (api::isLikelyNetworkError(put.error())) {
      co_await park();
      co_return asGiven;
    }
    logRequestError(platform_, "ledger.saveSnapshot", put.error());
    co_return put.error();
  }
  copies_.clearPendingOfflineLedger(uid);
  std::string refetchScope = "ledger.refetchAfterBlockedWipe";  // a named local: see fetchServerLedger
  // The server copy this save was based on is let go here, so that the new one displaces it from
  // its last holder, which frees it a slice at a time (rememberServerCopy).
  base.reset();
  co_return co_await cacheAfterPut(uid, std::move(put).value(), std::move(refetchScope), text);
}

LedgerResult<LoadedLedger> LedgerSync::loadLedgerSnapshot(std::string uid) {
  if (auth::isLocalDemoUid(uid)) {
    auto working = co_await copies_.loadCachedLedgerSnapshot(uid);
    setLedgerRevisionFromServer(copies_.loadCachedLedgerRevisionOrNull(uid));
    co_return LoadedLedger{working ? std::move(*working) : ledger::emptyLedgerSnapshot(), false};
  }
  if (!platform_.isOnline()) {
    auto fallback = co_await offlineFallback(uid);
    co_return fallback ? std::move(*fallback) : LoadedLedger{ledger::emptyLedgerSnapshot(), true};
  }
  auto online = co_await loadOnline(uid);
  if (online) co_return LoadedLedger{std::move(online).value(), false};
  logRequestError(platform_, "ledger.load.remote", online.error());
  auto fallback = co_await offlineFallback(uid);
  if (fallback) co_return std::move(*fallback);
  co_return online.error();
}

LedgerResult<LedgerSnapshot> LedgerSync::loadOnline(std::string uid) {
  auto server = co_await fetchServerLedger();
  if (!server) co_return server.error();
  const auto serverText = std::make_shared<const std::string>(std::move(server->text));
  co_await rememberServerCopy(uid, std::make_shared<const LedgerSnapshot>(server->snapshot), serverText);
  LedgerSnapshot inUse;
  if (holdsAnyOfTheMainLists(server->snapshot)) {
    co_await copies_.cacheLedgerSnapshot(uid, serverText, revision_);
    inUse = std::move(server->snapshot);
  } else if (auto legacy = copies_.loadLegacyLedgerSnapshot(uid)) {
    // The ledger from before the server kept it: uploaded now, so that it is not lost.
    auto saved = co_await saveLedgerSnapshot(uid, std::move(*legacy));
    if (!saved) co_return saved.error();
    inUse = *saved->snapshot;
  } else {
    inUse = std::move(server->snapshot);
  }
  auto pending = co_await copies_.loadPendingOfflineLedgerEntry(uid);
  if (!pending) co_return inUse;
  auto combined =
      ledger::combineRemoteAndPending(std::move(inUse), &pending->snapshot, pending->base ? &*pending->base : nullptr);
  // The entry stays until it is flushed or a later save succeeds.
  auto text = co_await writeLedgerText(platform_, combined.snapshot);
  co_await copies_.cacheLedgerSnapshot(uid, std::move(text), revision_);
  co_return std::move(combined.snapshot);
}

Task<std::optional<LoadedLedger>> LedgerSync::offlineFallback(std::string uid) {
  if (auto pending = co_await copies_.loadPendingOfflineLedger(uid)) {
    setLedgerRevisionFromServer(copies_.loadCachedLedgerRevisionOrNull(uid));
    co_return LoadedLedger{std::move(*pending), true};
  }
  if (auto working = co_await copies_.loadCachedLedgerSnapshot(uid)) {
    setLedgerRevisionFromServer(copies_.loadCachedLedgerRevisionOrNull(uid));
    co_return LoadedLedger{std::move(*working), true};
  }
  if (auto legacy = copies_.loadLegacyLedgerSnapshot(uid)) co_return LoadedLedger{std::move(*legacy), true};
  co_return std::nullopt;
}

Task<bool> LedgerSync::flushPendingOfflineLedger(std::string uid) {
  auto pending = co_await copies_.loadPendingOfflineLedgerEntry(uid);
  if (!pending) co_return false;
  auto fail = [this](const api::RequestError& error) {
    const bool expected =
        (error.kind == api::RequestError::Kind::Api && error.status == 401) || api::isLikelyNetworkError(error);
    if (!expected) logRequestError(platform_, "offlineLedger.flush", error);
  };
  auto server = co_await fetchServerLedger();
  if (!server) {
    fail(server.error());
    co_return false;
  }
  const auto serverText = std::make_shared<const std::string>(std::move(server->text));
  co_await rememberServerCopy(uid, std::make_shared<const LedgerSnapshot>(server->snapshot), serverText);
  const LedgerSnapshot* base = pending->base ? &*pending->base : nullptr;
  auto combined = ledger::combineRemoteAndPending(server->snapshot, &pending->snapshot, base);
  if (combined.isRemote) {
    copies_.clearPendingOfflineLedger(uid);
    co_await copies_.cacheLedgerSnapshot(uid, serverText, revision_);
    co_return false;
  }
  // The combination already holds the server copy just read, so that copy, not the entry's
  // older base, is what a retry merges against: against the older base, records the server
  // gained since would count as this device's own, and a deletion made between the read and
  // the write would be undone.
  auto text = co_await writeLedgerText(platform_, combined.snapshot);
  auto serverBase = std::make_shared<const LedgerSnapshot>(std::move(server->snapshot));
  auto sent = std::make_shared<const LedgerSnapshot>(std::move(combined.snapshot));
  auto put = co_await putWithMergeRetry(std::move(sent), std::move(text), std::move(serverBase));
  if (!put) {
    fail(put.error());
    co_return false;
  }
  std::string refetchScope = "offlineLedger.refetchAfterBlockedWipe";
  co_await cacheAfterPut(uid, std::move(put).value(), std::move(refetchScope), nullptr);
  copies_.clearPendingOfflineLedger(uid);
  co_return true;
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

LedgerResult<double> LedgerSync::postImport(const std::string& snapshotText) {
  const double startRevision = revision_;
  for (int attempt = 1;; ++attempt) {
    protocol::ImportLedgerRequest request;
    request.snapshot = snapshotText;
    request.expectedRevision = revision_;
    std::string path(paths::kLedgerImport);
    api::FetchOptions options = withBody("POST", request.encode());
    options.compressBody = true;
    auto body = co_await api_.apiFetch(std::move(path), std::move(options));
    if (body) {
      auto answer = protocol::ImportLedgerAnswer::fromJson(*body);
      if (!answer) co_return unexpectedAnswer(answer.error().message);
      setLedgerRevisionFromServer(answer->revision);
      co_return revision_;
    }
    if (!isConflict(body.error()) || attempt == 2) {
      revision_ = startRevision;  // as after a failed write: the local copies are still of it
      co_return body.error();
    }
    // Another device wrote meanwhile: its revision is read, and the replacement sent once more.
    auto server = co_await fetchServerLedger();
    if (!server) {
      revision_ = startRevision;
      co_return server.error();
    }
  }
}

LedgerResult<LedgerSnapshot> LedgerSync::replaceLedgerSnapshot(std::string uid, LedgerSnapshot snapshot) {
  const auto text = co_await writeLedgerText(platform_, snapshot);
  if (auth::isLocalDemoUid(uid)) {
    co_await copies_.cacheLedgerSnapshot(uid, text, std::nullopt);
    co_return snapshot;
  }
  auto imported = co_await postImport(*text);
  if (!imported) co_return imported.error();
  copies_.clearPendingOfflineLedger(uid);
  co_await copies_.cacheLedgerSnapshot(uid, text, revision_);
  co_await rememberServerCopy(uid, std::make_shared<const LedgerSnapshot>(snapshot), text);
  co_return snapshot;
}

LedgerResult<LedgerSnapshot> LedgerSync::postLedgerClearAccountsTransactions() {
  const protocol::ClearLedgerRequest request{revision_};
  std::string path(paths::kLedgerClearAccountsTransactions);
  api::FetchOptions options = withBody("POST", protocol::encode(request));
  auto body = co_await api_.apiFetchText(std::move(path), std::move(options));
  if (!body) co_return body.error();
  auto answer = protocol::ClearLedgerAnswer::decode(*body);
  if (!answer) co_return unexpectedAnswer(answer.error().message);
  setLedgerRevisionFromServer(answer->revision);
  auto snapshot = ledger::parseLedgerSnapshot(answer->snapshot, ledgerReadContext(platform_));
  if (!snapshot) co_return unexpectedAnswer(snapshot.error().message);
  co_return std::move(snapshot).value();
}

}  // namespace tw
