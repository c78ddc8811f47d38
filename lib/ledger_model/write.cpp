#include "lib/ledger_model/write.h"

#include <algorithm>
#include <cmath>

#include "lib/ledger_model/rules.h"
#include "lib/ledger_model/text.h"

namespace tw::ledger {
namespace {

// Appends the members of one object in order; the first one without a comma.
class ObjectWriter {
 public:
  explicit ObjectWriter(std::string& out) : out_(out) { out_ += '{'; }
  ~ObjectWriter() { out_ += '}'; }
  ObjectWriter(const ObjectWriter&) = delete;
  ObjectWriter& operator=(const ObjectWriter&) = delete;

  void string(std::string_view key, std::string_view value) {
    name(key);
    appendJsonString(out_, value);
  }
  void number(std::string_view key, double value) {
    name(key);
    appendJsNumber(out_, value);
  }
  void boolean(std::string_view key, bool value) {
    name(key);
    out_ += value ? "true" : "false";
  }
  void optionalString(std::string_view key, const std::optional<std::string>& value) {
    if (value && !value->empty()) string(key, *value);
  }
  void optionalNumber(std::string_view key, const std::optional<double>& value) {
    if (value && std::isfinite(*value)) number(key, *value);
  }
  void strings(std::string_view key, const std::vector<std::string>& values) {
    name(key);
    out_ += '[';
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (i) out_ += ',';
      appendJsonString(out_, values[i]);
    }
    out_ += ']';
  }
  // The start of a nested value; the caller writes it.
  std::string& raw(std::string_view key) {
    name(key);
    return out_;
  }

 private:
  void name(std::string_view key) {
    if (!first_) out_ += ',';
    first_ = false;
    out_ += '"';
    out_ += key;  // member names are plain ASCII
    out_ += "\":";
  }

  std::string& out_;
  bool first_ = true;
};

double finiteOr(double value, double fallback) { return std::isfinite(value) ? value : fallback; }

template <class Record, class Append>
void appendList(std::string& out, std::string_view key, const std::vector<Record>& records, bool first, Append append) {
  if (!first) out += ',';
  out += '"';
  out += key;
  out += "\":[";
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (i) out += ',';
    append(out, records[i]);
  }
  out += ']';
}

RawValue holdingValue(const BrokerageHolding& holding) {
  RawValue value;
  value.member("id") = RawValue::ofString(holding.id);
  value.member("symbol") = RawValue::ofString(holding.symbol);
  value.member("title") = RawValue::ofString(holding.title);
  value.member("quantity") = RawValue::ofNumber(holding.quantity);
  value.member("avgPrice") = RawValue::ofNumber(holding.avgPrice);
  value.member("entryAt") = RawValue::ofNumber(holding.entryAt);
  return value;
}

}  // namespace

void appendAccount(std::string& out, const Account& a) {
  const ProductType type = a.productType;
  ObjectWriter o(out);
  o.string("id", a.id);
  o.string("title", a.title);
  if (a.bankName && type != ProductType::Cash)
    if (auto bankName = normalizeBankName(*a.bankName)) o.string("bankName", *bankName);
  o.string("iconId", toString(a.iconId));
  o.string("color", a.color);
  o.string("currency", a.currency);
  o.string("productType", toString(type));
  if (a.creditLimit) o.optionalNumber("creditLimit", normalizeCreditLimit(type, RawValue::ofNumber(*a.creditLimit)));
  const auto rate =
      a.depositAnnualRate ? normalizeDepositAnnualRate(type, RawValue::ofNumber(*a.depositAnnualRate)) : std::nullopt;
  if (rate) {
    o.number("depositAnnualRate", *rate);
    o.string("depositInterestAccrual", toString(a.depositInterestAccrual.value_or(kDefaultDepositInterestAccrual)));
    if (a.depositInterestFromMs && std::isfinite(*a.depositInterestFromMs) && *a.depositInterestFromMs > 0)
      o.number("depositInterestFromMs", *a.depositInterestFromMs);
  }
  if (type == ProductType::Brokerage) {
    std::string& list = o.raw("brokerageHoldings");
    list += '[';
    bool firstHolding = true;
    for (const auto& held : a.brokerageHoldings) {
      // Normalised again, with the holding's own time as its fallback: written records are kept.
      const auto holding = sanitizeBrokerageHolding(holdingValue(held), held.entryAt);
      if (!holding) continue;
      if (!firstHolding) list += ',';
      firstHolding = false;
      ObjectWriter h(list);
      h.string("id", holding->id);
      h.string("symbol", holding->symbol);
      h.string("title", holding->title);
      h.number("quantity", holding->quantity);
      h.number("avgPrice", holding->avgPrice);
      h.number("entryAt", holding->entryAt);
    }
    list += ']';
  }
  o.number("initialBalance", std::isfinite(a.initialBalance) ? roundMoney(a.initialBalance) : 0);
  o.boolean("showBalance", a.showBalance);
  RawValue groups;
  groups.type = JsonType::Array;
  for (const auto& id : a.groupIds) groups.items.push_back(RawValue::ofString(id));
  o.strings("groupIds", normalizeGroupIds(groups));
}

