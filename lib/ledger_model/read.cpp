#include "lib/ledger_model/read.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "lib/ledger_model/json_reader.h"
#include "lib/ledger_model/read_records.h"
#include "lib/ledger_model/rules.h"
#include "lib/ledger_model/text.h"

namespace tw::ledger {

Result<std::size_t> StringSource::read(char* buffer, std::size_t size) {
  const std::size_t count = std::min(size, text_.size() - position_);
  std::copy_n(text_.data() + position_, count, buffer);
  position_ += count;
  return count;
}

bool StringSource::seek(std::uint64_t offset) {
  if (offset > text_.size()) return false;
  position_ = static_cast<std::size_t>(offset);
  return true;
}

FileSource::FileSource(std::FILE* file) : file_(file) {
  const auto start = ftello(file);
  // ftello fails on pipes and terminals: those are read once, into memory.
  if (start >= 0 && fseeko(file, start, SEEK_SET) == 0) start_ = start;
}

Result<std::size_t> FileSource::read(char* buffer, std::size_t size) {
  const std::size_t count = std::fread(buffer, 1, size, file_);
  if (count == 0 && std::ferror(file_)) return Error(std::string(kErrorIo), "reading the ledger file failed");
  return count;
}

bool FileSource::seek(std::uint64_t offset) {
  if (start_ < 0) return false;
  std::clearerr(file_);
  return fseeko(file_, static_cast<off_t>(start_ + static_cast<std::int64_t>(offset)), SEEK_SET) == 0;
}

namespace {

std::optional<RecordKind> kindOfKey(std::string_view key) {
  for (std::size_t i = 0; i < kRecordKindCount; ++i)
    if (listKey(static_cast<RecordKind>(i)) == key) return static_cast<RecordKind>(i);
  return std::nullopt;
}

// Where the value of each list's last occurrence starts; none where the text has no such key.
using ListOffsets = std::array<std::optional<std::uint64_t>, kRecordKindCount>;

// Opens the snapshot's object: true when its members follow. Any other value is read to its end
// and is an empty snapshot (false), except null; no value at all, null and broken JSON fail.
Result<bool> enterSnapshot(JsonReader& json) {
  const JsonType type = json.peek();
  if (json.failed()) return json.error();
  if (type == JsonType::Absent) return Error(std::string(kErrorNoSnapshot), "no ledger snapshot in the text");
  if (type != JsonType::Object) {
    json.skipValue();
    json.expectEnd();
    if (json.failed()) return json.error();
    if (type == JsonType::Null) return Error(std::string(kErrorNoSnapshot), "the ledger snapshot is null");
    return false;
  }
  json.enter();
  return true;
}

// The first pass: the whole text is checked as JSON.parse would check it (a snapshot that the
// browser could not parse yields nothing here either), and the lists are located.
Result<ListOffsets> locateLists(JsonReader& json) {
  ListOffsets offsets;
  auto entered = enterSnapshot(json);
  if (!entered) return entered.error();
  if (!*entered) return offsets;
  std::string_view key;
  while (json.nextMember(key)) {
    // The last of repeated keys wins, as in JSON.parse.
    if (auto kind = kindOfKey(key)) offsets[static_cast<std::size_t>(*kind)] = json.offset();
    json.skipValue();
  }
  json.expectEnd();
  if (json.failed()) return json.error();
  return offsets;
}

// Tag definitions by id, and by lower-cased title for the legacy titles (the first one wins).
class TagIndex {
 public:
  void add(const TagDefinition& tag) {
    ids_.insert(tag.id);
    byTitle_.try_emplace(toLowerJs(tag.title), tag.id);
  }
  bool hasId(const std::string& id) const { return ids_.count(id) > 0; }
  const std::string* idForTitle(const std::string& lowerTitle) const {
    auto it = byTitle_.find(lowerTitle);
    return it == byTitle_.end() ? nullptr : &it->second;
  }

