#pragma once
// Reading one record of each kind from its members as they arrived. The snapshot reader fills a
// RawRecord straight from the text (only the members the kind knows; the rest is skipped) and
// hands it here; the rules themselves are the public ones of rules.h.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/ledger_model/raw_value.h"
#include "lib/ledger_model/read_notes.h"
#include "lib/ledger_model/records.h"

namespace tw::ledger {

struct AccountFields {
  enum : std::size_t {
    Id,
    Title,
    BankName,
    IconId,
    Color,
    Currency,
    ProductType,
    CreditLimit,
    DepositAnnualRate,
    DepositInterestAccrual,
    DepositInterestFromMs,
    BrokerageHoldings,
    InitialBalance,
    ShowBalance,
    GroupIds,
    Count
  };
  static constexpr std::array<std::string_view, Count> kNames{"id",
                                                              "title",
                                                              "bankName",
                                                              "iconId",
                                                              "color",
                                                              "currency",
                                                              "productType",
                                                              "creditLimit",
                                                              "depositAnnualRate",
                                                              "depositInterestAccrual",
                                                              "depositInterestFromMs",
                                                              "brokerageHoldings",
                                                              "initialBalance",
                                                              "showBalance",
                                                              "groupIds"};
};

struct PairFields {  // account groups and tag definitions
  enum : std::size_t { Id, Title, Count };
  static constexpr std::array<std::string_view, Count> kNames{"id", "title"};
};

struct TransactionFields {
  enum : std::size_t {
    Id,
    Kind,
    Amount,
    AccountId,
    ToAccountId,
    Title,
    CategoryId,
    Note,
    Place,
    At,
    RecurringRuleId,
    RecurringOccurrenceKey,
    Pinned,
    Attachments,
    TagIds,
    Tags,
    Count
  };
  static constexpr std::array<std::string_view, Count> kNames{
      "id",         "kind",        "amount", "accountId", "toAccountId",     "title",
      "categoryId", "note",        "place",  "at",        "recurringRuleId", "recurringOccurrenceKey",
      "pinned",     "attachments", "tagIds", "tags"};
};

struct CategoryFields {
  enum : std::size_t { Id, Title, Color, Kind, ParentId, Count };
  static constexpr std::array<std::string_view, Count> kNames{"id", "title", "color", "kind", "parentId"};
};

struct RecurringRuleFields {
  enum : std::size_t {
    Id,
    Kind,
    Amount,
    AccountId,
    ToAccountId,
    Title,
    CategoryId,
    Note,
    Frequency,
    AnchorDayOfMonth,
    NextOccurrenceAt,
    EndAt,
    Enabled,
    NotifyEnabled,
    NotifyDaysBefore,
    Count
  };
  static constexpr std::array<std::string_view, Count> kNames{
      "id",         "kind",          "amount",          "accountId",        "toAccountId",      "title",
      "categoryId", "note",          "frequency",       "anchorDayOfMonth", "nextOccurrenceAt", "endAt",
      "enabled",    "notifyEnabled", "notifyDaysBefore"};
};

template <class Fields>
struct RawRecord {
  std::array<RawValue, Fields::Count> fields;

  RawValue& operator[](std::size_t i) { return fields[i]; }
  const RawValue& operator[](std::size_t i) const { return fields[i]; }
  // The slot of a member name, or none for a member the kind does not know. The names are tried
  // from the one after the last found: records of one list mostly share their order of members,
  // so the first or second try usually finds it.
  std::optional<std::size_t> slot(std::string_view key) {
    // Length and first letter rule out nearly every other name before a byte comparison.
    if (key.empty()) return std::nullopt;
    std::size_t i = next_;
    for (std::size_t tried = 0; tried < Fields::Count; ++tried, i = i + 1 == Fields::Count ? 0 : i + 1) {
      const std::string_view name = Fields::kNames[i];
      if (name.size() == key.size() && name[0] == key[0] && std::memcmp(name.data(), key.data(), key.size()) == 0) {
        next_ = i + 1 == Fields::Count ? 0 : i + 1;
        return i;
      }
    }
    return std::nullopt;
  }
  // The slot about to be filled from the text.
  RawValue& fill(std::size_t i) {
    if (used_ & (1u << i)) fields[i].clear();  // a repeated name: the last one wins
    used_ |= 1u << i;
    return fields[i];
  }
  // Gives a string moved out of slot `i` back to it, for its storage; only a slot filled since
  // the last clear() takes it, as only those are cleared.
  void recycle(std::size_t i, std::string&& storage) {
    if (used_ & (1u << i)) fields[i].string = std::move(storage);
  }
  // Back to all absent; only the slots filled since the last time need it.
  void clear() {
    for (std::size_t i = 0; i < Fields::Count; ++i)
      if (used_ & (1u << i)) fields[i].clear();
    used_ = 0;
    next_ = 0;
  }

 private:
  std::uint32_t used_ = 0;
  std::size_t next_ = 0;  // where slot() starts looking
};

struct ReadRules {
  double nowMs = 0;
  double holdingEntryFallbackMs = 0;
};

// Records that pass their rules; the raw strings are moved out of `raw`.
std::optional<Account> readAccount(RawRecord<AccountFields>& raw, const ReadRules& rules, Notes& notes);
std::optional<AccountGroup> readAccountGroup(RawRecord<PairFields>& raw, Notes& notes);
std::optional<TagDefinition> readTagDefinition(RawRecord<PairFields>& raw, Notes& notes);
// Every field but the tags, which need the tag definitions (read.cpp).
std::optional<Transaction> readTransaction(RawRecord<TransactionFields>& raw, const ReadRules& rules, Notes& notes);
// Without the tree rule, which needs the whole list.
std::optional<Category> readCategory(RawRecord<CategoryFields>& raw, Notes& notes);
std::optional<RecurringRule> readRecurringRule(RawRecord<RecurringRuleFields>& raw, const ReadRules& rules,
                                               Notes& notes);
std::optional<FinanceCategorizationRule> readFinanceRule(const RawValue& value, double nowMs, Notes& notes);
std::optional<SavingsGoal> readSavingsGoal(const RawValue& value, double nowMs, Notes& notes);
std::optional<DebtPlan> readDebtPlan(const RawValue& value, double nowMs, Notes& notes);

// Removes the repeats of `values`, keeping the first of each where it stood. Lists of any length
// come from the text, so a long one is sorted rather than scanned once per value.
void dropRepeats(std::vector<std::string>& values);

}  // namespace tw::ledger