void appendAccountGroup(std::string& out, const AccountGroup& g) {
  ObjectWriter o(out);
  o.string("id", g.id);
  o.string("title", g.title);
}

void appendTransaction(std::string& out, const Transaction& t, const WriteContext& context) {
  ObjectWriter o(out);
  o.string("id", t.id);
  o.string("kind", toString(t.kind));
  o.number("amount", std::isfinite(t.amount) ? roundMoney(t.amount) : 0);
  o.string("accountId", t.accountId);
  o.optionalString("toAccountId", t.toAccountId);
  o.string("title", t.title);
  o.optionalString("categoryId", t.categoryId);
  o.optionalString("note", t.note);
  if (t.place) {
    std::string& place = o.raw("place");
    ObjectWriter p(place);
    p.number("latitude", t.place->latitude);
    p.number("longitude", t.place->longitude);
  }
  o.number("at", finiteOr(t.at, context.nowMs));
  o.optionalString("recurringRuleId", t.recurringRuleId);
  o.optionalString("recurringOccurrenceKey", t.recurringOccurrenceKey);
  if (t.pinned) o.boolean("pinned", true);
  if (!t.attachments.empty()) {
    std::string& list = o.raw("attachments");
    list += '[';
    for (std::size_t i = 0; i < t.attachments.size(); ++i) {
      if (i) list += ',';
      const TxAttachment& a = t.attachments[i];
      ObjectWriter w(list);
      w.string("id", a.id);
      w.string("name", a.name);
      w.string("mimeType", a.mimeType);
      w.number("size", a.size);
    }
    list += ']';
  }
  if (std::any_of(t.tagIds.begin(), t.tagIds.end(), [](const auto& id) { return !id.empty(); })) {
    std::vector<std::string> ids;
    for (const auto& id : t.tagIds)
      if (!id.empty()) ids.push_back(id);
    o.strings("tagIds", ids);
  }
}

void appendCategory(std::string& out, const Category& c) {
  ObjectWriter o(out);
  o.string("id", c.id);
  o.string("title", trimJs(c.title));
  o.string("color", c.color);
  if (c.kind) o.string("kind", toString(*c.kind));
  if (c.parentId) {
    const std::string_view parent = trimJs(*c.parentId);
    if (!parent.empty()) o.string("parentId", parent);
  }
}

void appendRecurringRule(std::string& out, const RecurringRule& r) {
  ObjectWriter o(out);
  o.string("id", r.id);
  o.string("kind", toString(r.kind));
  o.number("amount", r.amount);
  o.string("accountId", r.accountId);
  if (r.kind == TxKind::Transfer) o.optionalString("toAccountId", r.toAccountId);
  o.string("title", r.title);
  o.optionalString("categoryId", r.categoryId);
  o.optionalString("note", r.note);
  o.string("frequency", toString(r.frequency));
  if (r.anchorDayOfMonth && *r.anchorDayOfMonth >= 1 && *r.anchorDayOfMonth <= 31)
    o.number("anchorDayOfMonth", *r.anchorDayOfMonth);
  o.number("nextOccurrenceAt", r.nextOccurrenceAt);
  o.optionalNumber("endAt", r.endAt);
  o.boolean("enabled", r.enabled);
  if (r.notifyEnabled) o.boolean("notifyEnabled", *r.notifyEnabled);
  if (!r.notifyDaysBefore.empty()) {
    std::string& list = o.raw("notifyDaysBefore");
    list += '[';
    for (std::size_t i = 0; i < r.notifyDaysBefore.size(); ++i) {
      if (i) list += ',';
      appendJsNumber(list, r.notifyDaysBefore[i]);
    }
    list += ']';
  }
}