 private:
  std::unordered_set<std::string> ids_;
  std::unordered_map<std::string, std::string> byTitle_;
};

// Without a random source from the caller, new tag ids still differ from each other.
RandomUnit randomOrSequence(const ReadContext& context) {
  if (context.random) return context.random;
  auto state = std::make_shared<std::uint64_t>(static_cast<std::uint64_t>(std::fabs(context.nowMs)) | 1);
  return [state] {
    std::uint64_t z = (*state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    z ^= z >> 31;
    return static_cast<double>(z >> 11) / 9007199254740992.0;
  };
}

ReadRules rulesOf(const ReadContext& context) {
  ReadRules rules;
  rules.nowMs = context.nowMs;
  rules.holdingEntryFallbackMs =
      context.holdingEntryFallbackMs ? *context.holdingEntryFallbackMs : localMidnightOfFirstJanuary2000Ms();
  return rules;
}

// The tag rules of a transaction, given every tag definition read so far.
class TagResolver {
 public:
  explicit TagResolver(const ReadContext& context) : context_(context), random_(randomOrSequence(context)) {}

  void add(const TagDefinition& tag) { tags_.add(tag); }

  // `created` receives each tag made from a legacy title, before the transaction is final.
  template <class Created>
  void resolve(Transaction& tx, RawValue& tagIds, const RawValue& titles, Notes& notes, Created created) {
    const std::size_t items = takeTagIdCandidates(tx, tagIds);
    settle(tx, tagIds.type, items, titles, notes, created);
  }

  // The same for a transaction whose tagIds' strings are already in tx.tagIds as candidates
  // (takeTagIdCandidates): `idItems` is how many items the tagIds list had, of any type.
  template <class Created>
  void settle(Transaction& tx, JsonType idsType, std::size_t idItems, const RawValue& titles, Notes& notes,
              Created created) {
    auto& ids = tx.tagIds;
    const bool hasIds = idsType == JsonType::Array &&
                        std::any_of(ids.begin(), ids.end(), [](const std::string& id) { return !id.empty(); });
    if (hasIds) {
      // The ids decide alone, even when none of them names a tag. Kept in place: the first of
      // each known id, in the order of the text.
      std::erase_if(ids, [&](const std::string& id) { return !tags_.hasId(id); });
      dropRepeats(ids);
      notes.repairIf(ids.size() != idItems || titles.type != JsonType::Absent, "tag ids filtered");
      return;
    }
    ids.clear();
    notes.repairIf(idsType != JsonType::Absent, "tag ids filtered");
    if (!titles.isArray()) return;
    for (const auto& item : titles.items) {
      if (!item.isString()) continue;
      const std::string_view title = trimJs(item.string);
      if (title.empty()) continue;
      if (const std::string* id = tags_.idForTitle(toLowerJs(title))) {
        ids.push_back(*id);
        continue;
      }
      TagDefinition tag{newTagId(context_.nowMs, random_), std::string(title)};
      tags_.add(tag);
      ids.push_back(tag.id);
      if (context_.report) ++context_.report->tagsCreatedFromTitles;
      created(std::move(tag));
    }
    dropRepeats(ids);  // titles that differ in case or white space name one tag
    notes.repair("tags taken from legacy titles");
  }

  // Moves the string items of a tagIds value into tx.tagIds, where the rules above filter them
  // without copying; answers the number of items of any type (0 for a value that is no list).
  static std::size_t takeTagIdCandidates(Transaction& tx, RawValue& tagIds) {
    tx.tagIds.clear();
    if (!tagIds.isArray()) return 0;
    tx.tagIds.reserve(static_cast<std::size_t>(
        std::count_if(tagIds.items.begin(), tagIds.items.end(), [](const RawValue& item) { return item.isString(); })));
    for (auto& item : tagIds.items)
      if (item.isString()) tx.tagIds.push_back(std::move(item.string));
    return tagIds.items.size();
  }

 private:
  const ReadContext& context_;
  RandomUnit random_;
  TagIndex tags_;
};

// Reads one list at the reader's position, handing each clean record to `emit`. Both ways
// through the text below are made of these.
class ListReader {
 public:
  ListReader(JsonReader& json, const ReadContext& context, SinkNeeds needs = {})
      : json_(json), context_(context), rules_(rulesOf(context)), needs_(needs) {}

  ReadReport::Counts* counts(RecordKind kind) { return context_.report ? &(*context_.report)[kind] : nullptr; }

  // Lists whose records are read field by field into a RawRecord<Fields> by `read(raw, notes)`.
  template <class Fields, class Read, class Emit>
  void objectRecords(RecordKind kind, Read read, Emit emit) {
    RawRecord<Fields> raw;
    eachElement(kind, [&](Notes& notes) {
      if (!readObject(raw, notes)) return;
      if (auto record = read(raw, notes)) {
        notes.kept();
        emit(std::move(*record));
      }
    });
  }

  template <class Emit>
  void accounts(Emit emit) {
    objectRecords<AccountFields>(
        RecordKind::Account, [&](auto& raw, Notes& notes) { return readAccount(raw, rules_, notes); }, emit);
  }

  template <class Emit>
  void accountGroups(Emit emit) {
    objectRecords<PairFields>(RecordKind::AccountGroup, readAccountGroup, emit);
  }

  template <class Emit>
  void tagDefinitions(Emit emit) {
    objectRecords<PairFields>(RecordKind::TagDefinition, readTagDefinition, emit);
  }

  // `emit(Transaction&&, RawValue& tagIds, RawValue& tags, Notes&)`: the tags are the caller's,
  // and so is notes.kept().
  template <class Emit>
  void transactions(Emit emit) {
    using F = TransactionFields;
    RawRecord<F> raw;
    const TransactionMembers members = transactionMembers(needs_);
    eachElement(RecordKind::Transaction, [&](Notes& notes) {
      if (!readObject(raw, notes, members.read, members.typeOnly)) return;
      auto tx = readTransaction(raw, rules_, notes);
      if (!tx) return;
      emit(std::move(*tx), raw[F::TagIds], raw[F::Tags], notes);
      // A sink that only looked at the record leaves its strings here: the next record's
      // text goes into their storage instead of new allocations.
      raw.recycle(F::Id, std::move(tx->id));
      raw.recycle(F::AccountId, std::move(tx->accountId));
      if (tx->categoryId) raw.recycle(F::CategoryId, std::move(*tx->categoryId));
      raw.recycle(F::Title, std::move(tx->title));
      if (tx->note) raw.recycle(F::Note, std::move(*tx->note));
    });
  }

  // Categories wait for the end of their list: the tree rule needs all of them.
  void categories(std::vector<Category>& out, std::vector<bool>& repaired) {
    RawRecord<CategoryFields> raw;
    eachElement(RecordKind::Category, [&](Notes& notes) {
      if (!readObject(raw, notes)) return;
      if (auto category = readCategory(raw, notes)) {
        out.push_back(std::move(*category));
        repaired.push_back(notes.repaired());
      }
    });
  }

  template <class Emit>
  void recurringRules(Emit emit) {
    objectRecords<RecurringRuleFields>(
        RecordKind::RecurringRule, [&](auto& raw, Notes& notes) { return readRecurringRule(raw, rules_, notes); },
        emit);
  }

  // Categorisation rules, savings goals and debt plans, read by the rules the editors use.
  template <class Read, class Emit>
  void planRecords(RecordKind kind, Read read, Emit emit) {
    RawValue value;
    eachElement(kind, [&](Notes& notes) {
      value.clear();
      json_.readRaw(value, kMaxRawDepth);
      if (json_.failed()) return;
      if (!value.isObject()) {
        notes.drop("not an object");
        return;
      }
      if (auto record = read(value, context_.nowMs, notes)) {
        notes.kept();
        emit(std::move(*record));
      }
    });
  }

  // One list, by kind, to the sink's callbacks.
  void toSink(RecordKind kind, SnapshotSink& sink, TagResolver& tags) {
    switch (kind) {
      case RecordKind::Account:
        return accounts([&](Account&& r) { sink.account(std::move(r)); });
      case RecordKind::AccountGroup:
        return accountGroups([&](AccountGroup&& r) { sink.accountGroup(std::move(r)); });
      case RecordKind::TagDefinition:
        return tagDefinitions([&](TagDefinition&& r) {
          tags.add(r);
          sink.tagDefinition(std::move(r));
        });
      case RecordKind::Transaction:
        return transactions([&](Transaction&& tx, RawValue& tagIds, RawValue& titles, Notes& notes) {
          if (!needs_.textOrder)
            tags.resolve(tx, tagIds, titles, notes, [&](TagDefinition&& tag) { sink.tagDefinition(std::move(tag)); });
          notes.kept();
          sink.transaction(std::move(tx));
        });
      case RecordKind::Category: {
        std::vector<Category> list;
        std::vector<bool> repaired;
        categories(list, repaired);
        finishCategories(list, repaired);
        for (auto& category : list) sink.category(std::move(category));
        return;
      }
      case RecordKind::RecurringRule:
        return recurringRules([&](RecurringRule&& r) { sink.recurringRule(std::move(r)); });
      case RecordKind::FinanceCategorizationRule:
        return planRecords(kind, readFinanceRule,
                           [&](FinanceCategorizationRule&& r) { sink.financeCategorizationRule(std::move(r)); });
      case RecordKind::SavingsGoal:
        return planRecords(kind, readSavingsGoal, [&](SavingsGoal&& r) { sink.savingsGoal(std::move(r)); });
      case RecordKind::DebtPlan:
        return planRecords(kind, readDebtPlan, [&](DebtPlan&& r) { sink.debtPlan(std::move(r)); });
    }
  }

  // The tree rule over the whole list, and the categories' place in the report.
  void finishCategories(std::vector<Category>& list, const std::vector<bool>& repaired) {
    std::vector<bool> hadParent;
    hadParent.reserve(list.size());
    for (const auto& category : list) hadParent.push_back(category.parentId.has_value());
    normalizeCategoryParents(list);
    for (std::size_t i = 0; i < list.size(); ++i) {
      Notes notes(counts(RecordKind::Category));
      if (repaired[i]) notes.markRepaired();
      notes.repairIf(hadParent[i] && !list[i].parentId, "parent removed by the two-level rule");
      notes.kept();
    }
  }

 private:
  // Calls `onElement(notes)` at each element of the list at the reader. A member that is not a
  // list counts as an empty one.
  template <class OnElement>
  void eachElement(RecordKind kind, OnElement onElement) {
    if (json_.peek() != JsonType::Array) {
      json_.skipValue();
      return;
    }
    json_.enter();
    while (json_.nextItem()) {
      Notes notes(counts(kind));
      onElement(notes);
      if (json_.failed()) return;
    }
  }

  // Which transaction members are read: in full (`read`), by their type alone (`typeOnly`), or
  // not at all; bits by TransactionFields slot.
  struct TransactionMembers {
    std::uint32_t read = ~0u;
    std::uint32_t typeOnly = 0;
  };
  static TransactionMembers transactionMembers(const SinkNeeds& needs) {
    using F = TransactionFields;
    TransactionMembers members;
    if (needs.transactionTotalsOnly) {
      // What the keep-or-drop rules read, and what a total is made of; of the id the rules
      // only ask whether it is a string.
      members.read = 1u << F::Kind | 1u << F::Amount | 1u << F::AccountId | 1u << F::ToAccountId | 1u << F::CategoryId |
                     1u << F::At;
      members.typeOnly = 1u << F::Id;
    } else if (needs.textOrder) {
      members.read &= ~(1u << F::TagIds | 1u << F::Tags);
    }
    return members;
  }

  // Fills `raw` from the object at the reader; false (the element dropped) for anything else.
  // Members outside `read` are skipped, those in `typeOnly` leaving their type behind.
  template <class Fields>
  bool readObject(RawRecord<Fields>& raw, Notes& notes, std::uint32_t read = ~0u, std::uint32_t typeOnly = 0) {
    if (json_.peek() != JsonType::Object) {
      json_.skipValue();
      notes.drop("not an object");
      return false;
    }
    raw.clear();
    json_.enter();
    while (json_.nextMember(key_)) {
      if (auto index = raw.slot(key_)) {
        const std::uint32_t bit = 1u << *index;
        if (read & bit) {
          json_.readRaw(raw.fill(*index), kMaxRawDepth - 1);
        } else if (typeOnly & bit) {
          raw.fill(*index).type = json_.peek();
          json_.skipValue();
        } else {
          json_.skipValue();
        }
      } else {
        json_.skipValue();
      }
    }
    return !json_.failed();
  }

  JsonReader& json_;
  const ReadContext& context_;
  ReadRules rules_;
  SinkNeeds needs_;
  std::string_view key_;
};

// Streaming: the lists in the order a sink is promised, each found again at its offset.
Result<void> streamLists(JsonReader& json, const ListOffsets& offsets, SnapshotSink& sink, const SinkNeeds& needs,
                         const ReadContext& context) {
  ListReader lists(json, context, needs);
  TagResolver tags(context);
  constexpr RecordKind kOrder[] = {RecordKind::Account,
                                   RecordKind::AccountGroup,
                                   RecordKind::TagDefinition,
                                   RecordKind::Transaction,
                                   RecordKind::Category,
                                   RecordKind::RecurringRule,
                                   RecordKind::FinanceCategorizationRule,
                                   RecordKind::SavingsGoal,
                                   RecordKind::DebtPlan};
  for (RecordKind kind : kOrder) {
    const auto offset = offsets[static_cast<std::size_t>(kind)];
    if (!offset) continue;
    json.seek(*offset);
    lists.toSink(kind, sink, tags);
    if (json.failed()) return json.error();
  }
  return Ok{};
}

// A transaction whose tags wait for the tag definitions, which may come later in the text.
// Its tag id strings wait in the transaction's own tagIds (TagResolver::takeTagIdCandidates).
struct PendingTags {
  std::size_t index = 0;
  std::size_t idItems = 0;
  RawValue titles;
  JsonType idsType = JsonType::Absent;
  bool repaired = false;
};

// Room for the transactions of a list that starts with `bytesLeft` bytes of text to go: growing
// a vector of big records step by step moves them all and touches twice their memory. Clean
// transactions rarely take less text than this; the other lists are small beside them.
constexpr std::size_t kTransactionTextBytes = 256;

void reserveTransactions(std::vector<Transaction>& list, std::size_t bytesLeft) {
  list.reserve(bytesLeft / kTransactionTextBytes);
}

// Collecting: one pass in the text's order, the quickest way to a whole snapshot. Tags are
// settled at the end, in transaction order, which gives what reading the tag definitions first
// would; a repeated list replaces the one before it.
Result<LedgerSnapshot> collect(JsonReader& json, std::size_t textSize, const ReadContext& context) {
  LedgerSnapshot s;
  auto entered = enterSnapshot(json);
  if (!entered) return entered.error();
  if (!*entered) return s;
  ListReader lists(json, context);
  std::vector<PendingTags> pending;
  std::vector<bool> categoryRepairs;
  std::string_view key;
  while (json.nextMember(key)) {
    const auto kind = kindOfKey(key);
    if (!kind) {
      json.skipValue();
      continue;
    }
    if (auto* counts = lists.counts(*kind)) *counts = {};
    switch (*kind) {
      case RecordKind::Account:
        s.accounts.clear();
        lists.accounts([&](Account&& r) { s.accounts.push_back(std::move(r)); });
        break;
      case RecordKind::AccountGroup:
        s.groupDefinitions.clear();
        lists.accountGroups([&](AccountGroup&& r) { s.groupDefinitions.push_back(std::move(r)); });
        break;
      case RecordKind::TagDefinition:
        s.tagDefinitions.clear();
        lists.tagDefinitions([&](TagDefinition&& r) { s.tagDefinitions.push_back(std::move(r)); });
        break;
      case RecordKind::Transaction:
        s.transactions.clear();
        pending.clear();
        reserveTransactions(s.transactions.mut(), textSize - std::min<std::size_t>(textSize, json.offset()));
        lists.transactions([&](Transaction&& tx, RawValue& tagIds, RawValue& titles, Notes& notes) {
          if (tagIds.type != JsonType::Absent || titles.type != JsonType::Absent) {
            const std::size_t idItems = TagResolver::takeTagIdCandidates(tx, tagIds);
            pending.push_back({s.transactions.size(), idItems, std::move(titles), tagIds.type, notes.repaired()});
          }
          notes.kept();
          s.transactions.push_back(std::move(tx));
        });
        // A guess far above the count (dropped records, long lists after this one) gives the room
        // back: the snapshot lives on.
        if (s.transactions.capacity() / 2 > s.transactions.size()) s.transactions.shrink_to_fit();
        break;
      case RecordKind::Category:
        s.categories.clear();
        categoryRepairs.clear();
        lists.categories(s.categories.mut(), categoryRepairs);
        break;
      case RecordKind::RecurringRule:
        s.recurringRules.clear();
        lists.recurringRules([&](RecurringRule&& r) { s.recurringRules.push_back(std::move(r)); });
        break;
      case RecordKind::FinanceCategorizationRule:
        s.financeCategorizationRules.clear();
        lists.planRecords(*kind, readFinanceRule,
                          [&](FinanceCategorizationRule&& r) { s.financeCategorizationRules.push_back(std::move(r)); });
        break;
      case RecordKind::SavingsGoal:
        s.savingsGoals.clear();
        lists.planRecords(*kind, readSavingsGoal, [&](SavingsGoal&& r) { s.savingsGoals.push_back(std::move(r)); });
        break;
      case RecordKind::DebtPlan:
        s.debtPlans.clear();
        lists.planRecords(*kind, readDebtPlan, [&](DebtPlan&& r) { s.debtPlans.push_back(std::move(r)); });
        break;
    }
  }
  json.expectEnd();
  if (json.failed()) return json.error();

  TagResolver tags(context);
  for (const auto& tag : s.tagDefinitions) tags.add(tag);
  std::vector<TagDefinition> created;
  // This pass goes back over records long out of the cache: the tag ids of the transactions a few
  // steps ahead are fetched while the current one is settled.
  constexpr std::size_t kAhead = 4;
  for (std::size_t i = 0; i < pending.size(); ++i) {
    if (i + 2 * kAhead < pending.size()) __builtin_prefetch(&s.transactions[pending[i + 2 * kAhead].index].tagIds);
    if (i + kAhead < pending.size()) {
      const auto& ahead = s.transactions[pending[i + kAhead].index].tagIds;
      for (const auto& id : ahead) __builtin_prefetch(id.data());
    }
    const PendingTags& p = pending[i];
    Notes notes(lists.counts(RecordKind::Transaction));
    tags.settle(s.transactions[p.index], p.idsType, p.idItems, p.titles, notes,
                [&](TagDefinition&& tag) { created.push_back(std::move(tag)); });
    notes.settleLate(p.repaired);
  }
  for (auto& tag : created) s.tagDefinitions.push_back(std::move(tag));
  lists.finishCategories(s.categories.mut(), categoryRepairs);
  return s;
}

// One pass in the text's order, for a sink that takes it: no list is looked for first, and
// nothing is read twice.
Result<void> readInTextOrder(JsonReader& json, SnapshotSink& sink, const SinkNeeds& needs, const ReadContext& context) {
  auto entered = enterSnapshot(json);
  if (!entered) return entered.error();
  if (!*entered) return Ok{};
  ListReader lists(json, context, needs);
  TagResolver unused(context);
  std::string_view key;
  while (json.nextMember(key)) {
    const auto kind = kindOfKey(key);
    if (!kind) {
      json.skipValue();
      continue;
    }
    if (auto* counts = lists.counts(*kind)) *counts = {};
    sink.listStarts(*kind);
    lists.toSink(*kind, sink, unused);
  }
  json.expectEnd();
  if (json.failed()) return json.error();
  return Ok{};
}

Result<void> readFrom(JsonReader& json, SnapshotSink& sink, const ReadContext& context) {
  const SinkNeeds needs = sink.needs();
  if (needs.textOrder) return readInTextOrder(json, sink, needs, context);
  auto offsets = locateLists(json);
  if (!offsets) return std::move(offsets).error();
  return streamLists(json, *offsets, sink, needs, context);
}

class CollectingSink final : public SnapshotSink {
 public:
  explicit CollectingSink(LedgerSnapshot& snapshot) : s_(snapshot) {}
  void account(Account&& record) override { s_.accounts.push_back(std::move(record)); }
  void accountGroup(AccountGroup&& record) override { s_.groupDefinitions.push_back(std::move(record)); }
  void tagDefinition(TagDefinition&& record) override { s_.tagDefinitions.push_back(std::move(record)); }
  void transaction(Transaction&& record) override { s_.transactions.push_back(std::move(record)); }
  void category(Category&& record) override { s_.categories.push_back(std::move(record)); }
  void recurringRule(RecurringRule&& record) override { s_.recurringRules.push_back(std::move(record)); }
  void financeCategorizationRule(FinanceCategorizationRule&& record) override {
    s_.financeCategorizationRules.push_back(std::move(record));
  }
  void savingsGoal(SavingsGoal&& record) override { s_.savingsGoals.push_back(std::move(record)); }
  void debtPlan(DebtPlan&& record) override { s_.debtPlans.push_back(std::move(record)); }

 private:
  LedgerSnapshot& s_;
};

}  // namespace

Result<void> readLedgerSnapshot(ByteSource& source, SnapshotSink& sink, const ReadContext& context) {
  if (const auto text = source.inMemory()) {
    JsonReader json(*text);
    return readFrom(json, sink, context);
  }
  if (!source.seek(0) && !sink.needs().textOrder) {
    // A pipe: the passes need the text twice, so it is held in memory.
    std::string text;
    std::vector<char> chunk(64 * 1024);
    for (;;) {
      auto got = source.read(chunk.data(), chunk.size());
      if (!got) return std::move(got).error();
      if (*got == 0) break;
      text.append(chunk.data(), *got);
    }
    JsonReader json(text);
    return readFrom(json, sink, context);
  }
  JsonReader json(source);
  return readFrom(json, sink, context);
}

Result<LedgerSnapshot> parseLedgerSnapshot(std::string_view text, const ReadContext& context) {
  JsonReader json(text);
  return collect(json, text.size(), context);
}

Result<LedgerSnapshot> parseLedgerSnapshot(ByteSource& source, const ReadContext& context) {
  LedgerSnapshot snapshot;
  CollectingSink sink(snapshot);
  auto read = readLedgerSnapshot(source, sink, context);
  if (!read) return std::move(read).error();
  return snapshot;
}

}  // namespace tw::ledger
