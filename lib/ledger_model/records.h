#pragma once
// The records of the ledger snapshot, the one document that holds a user's whole personal ledger,
// as they are once read: every field already has its type and has passed the reading rules
// (rules.h). Amounts are in the currency's major unit, times in milliseconds since the epoch.
//
// Fields whose wire form is a closed set of words are enums (toString/parse below), which keeps
// the records small and makes an invalid word unrepresentable. A list that the wire form omits
// when empty is an empty vector, never an optional one.
//
// Every record compares field by field (defaulted ==), which is how the merge tells an edited
// record from an untouched one; merge.h says why that agrees with comparing their JSON texts.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/core/cow_vector.h"
#include "lib/core/currencies.h"

namespace tw::ledger {

using tw::kDefaultAccountCurrency;

enum class TxKind : std::uint8_t { Income, Expense, Transfer };
enum class ProductType : std::uint8_t { Cash, Savings, Deposit, DebitCard, CreditCard, Brokerage };
enum class AccountIconId : std::uint8_t { Card, Wallet, Cash, Bank, Piggy, Chart };
enum class InterestAccrual : std::uint8_t { Daily, Monthly };
enum class Frequency : std::uint8_t { Daily, Weekly, Biweekly, Monthly, Yearly };

// The wire words, in the order of each enum (and the order pickers list them).
inline constexpr std::array<std::string_view, 3> kTxKinds{"income", "expense", "transfer"};
inline constexpr std::array<std::string_view, 6> kAccountProductTypes{"cash",       "savings",     "deposit",
                                                                      "debit_card", "credit_card", "brokerage"};
inline constexpr std::array<std::string_view, 6> kAccountIconIds{"card", "wallet", "cash", "bank", "piggy", "chart"};
inline constexpr std::array<std::string_view, 2> kDepositInterestAccruals{"daily", "monthly"};
inline constexpr std::array<std::string_view, 5> kRecurringFrequencies{"daily", "weekly", "biweekly", "monthly",
                                                                       "yearly"};
// The days before an occurrence on which a recurring rule may remind.
inline constexpr std::array<int, 5> kNotifyDaysBeforeChoices{0, 1, 2, 3, 7};

inline constexpr AccountIconId kDefaultAccountIconId = AccountIconId::Card;
inline constexpr std::string_view kDefaultAccountColor = "#E53935";
inline constexpr ProductType kDefaultAccountProductType = ProductType::DebitCard;
inline constexpr InterestAccrual kDefaultDepositInterestAccrual = InterestAccrual::Monthly;
inline constexpr Frequency kDefaultRecurringFrequency = Frequency::Monthly;
inline constexpr std::string_view kDefaultCategoryColor = "#78909C";

// Every account is in "all"; "rub" and "usd" are made by the demo ledger. None of the three is
// stored among the group definitions; displays show translated titles for them.
inline constexpr std::string_view kAccountGroupAll = "all";
inline constexpr std::string_view kAccountGroupRub = "rub";
inline constexpr std::string_view kAccountGroupUsd = "usd";

// The title of a transaction or rule saved without one (U+2014 EM DASH).
inline constexpr std::string_view kUntitled = "\u2014";
inline constexpr std::size_t kBankNameMaxChars = 120;

std::string_view toString(TxKind kind);
std::string_view toString(ProductType type);
std::string_view toString(AccountIconId icon);
std::string_view toString(InterestAccrual accrual);
std::string_view toString(Frequency frequency);
std::optional<TxKind> parseTxKind(std::string_view word);
std::optional<ProductType> parseProductType(std::string_view word);
std::optional<AccountIconId> parseAccountIconId(std::string_view word);
std::optional<InterestAccrual> parseInterestAccrual(std::string_view word);
std::optional<Frequency> parseFrequency(std::string_view word);

struct BrokerageHolding {
  std::string id;
  std::string symbol;  // trimmed, lower case
  std::string title;
  double quantity = 0;
  double avgPrice = 0;
  double entryAt = 0;
  bool operator==(const BrokerageHolding&) const = default;
};

struct Account {
  std::string id;
  std::string title;
  std::optional<std::string> bankName;  // never on cash
  std::string color{kDefaultAccountColor};
  std::string currency{kDefaultAccountCurrency};
  std::optional<double> creditLimit;                // credit cards only
  std::optional<double> depositAnnualRate;          // deposits only, percent per year
  std::optional<double> depositInterestFromMs;      // only with the rate
  std::vector<BrokerageHolding> brokerageHoldings;  // brokerage only (always written there)
  std::vector<std::string> groupIds{std::string(kAccountGroupAll)};
  double initialBalance = 0;
  AccountIconId iconId = kDefaultAccountIconId;
  ProductType productType = kDefaultAccountProductType;
  std::optional<InterestAccrual> depositInterestAccrual;  // exactly when the rate is present
  bool showBalance = true;
  bool operator==(const Account&) const = default;
};

struct AccountGroup {
  std::string id;
  std::string title;
  bool operator==(const AccountGroup&) const = default;
};

struct TxPlace {
  double latitude = 0;
  double longitude = 0;
  bool operator==(const TxPlace&) const = default;
};

struct TxAttachment {
  std::string id;
  std::string name;
  std::string mimeType;
  double size = 0;
  bool operator==(const TxAttachment&) const = default;
};

struct Transaction {
  std::string id;
  std::string accountId;
  std::optional<std::string> toAccountId;  // transfers only
  std::string title;
  std::optional<std::string> categoryId;
  std::optional<std::string> note;
  std::optional<std::string> recurringRuleId;
  std::optional<std::string> recurringOccurrenceKey;  // local date "YYYY-MM-DD"
  std::vector<TxAttachment> attachments;
  std::vector<std::string> tagIds;
  std::optional<TxPlace> place;
  double amount = 0;  // positive; the kind gives the direction
  double at = 0;
  TxKind kind = TxKind::Expense;
  bool pinned = false;
  bool operator==(const Transaction&) const = default;
};

struct Category {
  std::string id;
  std::string title;
  std::string color{kDefaultCategoryColor};
  std::optional<std::string> parentId;
  std::optional<TxKind> kind;  // none: income and expense alike
  bool operator==(const Category&) const = default;
};

struct TagDefinition {
  std::string id;
  std::string title;
  bool operator==(const TagDefinition&) const = default;
};

struct RecurringRule {
  std::string id;
  std::string accountId;
  std::optional<std::string> toAccountId;  // transfers only
  std::string title;
  std::optional<std::string> categoryId;
  std::optional<std::string> note;
  std::vector<int> notifyDaysBefore;  // ascending, from kNotifyDaysBeforeChoices
  std::optional<double> endAt;
  double amount = 0;
  double nextOccurrenceAt = 0;
  std::optional<std::int8_t> anchorDayOfMonth;  // 1..31
  std::optional<bool> notifyEnabled;
  TxKind kind = TxKind::Expense;
  Frequency frequency = kDefaultRecurringFrequency;
  bool enabled = true;
  bool operator==(const RecurringRule&) const = default;
};

struct FinanceCategorizationRule {
  std::string id;
  std::string pattern;  // trimmed, lower case
  std::string categoryId;
  double createdAtMs = 0;
  std::optional<double> updatedAtMs;
  bool enabled = true;
  bool operator==(const FinanceCategorizationRule&) const = default;
};

struct SavingsGoal {
  std::string id;
  std::string title;
  std::string currency{kDefaultAccountCurrency};
  std::optional<std::string> accountId;
  double targetAmount = 0;
  double savedAmount = 0;  // at most the target
  std::optional<double> monthlyContribution;
  std::optional<double> targetAtMs;
  double createdAtMs = 0;
  std::optional<double> updatedAtMs;
  bool enabled = true;
  bool operator==(const SavingsGoal&) const = default;
};

struct DebtPlan {
  std::string id;
  std::string accountId;
  std::string title;
  std::string currency{kDefaultAccountCurrency};
  double targetMonthlyPayment = 0;
  double createdAtMs = 0;
  std::optional<double> updatedAtMs;
  bool enabled = true;
  bool operator==(const DebtPlan&) const = default;
};

// The whole ledger: nine lists, in insertion order, and nothing else (its revision travels
// beside it). A copy shares the lists until one of them is changed (CowVector).
struct LedgerSnapshot {
  CowVector<Account> accounts;
  CowVector<AccountGroup> groupDefinitions;
  CowVector<Transaction> transactions;
  CowVector<Category> categories;
  CowVector<RecurringRule> recurringRules;
  CowVector<TagDefinition> tagDefinitions;
  CowVector<FinanceCategorizationRule> financeCategorizationRules;
  CowVector<SavingsGoal> savingsGoals;
  CowVector<DebtPlan> debtPlans;
  bool operator==(const LedgerSnapshot&) const = default;
};

// The snapshot with all nine lists empty.
inline LedgerSnapshot emptyLedgerSnapshot() { return {}; }

// A snapshot from its lists in wire order; the last three are often left out.
LedgerSnapshot snapshotPayload(std::vector<Account> accounts, std::vector<AccountGroup> groupDefinitions,
                               std::vector<Transaction> transactions, std::vector<Category> categories,
                               std::vector<RecurringRule> recurringRules, std::vector<TagDefinition> tagDefinitions,
                               std::vector<FinanceCategorizationRule> financeCategorizationRules = {},
                               std::vector<SavingsGoal> savingsGoals = {}, std::vector<DebtPlan> debtPlans = {});

// The nine lists, in wire order, for reports and sinks that speak of record kinds.
enum class RecordKind : std::uint8_t {
  Account,
  AccountGroup,
  Transaction,
  Category,
  RecurringRule,
  TagDefinition,
  FinanceCategorizationRule,
  SavingsGoal,
  DebtPlan,
};
inline constexpr std::size_t kRecordKindCount = 9;
// The list's key in the wire form ("accounts", "groupDefinitions", ...).
std::string_view listKey(RecordKind kind);

}  // namespace tw::ledger