void appendTagDefinition(std::string& out, const TagDefinition& t) {
  ObjectWriter o(out);
  o.string("id", t.id);
  o.string("title", trimJs(t.title));
}

void appendFinanceRule(std::string& out, const FinanceCategorizationRule& r) {
  ObjectWriter o(out);
  o.string("id", r.id);
  o.string("pattern", toLowerJs(trimJs(r.pattern)));
  o.string("categoryId", r.categoryId);
  o.boolean("enabled", r.enabled);
  o.number("createdAtMs", r.createdAtMs);
  o.optionalNumber("updatedAtMs", r.updatedAtMs);
}

void appendSavingsGoal(std::string& out, const SavingsGoal& g) {
  ObjectWriter o(out);
  const auto nonZero = [](const std::optional<double>& value) { return value && *value != 0; };
  o.string("id", g.id);
  o.string("title", trimJs(g.title));
  o.number("targetAmount", roundMoney(g.targetAmount));
  o.number("savedAmount", roundMoney(std::max(g.savedAmount, 0.0)));
  o.string("currency", g.currency);
  if (nonZero(g.monthlyContribution)) o.optionalNumber("monthlyContribution", g.monthlyContribution);
  if (nonZero(g.targetAtMs)) o.optionalNumber("targetAtMs", g.targetAtMs);
  o.optionalString("accountId", g.accountId);
  o.boolean("enabled", g.enabled);
  o.number("createdAtMs", g.createdAtMs);
  if (nonZero(g.updatedAtMs)) o.optionalNumber("updatedAtMs", g.updatedAtMs);
}

void appendDebtPlan(std::string& out, const DebtPlan& p) {
  ObjectWriter o(out);
  o.string("id", p.id);
  o.string("accountId", p.accountId);
  o.string("title", trimJs(p.title));
  o.number("targetMonthlyPayment", roundMoney(p.targetMonthlyPayment));
  o.string("currency", p.currency);
  o.boolean("enabled", p.enabled);
  o.number("createdAtMs", p.createdAtMs);
  o.optionalNumber("updatedAtMs", p.updatedAtMs);
}

std::string financeRuleToPlain(const FinanceCategorizationRule& record) {
  std::string out;
  appendFinanceRule(out, record);
  return out;
}

std::string savingsGoalToPlain(const SavingsGoal& record) {
  std::string out;
  appendSavingsGoal(out, record);
  return out;
}

std::string debtPlanToPlain(const DebtPlan& record) {
  std::string out;
  appendDebtPlan(out, record);
  return out;
}

std::string ledgerSnapshotToPlain(const LedgerSnapshot& s, const WriteContext& context) {
  std::string out;
  // Roughly what a typical transaction takes, so that a large ledger is not copied while growing.
  out.reserve(256 + s.transactions.size() * 320 + s.accounts.size() * 256 + s.categories.size() * 96);
  out += '{';
  appendList(out, "accounts", s.accounts, true, appendAccount);
  appendList(out, "groupDefinitions", s.groupDefinitions, false, appendAccountGroup);
  appendList(out, "transactions", s.transactions, false,
             [&](std::string& o, const Transaction& t) { appendTransaction(o, t, context); });
  appendList(out, "categories", s.categories, false, appendCategory);
  appendList(out, "recurringRules", s.recurringRules, false, appendRecurringRule);
  appendList(out, "tagDefinitions", s.tagDefinitions, false, appendTagDefinition);
  appendList(out, "financeCategorizationRules", s.financeCategorizationRules, false, appendFinanceRule);
  appendList(out, "savingsGoals", s.savingsGoals, false, appendSavingsGoal);
  appendList(out, "debtPlans", s.debtPlans, false, appendDebtPlan);
  out += '}';
  return out;
}

}  // namespace tw::ledger
