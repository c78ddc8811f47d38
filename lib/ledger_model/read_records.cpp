/*
 * Turns one record as it arrived into a typed ledger record, or refuses it. Each reader first
 * checks the members it cannot do without, stopping at the first failure with `return
 * notes.drop(...)`. It then fills every other field, keeping a good value, substituting a default
 * or leaving an optional empty, and reports each change through `notes.repair`/`repairIf`. The
 * slot-based readers move strings out of their `RawRecord`, so it must not be read a second time.
 * The readers given a whole `RawValue` look members up by name and copy, and any time they need as
 * a default comes from the caller's `nowMs`. `dropRepeats` removes duplicate strings in place.
 */
#include "lib/ledger_model/read_records.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <utility>

#include "lib/ledger_model/rules.h"
#include "lib/ledger_model/text.h"

namespace tw::ledger {
namespace {

// NaN and both infinities fail here, so they never reach rounding or comparisons.
bool finiteNumber(const RawValue& value) { return value.isNumber() && std::isfinite(value.number); }
// Zero and negatives fail; NaN has already failed the finiteness test.
bool positiveNumber(const RawValue& value) { return finiteNumber(value) && value.number > 0; }
// A member of the wrong type still counts as present; only a member that never arrived is absent,
// which is why most notes below ask `present` before reporting a loss.
bool present(const RawValue& value) { return value.type != JsonType::Absent; }

// Non-strings and strings that are blank once trimmed both give none; for example "  x " gives
// "x".
std::optional<std::string> trimmedText(const RawValue& value) {
  if (!value.isString()) return std::nullopt;
  const std::string_view trimmed = trimJs(value.string);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

// Zero and negative times count as missing, unlike `at` and `nextOccurrenceAt`, which take any
// finite number.
std::optional<double> positiveTime(const RawValue& value) {
  if (positiveNumber(value)) return value.number;
  return std::nullopt;
}

// A positive amount that stays positive once rounded to cents. (One that rounds to 0 would be
// written as 0 and refused by the next read, so it is refused now.)
std::optional<double> positiveMoney(const RawValue& value) {
  if (!positiveNumber(value)) return std::nullopt;
  const double rounded = roundMoney(value.number);
  if (!(rounded > 0)) return std::nullopt;
  return rounded;
}

// Any non-boolean, absent included, yields the fallback; callers decide separately whether to note
// it.
bool booleanOr(const RawValue& value, bool fallback) { return value.isBoolean() ? value.boolean : fallback; }

// A non-empty string, moved out; else none (noted when something else was there).
std::optional<std::string> nonEmpty(RawValue& value, Notes& notes, std::string_view reason) {
  if (value.isString() && !value.string.empty()) return std::move(value.string);
  // The empty string is dropped silently, like an absent member; only a value of another type,
  // such as a number, is noted.
  notes.repairIf(present(value) && !(value.isString() && value.string.empty()), reason);
  return std::nullopt;
}

// Transactions and recurring rules: the target account exactly on transfers.
bool transferTargetValid(TxKind kind, const RawValue& to, const std::string& accountId, Notes& notes) {
  // Only a non-empty string counts as a target, so `""` on an income is treated as no target.
  const bool hasTarget = to.isString() && !to.string.empty();
  if (kind == TxKind::Transfer) {
    // The comma expression records the reason and yields false; callers then return none without
    // adding a note of their own.
    if (!hasTarget) return (notes.drop("transfer without a target account"), false);
    // For example accountId "a" with toAccountId "a" is refused.
    if (to.string == accountId) return (notes.drop("transfer to its own account"), false);
    return true;
  }
  // An expense with toAccountId "b" is refused rather than having its target silently removed.
  if (hasTarget) return (notes.drop("target account on an income or expense"), false);
  return true;
}

std::optional<TxKind> kindOf(const RawValue& value) {
  // Non-strings give none without reaching the parser.
  return value.isString() ? parseTxKind(value.string) : std::nullopt;
}

}  // namespace

// Only a non-string id or title refuses an account; every other member is defaulted or dropped,
// and the loss is noted.
std::optional<Account> readAccount(RawRecord<AccountFields>& raw, const ReadRules& rules, Notes& notes) {
  using F = AccountFields;
  if (!raw[F::Id].isString()) return notes.drop("id is not a string");
  if (!raw[F::Title].isString()) return notes.drop("title is not a string");
  Account account;
  account.id = std::move(raw[F::Id].string);
  account.title = std::move(raw[F::Title].string);

  const RawValue& type = raw[F::ProductType];
  // The product type is settled first because the bank name, credit limit, deposit and holdings
  // rules below all depend on it.
  const auto productType = type.isString() ? parseProductType(type.string) : std::nullopt;
  notes.repairIf(!productType, "unknown product type");
  account.productType = productType.value_or(kDefaultAccountProductType);
  const ProductType product = account.productType;

  const RawValue& bankName = raw[F::BankName];
  // Cash accounts never take a bank name; if one was given, it is noted and left out.
  if (product != ProductType::Cash) {
    account.bankName = normalizeBankName(bankName);
    // `notes.on()` is tested first, so the string comparison is only made when it is true.
    notes.repairIf(notes.on() && present(bankName) && (!bankName.isString() || account.bankName != bankName.string),
                   "bank name normalised or dropped");
  } else {
    notes.repairIf(present(bankName), "bank name on a cash account");
  }

  const RawValue& icon = raw[F::IconId];
  const auto iconId = icon.isString() ? parseAccountIconId(icon.string) : std::nullopt;
  notes.repairIf(!iconId, "unknown icon");
  account.iconId = iconId.value_or(kDefaultAccountIconId);

  // Any string is kept as the colour here, unchecked; a missing colour is noted, not just a
  // wrong-typed one.
  if (raw[F::Color].isString()) {
    account.color = std::move(raw[F::Color].string);
  } else {
    notes.repair("colour missing");
  }
  if (raw[F::Currency].isString()) {
    account.currency = std::move(raw[F::Currency].string);
  } else {
    notes.repair("currency missing");
  }

  // Noted when the member was there but the kept limit is none or differs from the given number.
  account.creditLimit = normalizeCreditLimit(product, raw[F::CreditLimit]);
  notes.repairIf(
      present(raw[F::CreditLimit]) && (!account.creditLimit || *account.creditLimit != raw[F::CreditLimit].number),
      "credit limit rounded or dropped");
  account.depositAnnualRate = normalizeDepositAnnualRate(product, raw[F::DepositAnnualRate]);
  notes.repairIf(present(raw[F::DepositAnnualRate]) && !account.depositAnnualRate, "deposit rate dropped");
  if (account.depositAnnualRate) {
    const RawValue& accrual = raw[F::DepositInterestAccrual];
    account.depositInterestAccrual = normalizeDepositInterestAccrual(product, accrual);
    // This fires even when the accrual is absent, since an absent accrual has also been defaulted.
    notes.repairIf(!accrual.isString() || !parseInterestAccrual(accrual.string), "deposit accrual defaulted");
    // A start time of 0 or less is treated as missing.
    account.depositInterestFromMs = positiveTime(raw[F::DepositInterestFromMs]);
    notes.repairIf(present(raw[F::DepositInterestFromMs]) && !account.depositInterestFromMs, "deposit start dropped");
  } else {
    notes.repairIf(present(raw[F::DepositInterestAccrual]) || present(raw[F::DepositInterestFromMs]),
                   "deposit fields without a rate");
  }

  const RawValue& holdings = raw[F::BrokerageHoldings];
  // An empty result takes the else branch, where holdings that were given are noted.
  if (auto normalised = normalizeBrokerageHoldings(product, holdings, rules.holdingEntryFallbackMs)) {
    account.brokerageHoldings = std::move(*normalised);
    // Noted when items were lost (3 given, 2 kept) and also when the member was absent or not an
    // array.
    notes.repairIf(!holdings.isArray() || holdings.items.size() != account.brokerageHoldings.size(),
                   "brokerage holdings dropped");
  } else {
    notes.repairIf(present(holdings), "brokerage holdings on another product type");
  }

  const RawValue& balance = raw[F::InitialBalance];
  // A non-finite balance becomes 0; a finite one is rounded, and a rounded value that differs from
  // the given one is noted.
  account.initialBalance = finiteNumber(balance) ? roundMoney(balance.number) : 0;
  notes.repairIf(!finiteNumber(balance) || account.initialBalance != balance.number,
                 "initial balance rounded or defaulted");
  // A missing showBalance defaults to true and, being non-boolean, is noted.
  account.showBalance = booleanOr(raw[F::ShowBalance], true);
  notes.repairIf(!raw[F::ShowBalance].isBoolean(), "showBalance defaulted");

  const RawValue& groups = raw[F::GroupIds];
  account.groupIds = normalizeGroupIds(groups);
  // A shorter list than the given array means items were removed, and that is noted.
  notes.repairIf(!groups.isArray() || groups.items.size() != account.groupIds.size(), "group ids normalised");
  return account;
}

std::optional<AccountGroup> readAccountGroup(RawRecord<PairFields>& raw, Notes& notes) {
  // Groups take their title as given, untrimmed, unlike tag definitions below.
  if (!raw[PairFields::Id].isString() || !raw[PairFields::Title].isString())
    return notes.drop("id or title is not a string");
  return AccountGroup{std::move(raw[PairFields::Id].string), std::move(raw[PairFields::Title].string)};
}

std::optional<TagDefinition> readTagDefinition(RawRecord<PairFields>& raw, Notes& notes) {
  if (!raw[PairFields::Id].isString()) return notes.drop("id is not a string");
  // The title must be non-blank once trimmed: " Work " is kept as "Work" and noted.
  auto title = trimmedText(raw[PairFields::Title]);
  if (!title) return notes.drop("title is not a non-blank string");
  notes.repairIf(*title != raw[PairFields::Title].string, "title trimmed");
  return TagDefinition{std::move(raw[PairFields::Id].string), std::move(*title)};
}

// The refusal checks run in order, so only the first failing reason is recorded: amount 0 and
// amount -1 both give "amount is not a positive number".
std::optional<Transaction> readTransaction(RawRecord<TransactionFields>& raw, const ReadRules& rules, Notes& notes) {
  using F = TransactionFields;
  if (!raw[F::Id].isString()) return notes.drop("id is not a string");
  const auto kind = kindOf(raw[F::Kind]);
  if (!kind) return notes.drop("kind is not income, expense or transfer");
  if (!positiveNumber(raw[F::Amount])) return notes.drop("amount is not a positive number");
  const double amount = roundMoney(raw[F::Amount].number);
  // A positive amount can still round to 0 cents (0.001), and that would be refused by the next
  // read.
  if (!(amount > 0)) return notes.drop("amount rounds to 0");
  if (!raw[F::AccountId].isString()) return notes.drop("accountId is not a string");
  if (!transferTargetValid(*kind, raw[F::ToAccountId], raw[F::AccountId].string, notes)) return std::nullopt;

  Transaction tx;
  tx.id = std::move(raw[F::Id].string);
  tx.kind = *kind;
  tx.amount = amount;
  // For example 1.001 is kept as 1 and noted.
  notes.repairIf(amount != raw[F::Amount].number, "amount rounded to cents");
  tx.accountId = std::move(raw[F::AccountId].string);
  // On other kinds, any non-empty target has already been refused, so nothing is lost by leaving
  // it behind.
  if (*kind == TxKind::Transfer) tx.toAccountId = std::move(raw[F::ToAccountId].string);

  RawValue& title = raw[F::Title];
  const std::string_view trimmed = title.isString() ? trimJs(title.string) : std::string_view{};
  // A non-string or blank title becomes `kUntitled`.
  if (trimmed.empty()) {
    tx.title = kUntitled;
    notes.repair("title missing");
  } else if (trimmed.size() == title.string.size()) {
    tx.title = std::move(title.string);
  } else {
    // `trimmed` views into the slot's string, so it is copied here rather than moved: "  x "
    // becomes "x".
    tx.title = trimmed;
    notes.repair("title trimmed");
  }

  tx.categoryId = nonEmpty(raw[F::CategoryId], notes, "categoryId dropped");
  // Any string is kept as the note, even an empty one.
  if (raw[F::Note].isString()) {
    tx.note = std::move(raw[F::Note].string);
  } else {
    notes.repairIf(present(raw[F::Note]), "note dropped");
  }
  if (present(raw[F::Place])) {
    tx.place = sanitizeTxPlace(raw[F::Place]);
    // A value that is not an object is noted even when a place was made from it.
    notes.repairIf(!tx.place || !raw[F::Place].isObject(), "place converted or dropped");
  }
  if (finiteNumber(raw[F::At])) {
    // Any finite time is kept, including zero and negatives (-17e11).
    tx.at = raw[F::At].number;
  } else {
    // A missing time becomes the read's clock and is noted.
    tx.at = rules.nowMs;
    notes.repair("time missing");
  }
  tx.recurringRuleId = nonEmpty(raw[F::RecurringRuleId], notes, "recurringRuleId dropped");
  tx.recurringOccurrenceKey = nonEmpty(raw[F::RecurringOccurrenceKey], notes, "recurringOccurrenceKey dropped");
  // Only a boolean true pins; anything else leaves the transaction unpinned.
  tx.pinned = raw[F::Pinned].isBoolean() && raw[F::Pinned].boolean;
  notes.repairIf(present(raw[F::Pinned]) && !raw[F::Pinned].isBoolean(), "pinned dropped");

  const RawValue& attachments = raw[F::Attachments];
  if (attachments.isArray()) {
    for (const auto& item : attachments.items)
      if (auto attachment = sanitizeTxAttachment(item)) tx.attachments.push_back(std::move(*attachment));
    // Each attachment that failed sanitising shortens the list: 3 given and 2 kept is noted.
    notes.repairIf(tx.attachments.size() != attachments.items.size(), "attachments dropped");
  } else {
    notes.repairIf(present(attachments), "attachments dropped");
  }
  return tx;
}

std::optional<Category> readCategory(RawRecord<CategoryFields>& raw, Notes& notes) {
  using F = CategoryFields;
  if (!raw[F::Id].isString()) return notes.drop("id is not a string");
  auto title = trimmedText(raw[F::Title]);
  if (!title) return notes.drop("title is not a non-blank string");
  Category category;
  category.id = std::move(raw[F::Id].string);
  notes.repairIf(*title != raw[F::Title].string, "title trimmed");
  category.title = std::move(*title);
  // The colour must pass `isCategoryColor`; otherwise it keeps its default and is noted, including
  // when absent.
  if (raw[F::Color].isString() && isCategoryColor(raw[F::Color].string)) {
    category.color = std::move(raw[F::Color].string);
  } else {
    notes.repair("colour is not #RRGGBB");
  }
  // Kind is optional on a category; only a present but unparsable kind is noted.
  category.kind = kindOf(raw[F::Kind]);
  notes.repairIf(present(raw[F::Kind]) && !category.kind, "kind dropped");
  auto parent = trimmedText(raw[F::ParentId]);
  // A category naming itself as parent loses that parent: id "c1" with parentId "c1".
  if (parent && *parent == category.id) parent.reset();
  // Noted when the parent was given but dropped or changed by trimming, for example " c2" kept as
  // "c2".
  notes.repairIf(present(raw[F::ParentId]) && (!parent || *parent != raw[F::ParentId].string),
                 "parent trimmed or dropped");
  category.parentId = std::move(parent);
  return category;
}

// Checks and fields match `readTransaction`, except that a title of the wrong type refuses the
// rule instead of becoming untitled.
std::optional<RecurringRule> readRecurringRule(RawRecord<RecurringRuleFields>& raw, const ReadRules& rules,
                                               Notes& notes) {
  using F = RecurringRuleFields;
  if (!raw[F::Id].isString()) return notes.drop("id is not a string");
  const auto kind = kindOf(raw[F::Kind]);
  if (!kind) return notes.drop("kind is not income, expense or transfer");
  if (!positiveNumber(raw[F::Amount])) return notes.drop("amount is not a positive number");
  const double amount = roundMoney(raw[F::Amount].number);
  if (!(amount > 0)) return notes.drop("amount rounds to 0");
  if (!raw[F::AccountId].isString()) return notes.drop("accountId is not a string");
  if (!transferTargetValid(*kind, raw[F::ToAccountId], raw[F::AccountId].string, notes)) return std::nullopt;
  if (!raw[F::Title].isString()) return notes.drop("title is not a string");

  RecurringRule rule;
  rule.id = std::move(raw[F::Id].string);
  rule.kind = *kind;
  rule.amount = amount;
  notes.repairIf(amount != raw[F::Amount].number, "amount rounded to cents");
  rule.accountId = std::move(raw[F::AccountId].string);
  if (*kind == TxKind::Transfer) rule.toAccountId = std::move(raw[F::ToAccountId].string);
  const std::string_view trimmed = trimJs(raw[F::Title].string);
  rule.title = trimmed.empty() ? kUntitled : trimmed;
  // A single comparison with the given title catches both trimming and a blank title replaced by
  // `kUntitled`.
  notes.repairIf(rule.title != raw[F::Title].string, "title trimmed or missing");
  rule.categoryId = nonEmpty(raw[F::CategoryId], notes, "categoryId dropped");
  if (raw[F::Note].isString()) {
    rule.note = std::move(raw[F::Note].string);
  } else {
    notes.repairIf(present(raw[F::Note]), "note dropped");
  }
  const auto frequency = raw[F::Frequency].isString() ? parseFrequency(raw[F::Frequency].string) : std::nullopt;
  notes.repairIf(!frequency, "unknown frequency");
  // An unknown or non-string frequency falls back to the default and is noted.
  rule.frequency = frequency.value_or(kDefaultRecurringFrequency);
  rule.anchorDayOfMonth = normalizeAnchorDayOfMonth(raw[F::AnchorDayOfMonth]);
  notes.repairIf(present(raw[F::AnchorDayOfMonth]) && !rule.anchorDayOfMonth, "anchor day dropped");
  if (finiteNumber(raw[F::NextOccurrenceAt])) {
    rule.nextOccurrenceAt = raw[F::NextOccurrenceAt].number;
  } else {
    // A missing next occurrence becomes the read's clock, so the rule falls due from the moment of
    // reading.
    rule.nextOccurrenceAt = rules.nowMs;
    notes.repair("next occurrence missing");
  }
  // `endAt` stays empty unless the value is finite; zero and negatives are kept.
  if (finiteNumber(raw[F::EndAt])) rule.endAt = raw[F::EndAt].number;
  notes.repairIf(present(raw[F::EndAt]) && !rule.endAt, "end dropped");
  rule.enabled = booleanOr(raw[F::Enabled], true);
  notes.repairIf(!raw[F::Enabled].isBoolean(), "enabled defaulted");
  // `notifyEnabled` stays unset unless a boolean was given.
  if (raw[F::NotifyEnabled].isBoolean()) rule.notifyEnabled = raw[F::NotifyEnabled].boolean;
  notes.repairIf(present(raw[F::NotifyEnabled]) && !rule.notifyEnabled, "notifyEnabled dropped");
  const RawValue& days = raw[F::NotifyDaysBefore];
  rule.notifyDaysBefore = normalizeNotifyDaysBefore(days);
  // Noted only when days were given and came back shorter or from a non-array.
  notes.repairIf(present(days) && (!days.isArray() || days.items.size() != rule.notifyDaysBefore.size()),
                 "reminder days normalised");
  return rule;
}

// The id, pattern and categoryId must each be non-blank once trimmed; all three are checked before
// any is used.
std::optional<FinanceCategorizationRule> readFinanceRule(const RawValue& value, double nowMs, Notes& notes) {
  auto id = trimmedText(value["id"]);
  auto pattern = trimmedText(value["pattern"]);
  auto categoryId = trimmedText(value["categoryId"]);
  if (!id || !pattern || !categoryId) return notes.drop("id, pattern or categoryId is not a non-blank string");
  FinanceCategorizationRule rule;
  // The pattern is trimmed, then lower-cased: " Starbucks" becomes "starbucks".
  rule.pattern = toLowerJs(*pattern);
  // The lowered pattern is compared with the raw text, so one reason covers both trimming and
  // case.
  notes.repairIf(
      rule.pattern != value["pattern"].string || *id != value["id"].string || *categoryId != value["categoryId"].string,
      "text trimmed or lower-cased");
  rule.id = std::move(*id);
  rule.categoryId = std::move(*categoryId);
  rule.enabled = booleanOr(value["enabled"], true);
  notes.repairIf(!value["enabled"].isBoolean(), "enabled defaulted");
  rule.createdAtMs = positiveTime(value["createdAtMs"]).value_or(nowMs);
  // Noted whenever the creation time was unusable, absent included.
  notes.repairIf(!positiveTime(value["createdAtMs"]), "creation time missing");
  rule.updatedAtMs = positiveTime(value["updatedAtMs"]);
  notes.repairIf(present(value["updatedAtMs"]) && !rule.updatedAtMs, "update time dropped");
  return rule;
}

std::optional<SavingsGoal> readSavingsGoal(const RawValue& value, double nowMs, Notes& notes) {
  auto id = trimmedText(value["id"]);
  auto title = trimmedText(value["title"]);
  if (!id || !title) return notes.drop("id or title is not a non-blank string");
  // The target must stay positive after rounding to cents, or the goal is refused.
  const auto target = positiveMoney(value["targetAmount"]);
  if (!target) return notes.drop("target amount is not a positive amount");
  SavingsGoal goal;
  notes.repairIf(*id != value["id"].string || *title != value["title"].string, "text trimmed");
  goal.id = std::move(*id);
  goal.title = std::move(*title);
  goal.targetAmount = *target;
  notes.repairIf(*target != value["targetAmount"].number, "target amount rounded");
  const RawValue& saved = value["savedAmount"];
  // A saved amount that is negative, non-finite or absent becomes 0, and is then capped at the
  // target: target 1000 with saved 1500 keeps 1000 and notes it.
  const double savedAmount = finiteNumber(saved) && saved.number >= 0 ? roundMoney(saved.number) : 0;
  goal.savedAmount = std::min(savedAmount, *target);
  notes.repairIf(!saved.isNumber() || goal.savedAmount != saved.number, "saved amount rounded, defaulted or capped");
  auto currency = trimmedText(value["currency"]);
  notes.repairIf(!currency || *currency != value["currency"].string, "currency trimmed or defaulted");
  // A missing or blank currency falls back to the default and is noted.
  goal.currency = currency ? std::move(*currency) : std::string(kDefaultAccountCurrency);
  // Optional: absent gives none without a note, and a value that rounds to 0 is dropped and noted.
  goal.monthlyContribution = positiveMoney(value["monthlyContribution"]);
  notes.repairIf(present(value["monthlyContribution"]) &&
                     (!goal.monthlyContribution || *goal.monthlyContribution != value["monthlyContribution"].number),
                 "monthly contribution rounded or dropped");
  goal.targetAtMs = positiveTime(value["targetAtMs"]);
  notes.repairIf(present(value["targetAtMs"]) && !goal.targetAtMs, "target date dropped");
  // The account is optional; a blank or non-string one is dropped and noted.
  goal.accountId = trimmedText(value["accountId"]);
  notes.repairIf(present(value["accountId"]) && (!goal.accountId || *goal.accountId != value["accountId"].string),
                 "account trimmed or dropped");
  goal.enabled = booleanOr(value["enabled"], true);
  notes.repairIf(!value["enabled"].isBoolean(), "enabled defaulted");
  goal.createdAtMs = positiveTime(value["createdAtMs"]).value_or(nowMs);
  notes.repairIf(!positiveTime(value["createdAtMs"]), "creation time missing");
  goal.updatedAtMs = positiveTime(value["updatedAtMs"]);
  notes.repairIf(present(value["updatedAtMs"]) && !goal.updatedAtMs, "update time dropped");
  return goal;
}

// Unlike a savings goal, a debt plan needs a non-blank accountId.
std::optional<DebtPlan> readDebtPlan(const RawValue& value, double nowMs, Notes& notes) {
  auto id = trimmedText(value["id"]);
  auto accountId = trimmedText(value["accountId"]);
  auto title = trimmedText(value["title"]);
  if (!id || !accountId || !title) return notes.drop("id, accountId or title is not a non-blank string");
  // Refused when the payment is missing or rounds to 0 cents.
  const auto payment = positiveMoney(value["targetMonthlyPayment"]);
  if (!payment) return notes.drop("monthly payment is not a positive amount");
  DebtPlan plan;
  notes.repairIf(
      *id != value["id"].string || *accountId != value["accountId"].string || *title != value["title"].string,
      "text trimmed");
  plan.id = std::move(*id);
  plan.accountId = std::move(*accountId);
  plan.title = std::move(*title);
  plan.targetMonthlyPayment = *payment;
  notes.repairIf(*payment != value["targetMonthlyPayment"].number, "monthly payment rounded");
  auto currency = trimmedText(value["currency"]);
  notes.repairIf(!currency || *currency != value["currency"].string, "currency trimmed or defaulted");
  plan.currency = currency ? std::move(*currency) : std::string(kDefaultAccountCurrency);
  plan.enabled = booleanOr(value["enabled"], true);
  notes.repairIf(!value["enabled"].isBoolean(), "enabled defaulted");
  plan.createdAtMs = positiveTime(value["createdAtMs"]).value_or(nowMs);
  notes.repairIf(!positiveTime(value["createdAtMs"]), "creation time missing");
  plan.updatedAtMs = positiveTime(value["updatedAtMs"]);
  notes.repairIf(present(value["updatedAtMs"]) && !plan.updatedAtMs, "update time dropped");
  return plan;
}

void dropRepeats(std::vector<std::string>& values) {
  // Short lists, nearly all of them, are scanned in place, without allocating.
  constexpr std::size_t kScanned = 16;
  // `kept` is the write position: everything before it is the distinct values so far, in list
  // order.
  std::size_t kept = 0;
  const auto keep = [&](std::size_t i) {
    // The move is skipped when a value is already in place, so nothing is moved onto itself.
    if (kept != i) values[kept] = std::move(values[i]);
    ++kept;
  };
  if (values.size() <= kScanned) {
    // Each value is compared only with the kept prefix, which never reaches past `i`, so
    // `values[i]` has not yet been moved from: ["a","b","a"] keeps positions 0 and 1.
    for (std::size_t i = 0; i < values.size(); ++i)
      if (std::find(values.begin(), values.begin() + kept, values[i]) == values.begin() + kept) keep(i);
  } else {
    // Equal values sort together in the order of the list, the first of each leading its run.
    std::vector<std::size_t> order(values.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // The sort is stable, so among equal values the indices stay in list order, and the first
    // occurrence leads its run.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return values[a] < values[b]; });
    std::vector<bool> repeated(values.size());
    // Every entry equal to its neighbour before it in the sorted order is a repeat; the leader of
    // each run, `order[0]` included, stays unmarked. For ["b","a","b"], order is [1,0,2] and only
    // index 2 is marked.
    for (std::size_t k = 1; k < order.size(); ++k) repeated[order[k]] = values[order[k]] == values[order[k - 1]];
    // All comparisons finish before this pass moves anything; it keeps the unmarked values in
    // their original order.
    for (std::size_t i = 0; i < values.size(); ++i)
      if (!repeated[i]) keep(i);
  }
  // The tail holds moved-from strings and repeats, and is cut off.
  values.erase(values.begin() + static_cast<std::ptrdiff_t>(kept), values.end());
}

}  // namespace tw::ledger
