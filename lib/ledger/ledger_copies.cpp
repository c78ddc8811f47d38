#include "lib/ledger/ledger_copies.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "lib/ledger/ledger_cache.h"
#include "lib/ledger_model/json_reader.h"
#include "lib/logging/log.h"
#include "lib/protocol/json.h"
#include "lib/storage/storage_keys.h"

namespace tw {

namespace {

constexpr std::string_view kPendingSnapshotMember = "snapshot";
constexpr std::string_view kPendingBaseMember = "baseSnapshot";

// One member of a stored object: its name, the type of its value and the value's text.
struct MemberSpan {
  std::string name;
  ledger::JsonType type;
  std::string_view value;
};

// The members of the object `text` holds, as spans of the text (the last of repeated names is
// the one that counts, as JSON.parse keeps it). Text that is not one object fails.
Result<std::vector<MemberSpan>> memberSpans(std::string_view text) {
  ledger::JsonReader reader(text);
  if (reader.peek() != ledger::JsonType::Object) return Error(std::string(ledger::kErrorSyntax), "not an object");
  std::vector<MemberSpan> members;
  reader.enter();
  std::string_view name;
  while (reader.nextMember(name)) {
    MemberSpan member{std::string(name), reader.peek(), {}};
    const auto start = static_cast<std::size_t>(reader.offset());
    reader.skipValue();
    if (reader.failed()) break;
    member.value = text.substr(start, static_cast<std::size_t>(reader.offset()) - start);
    members.push_back(std::move(member));
  }
  reader.expectEnd();
  if (reader.failed()) return reader.error();
  return members;
}

// The value of the last member named `name`, when it has the type `type`.
std::optional<std::string_view> memberOfType(const std::vector<MemberSpan>& members, std::string_view name,
                                             ledger::JsonType type) {
  for (auto it = members.rbegin(); it != members.rend(); ++it) {
    if (it->name == name) return it->type == type ? std::optional(it->value) : std::nullopt;
  }
  return std::nullopt;
}

// The members of a pending entry as spans of its text; the snapshot is none for the older bare
// form, where the whole text is the snapshot.
struct PendingSpans {
  std::optional<std::string_view> snapshot;
  std::optional<std::string_view> base;  // none also for null
};

std::optional<PendingSpans> splitPendingEntry(std::string_view text) {
  auto members = memberSpans(text);
  if (!members) return std::nullopt;
  return PendingSpans{memberOfType(*members, kPendingSnapshotMember, ledger::JsonType::Object),
                      memberOfType(*members, kPendingBaseMember, ledger::JsonType::Object)};
}

}  // namespace

ledger::ReadContext ledgerReadContext(Platform& platform) {
  ledger::ReadContext context;
  context.nowMs = platform.nowMs();
  context.random = [&platform] {
    std::array<std::uint8_t, 7> bytes{};
    platform.randomBytes(bytes);
    std::uint64_t bits = 0;
    for (auto byte : bytes) bits = (bits << 8) | byte;
    return static_cast<double>(bits >> 3) / static_cast<double>(std::uint64_t{1} << 53);
  };
  return context;
}

ledger::WriteContext ledgerWriteContext(Platform& platform) { return ledger::WriteContext{platform.nowMs()}; }

Task<SharedText> writeLedgerText(Platform& platform, const ledger::LedgerSnapshot& snapshot) {
  ledger::LedgerTextWriter writer(snapshot, ledgerWriteContext(platform));
  while (!writer.write(kLedgerWriteSlice)) co_await nextTurn(platform);
  co_return std::make_shared<const std::string>(writer.take());
}

Task<void> releaseLedgerInSlices(Scheduler& scheduler, SharedSnapshot snapshot) {
  if (!snapshot) co_return;
  CowVector<ledger::Transaction> transactions = snapshot->transactions;
  snapshot.reset();
  if (!transactions.unique()) co_return;
  auto& items = transactions.mut();
  while (items.size() > kLedgerReleaseSlice) {
    items.resize(items.size() - kLedgerReleaseSlice);
    co_await nextTurn(scheduler);
  }
}

Task<void> LedgerCopies::cacheLedgerSnapshot(std::string uid, SharedText text, std::optional<double> revision) {
  std::string key = keys::cachedSnapshotKey(uid);
  return storeSnapshot(std::move(key), std::move(text), std::move(uid), revision, "ledgerCache.cache");
}

Task<void> LedgerCopies::cacheLedgerServerSnapshot(std::string uid, SharedText text, std::optional<double> revision) {
  std::string key = keys::cachedServerSnapshotKey(uid);
  return storeSnapshot(std::move(key), std::move(text), std::move(uid), revision, "ledgerCache.cacheServer");
}

Task<void> LedgerCopies::storeSnapshot(std::string key, SharedText text, std::string uid,
                                       std::optional<double> revision, std::string scope) {
  auto stored = co_await secure_.setEncryptedJsonText(std::move(key), std::move(text));
  if (!stored) {
    logError(platform_, scope, stored.error());
    co_return;
  }
  if (revision && std::isfinite(*revision)) {
    auto written = platform_.storageSet(keys::cachedRevisionKey(uid), ledger::jsNumber(*revision));
    if (!written) logError(platform_, scope, written.error());
  }
}

Task<std::optional<ledger::LedgerSnapshot>> LedgerCopies::loadCachedLedgerSnapshot(std::string uid) {
  return loadSnapshot(keys::cachedSnapshotKey(uid), "ledgerCache.load");
}

Task<std::optional<ledger::LedgerSnapshot>> LedgerCopies::loadCachedLedgerServerSnapshot(std::string uid) {
  return loadSnapshot(keys::cachedServerSnapshotKey(uid), "ledgerCache.loadServer");
}

Task<std::optional<ledger::LedgerSnapshot>> LedgerCopies::loadSnapshot(std::string key, std::string scope) {
  auto text = co_await secure_.getEncryptedJsonText(key);
  if (text && !*text) co_return std::nullopt;
  Result<ledger::LedgerSnapshot> snapshot = text ? ledger::parseLedgerSnapshot(**text, ledgerReadContext(platform_))
                                                 : Result<ledger::LedgerSnapshot>(text.error());
  if (snapshot) co_return std::move(snapshot).value();
  logError(platform_, scope, snapshot.error());
  auto removed = co_await secure_.removeEncryptedJsonItem(std::move(key));
  (void)removed;  // removal only ever succeeds
  co_return std::nullopt;
}

std::optional<double> LedgerCopies::loadCachedLedgerRevisionOrNull(const std::string& uid) {
  const auto stored = platform_.storageGet(keys::cachedRevisionKey(uid));
  if (!stored || stored->empty()) return std::nullopt;
  // (JSON's number syntax is the one the revision is written in; the wasm build's library has
  // no from_chars for doubles.)
  return protocol::jsonNumber(*stored);
}

double LedgerCopies::loadCachedLedgerRevision(const std::string& uid) {
  return loadCachedLedgerRevisionOrNull(uid).value_or(0);
}

Task<void> LedgerCopies::setPendingOfflineLedger(std::string uid, SharedText snapshotText, SharedText baseText) {
  std::string entry;
  entry.reserve(snapshotText->size() + (baseText ? baseText->size() : 4) + 48);
  entry.append(R"({"version":1,"snapshot":)").append(*snapshotText).append(R"(,"baseSnapshot":)");
  entry.append(baseText ? *baseText : "null").append("}");
  auto shared = std::make_shared<const std::string>(std::move(entry));
  auto stored = co_await secure_.setEncryptedJsonText(keys::offlinePendingSnapshotKey(uid), shared);
  if (stored) {
    dropUnstored(uid);  // an older refused entry is outdated by this one
    co_return;
  }
  logError(platform_, "offlineLedger.setPending", stored.error());
  // Whatever an older write left in the store is not this change: it goes, memory has the entry.
  tw::clearPendingOfflineLedger(platform_, uid);
  unstoredPending_ = UnstoredPending{std::move(uid), std::move(shared)};
}

Task<std::optional<PendingLedger>> LedgerCopies::loadPendingOfflineLedgerEntry(std::string uid) {
  const std::string key = keys::offlinePendingSnapshotKey(uid);
  auto text = co_await secure_.getEncryptedJsonText(key);
  if (text && !*text) {
    const UnstoredPending* held = unstoredFor(uid);
    if (!held) co_return std::nullopt;
    *text = *held->entry;
  }
  auto fail = [&](const Error& error) -> Task<void> {
    logError(platform_, "offlineLedger.loadPending", error);
    auto removed = co_await secure_.removeEncryptedJsonItem(key);
    (void)removed;  // removal only ever succeeds
    dropUnstored(uid);
  };
  if (!text) {
    co_await fail(text.error());
    co_return std::nullopt;
  }
  const std::string_view entry = **text;
  const auto spans = splitPendingEntry(entry);
  if (!spans) {
    co_await fail(Error(std::string(ledger::kErrorSyntax), "the pending ledger is not a JSON object"));
    co_return std::nullopt;
  }
  const auto context = ledgerReadContext(platform_);
  auto snapshot = ledger::parseLedgerSnapshot(spans->snapshot.value_or(entry), context);
  if (!snapshot) {
    co_await fail(snapshot.error());
    co_return std::nullopt;
  }
  PendingLedger pending{std::move(snapshot).value(), std::nullopt};
  if (spans->base) {
    auto base = ledger::parseLedgerSnapshot(*spans->base, context);
    if (base) pending.base = std::move(base).value();
  }
  if (!spans->snapshot) {
    // The older bare form: rewritten as the entry it stands for, a snapshot with no base.
    std::string snapshotText = ledger::ledgerSnapshotToPlain(pending.snapshot, ledgerWriteContext(platform_));
    co_await setPendingOfflineLedger(uid, std::make_shared<const std::string>(std::move(snapshotText)), nullptr);
  }
  co_return pending;
}

Task<std::optional<ledger::LedgerSnapshot>> LedgerCopies::loadPendingOfflineLedger(std::string uid) {
  auto entry = co_await loadPendingOfflineLedgerEntry(std::move(uid));
  if (!entry) co_return std::nullopt;
  co_return std::move(entry->snapshot);
}

bool LedgerCopies::hasPendingOfflineLedger(const std::string& uid) {
  if (unstoredFor(uid)) return true;
  const auto stored = platform_.storageGet(keys::offlinePendingSnapshotKey(uid));
  return stored && !stored->empty();
}

void LedgerCopies::clearPendingOfflineLedger(const std::string& uid) {
  tw::clearPendingOfflineLedger(platform_, uid);
  dropUnstored(uid);
}

std::optional<ledger::LedgerSnapshot> LedgerCopies::loadLegacyLedgerSnapshot(const std::string& uid) {
  // Each older entry is an object holding one list; the lists are read by the snapshot reader,
  // which applies the same rules to them as to a current ledger.
  auto legacyList = [&](const std::string& key, std::string_view member, std::string_view listKey,
                        const char* scope) -> std::string {
    const auto stored = platform_.storageGet(key);
    if (!stored || stored->empty()) return {};
    auto members = memberSpans(*stored);
    if (!members) {
      logError(platform_, scope, members.error());
      return {};
    }
    const auto list = memberOfType(*members, member, ledger::JsonType::Array);
    return list ? "\"" + std::string(listKey) + "\":" + std::string(*list) : std::string();
  };
  const std::string accounts = legacyList(keys::accountsKey(uid), "accounts", "accounts", "accounts.load");
  const std::string groups =
      legacyList(keys::accountGroupsKey(uid), "groups", "groupDefinitions", "accounts.groupsLoad");
  std::string text = "{" + accounts + (accounts.empty() || groups.empty() ? "" : ",") + groups + "}";
  auto snapshot = ledger::parseLedgerSnapshot(text, ledgerReadContext(platform_));
  if (!snapshot) return std::nullopt;  // both parts were checked JSON above
  if (snapshot->accounts.empty() && snapshot->groupDefinitions.empty()) return std::nullopt;
  return std::move(snapshot).value();
}

}  // namespace tw
