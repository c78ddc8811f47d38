/*
 * Turns ledger records into their JSON text through JsonOut. One write function per record kind
 * opens an ObjectWriter, emits the members in a fixed order, and re-applies reading rules (bank
 * name, credit limit, deposit rate, holdings, group ids), so only values that reading keeps are
 * written. The append and ToPlain functions expose single records. LedgerTextWriter chains the
 * per-kind lists into one object and can resume a record budget at a time; ledgerSnapshotToPlain
 * runs it with an unlimited budget.
 */
#include "lib/ledger_model/write.h"

#include <algorithm>
#include <cmath>

#include "lib/ledger_model/json_out.h"
#include "lib/ledger_model/rules.h"
#include "lib/ledger_model/text.h"

namespace tw::ledger {
namespace {

// Appends the members of one object in order; the first one without a comma.
class ObjectWriter {
 public:
  // The braces follow the object's lifetime: '{' on construction, '}' when it leaves scope. A
  // nested ObjectWriter must therefore close before the outer one writes its next member.
  explicit ObjectWriter(JsonOut& out) : out_(out) { out_.put('{'); }
  ~ObjectWriter() { out_.put('}'); }
  ObjectWriter(const ObjectWriter&) = delete;
  ObjectWriter& operator=(const ObjectWriter&) = delete;

  void string(std::string_view key, std::string_view value) {
    name(key);
    writeJsonString(out_, value);
  }
  void number(std::string_view key, double value) {
    name(key);
    writeJsNumber(out_, value);
  }
  void boolean(std::string_view key, bool value) {
    name(key);
    out_.put(value ? "true" : "false");
  }
  void optionalString(std::string_view key, const std::optional<std::string>& value) {
    // An empty string counts as absent, so "" is never written for an optional member.
    if (value && !value->empty()) string(key, *value);
  }
  void optionalNumber(std::string_view key, const std::optional<double>& value) {
    // NaN and infinities are omitted altogether rather than written.
    if (value && std::isfinite(*value)) number(key, *value);
  }
  void strings(std::string_view key, const std::vector<std::string>& values) {
    name(key);
    out_.put('[');
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (i) out_.put(',');
      writeJsonString(out_, values[i]);
    }
    out_.put(']');
  }
  // The start of a nested value; the caller writes it.
  JsonOut& raw(std::string_view key) {
    name(key);
    return out_;
  }

 private:
  // Every member passes through here, and this is where the separating comma is decided. After
  // raw(), the caller must write exactly one value before the next member is named.
  void name(std::string_view key) {
    if (!first_) out_.put(',');
    first_ = false;
    out_.put('"');
    out_.put(key);  // member names are plain ASCII
    out_.put("\":");
  }

  JsonOut& out_;
  bool first_ = true;
};

double finiteOr(double value, double fallback) { return std::isfinite(value) ? value : fallback; }

// Rebuilds the raw JSON shape of a holding so that it can go through sanitizeBrokerageHolding, the
// same check applied to data being read.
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

void writeAccount(JsonOut& out, const Account& a) {
  const ProductType type = a.productType;
  ObjectWriter o(out);
  o.string("id", a.id);
  o.string("title", a.title);
  // A cash account's bank name is never written; for other types the name is written only if
  // normalizeBankName accepts it.
  if (a.bankName && type != ProductType::Cash)
    if (auto bankName = normalizeBankName(*a.bankName)) o.string("bankName", *bankName);
  o.string("iconId", toString(a.iconId));
  o.string("color", a.color);
  o.string("currency", a.currency);
  o.string("productType", toString(type));
  // The credit limit goes through the reading rule for this product type, and the member is left
  // out if that rule yields nothing.
  if (a.creditLimit) o.optionalNumber("creditLimit", normalizeCreditLimit(type, RawValue::ofNumber(*a.creditLimit)));
  const auto rate =
      a.depositAnnualRate ? normalizeDepositAnnualRate(type, RawValue::ofNumber(*a.depositAnnualRate)) : std::nullopt;
  // Accrual and start time are written only together with an accepted rate, and the accrual falls
  // back to the default when unset.
  if (rate) {
    o.number("depositAnnualRate", *rate);
    o.string("depositInterestAccrual", toString(a.depositInterestAccrual.value_or(kDefaultDepositInterestAccrual)));
    // A start time that is zero, negative or not finite is omitted.
    if (a.depositInterestFromMs && std::isfinite(*a.depositInterestFromMs) && *a.depositInterestFromMs > 0)
      o.number("depositInterestFromMs", *a.depositInterestFromMs);
  }
  if (type == ProductType::Brokerage) {
    JsonOut& list = o.raw("brokerageHoldings");
    list.put('[');
    bool firstHolding = true;
    // The fallback entry time is only computed when there are holdings to sanitise.
    const double entryFallback = a.brokerageHoldings.empty() ? 0 : localMidnightOfFirstJanuary2000Ms();
    for (const auto& held : a.brokerageHoldings) {
      // Normalised again, as reading does.
      const auto holding = sanitizeBrokerageHolding(holdingValue(held), entryFallback);
      // Rejected holdings are skipped, so firstHolding, not the loop position, decides the comma.
      if (!holding) continue;
      if (!firstHolding) list.put(',');
      firstHolding = false;
      // Scoped to the loop body, so each holding's '}' is written before the next comma.
      ObjectWriter h(list);
      h.string("id", holding->id);
      h.string("symbol", holding->symbol);
      h.string("title", holding->title);
      h.number("quantity", holding->quantity);
      h.number("avgPrice", holding->avgPrice);
      h.number("entryAt", holding->entryAt);
    }
    // Every brokerage account gets this list, even when it is empty.
    list.put(']');
  }
  // A non-finite balance is written as 0; any other balance is rounded by roundMoney.
  o.number("initialBalance", std::isfinite(a.initialBalance) ? roundMoney(a.initialBalance) : 0);
  o.boolean("showBalance", a.showBalance);
  // The ids are wrapped in a raw array so that normalizeGroupIds, the reader's rule, decides which
  // ids are written.
  RawValue groups;
  groups.type = JsonType::Array;
  for (const auto& id : a.groupIds) groups.items.push_back(RawValue::ofString(id));
  o.strings("groupIds", normalizeGroupIds(groups));
}

void writeAccountGroup(JsonOut& out, const AccountGroup& g) {
  ObjectWriter o(out);
  o.string("id", g.id);
  o.string("title", g.title);
}

void writeTransaction(JsonOut& out, const Transaction& t, const WriteContext& context) {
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
    JsonOut& place = o.raw("place");
    // p closes the place object at the end of this block, before "at" is written.
    ObjectWriter p(place);
    p.number("latitude", t.place->latitude);
    p.number("longitude", t.place->longitude);
  }
  // A non-finite time is replaced by the context's nowMs.
  o.number("at", finiteOr(t.at, context.nowMs));
  o.optionalString("recurringRuleId", t.recurringRuleId);
  o.optionalString("recurringOccurrenceKey", t.recurringOccurrenceKey);
  // Only true is written; a false value leaves the member out.
  if (t.pinned) o.boolean("pinned", true);
  if (!t.attachments.empty()) {
    JsonOut& list = o.raw("attachments");
    list.put('[');
    for (std::size_t i = 0; i < t.attachments.size(); ++i) {
      if (i) list.put(',');
      const TxAttachment& a = t.attachments[i];
      ObjectWriter w(list);
      w.string("id", a.id);
      w.string("name", a.name);
      w.string("mimeType", a.mimeType);
      w.number("size", a.size);
    }
    list.put(']');
  }
  // The member is written only if at least one id is non-empty, and then without the empty ones.
  if (std::any_of(t.tagIds.begin(), t.tagIds.end(), [](const auto& id) { return !id.empty(); })) {
    std::vector<std::string> ids;
    for (const auto& id : t.tagIds)
      if (!id.empty()) ids.push_back(id);
    o.strings("tagIds", ids);
  }
}

void writeCategory(JsonOut& out, const Category& c) {
  ObjectWriter o(out);
  o.string("id", c.id);
  // The title is trimmed as JavaScript trims it; a parent id that trims to empty is left out
  // entirely.
  o.string("title", trimJs(c.title));
  o.string("color", c.color);
  if (c.kind) o.string("kind", toString(*c.kind));
  if (c.parentId) {
    const std::string_view parent = trimJs(*c.parentId);
    if (!parent.empty()) o.string("parentId", parent);
  }
}

void writeRecurringRule(JsonOut& out, const RecurringRule& r) {
  ObjectWriter o(out);
  o.string("id", r.id);
  o.string("kind", toString(r.kind));
  o.number("amount", r.amount);
  o.string("accountId", r.accountId);
  // toAccountId is written only for transfers, even if a rule of another kind carries one.
  if (r.kind == TxKind::Transfer) o.optionalString("toAccountId", r.toAccountId);
  o.string("title", r.title);
  o.optionalString("categoryId", r.categoryId);
  o.optionalString("note", r.note);
  o.string("frequency", toString(r.frequency));
  // An anchor day outside 1–31 is dropped.
  if (r.anchorDayOfMonth && *r.anchorDayOfMonth >= 1 && *r.anchorDayOfMonth <= 31)
    o.number("anchorDayOfMonth", *r.anchorDayOfMonth);
  o.number("nextOccurrenceAt", r.nextOccurrenceAt);
  o.optionalNumber("endAt", r.endAt);
  o.boolean("enabled", r.enabled);
  if (r.notifyEnabled) o.boolean("notifyEnabled", *r.notifyEnabled);
  if (!r.notifyDaysBefore.empty()) {
    JsonOut& list = o.raw("notifyDaysBefore");
    list.put('[');
    for (std::size_t i = 0; i < r.notifyDaysBefore.size(); ++i) {
      if (i) list.put(',');
      writeJsNumber(list, r.notifyDaysBefore[i]);
    }
    list.put(']');
  }
}

void writeTagDefinition(JsonOut& out, const TagDefinition& t) {
  ObjectWriter o(out);
  o.string("id", t.id);
  o.string("title", trimJs(t.title));
}

void writeFinanceRule(JsonOut& out, const FinanceCategorizationRule& r) {
  ObjectWriter o(out);
  o.string("id", r.id);
  // Patterns are written trimmed and lower-cased, so "  Coffee " becomes "coffee".
  o.string("pattern", toLowerJs(trimJs(r.pattern)));
  o.string("categoryId", r.categoryId);
  o.boolean("enabled", r.enabled);
  o.number("createdAtMs", r.createdAtMs);
  o.optionalNumber("updatedAtMs", r.updatedAtMs);
}

void writeSavingsGoal(JsonOut& out, const SavingsGoal& g) {
  ObjectWriter o(out);
  // Zero counts as unset for these optional numbers, so 0 is never written for them.
  const auto nonZero = [](const std::optional<double>& value) { return value && *value != 0; };
  o.string("id", g.id);
  o.string("title", trimJs(g.title));
  o.number("targetAmount", roundMoney(g.targetAmount));
  // A negative saved amount is written as 0.
  o.number("savedAmount", roundMoney(std::max(g.savedAmount, 0.0)));
  o.string("currency", g.currency);
  if (nonZero(g.monthlyContribution)) o.optionalNumber("monthlyContribution", g.monthlyContribution);
  if (nonZero(g.targetAtMs)) o.optionalNumber("targetAtMs", g.targetAtMs);
  o.optionalString("accountId", g.accountId);
  o.boolean("enabled", g.enabled);
  o.number("createdAtMs", g.createdAtMs);
  if (nonZero(g.updatedAtMs)) o.optionalNumber("updatedAtMs", g.updatedAtMs);
}

void writeDebtPlan(JsonOut& out, const DebtPlan& p) {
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

}  // namespace

// Each append function wraps out in a fresh JsonOut and writes one object after whatever out
// already holds.
void appendAccount(std::string& out, const Account& record) {
  JsonOut o(out);
  writeAccount(o, record);
}
void appendAccountGroup(std::string& out, const AccountGroup& record) {
  JsonOut o(out);
  writeAccountGroup(o, record);
}
void appendTransaction(std::string& out, const Transaction& record, const WriteContext& context) {
  JsonOut o(out);
  writeTransaction(o, record, context);
}
void appendCategory(std::string& out, const Category& record) {
  JsonOut o(out);
  writeCategory(o, record);
}
void appendRecurringRule(std::string& out, const RecurringRule& record) {
  JsonOut o(out);
  writeRecurringRule(o, record);
}
void appendTagDefinition(std::string& out, const TagDefinition& record) {
  JsonOut o(out);
  writeTagDefinition(o, record);
}
void appendFinanceRule(std::string& out, const FinanceCategorizationRule& record) {
  JsonOut o(out);
  writeFinanceRule(o, record);
}
void appendSavingsGoal(std::string& out, const SavingsGoal& record) {
  JsonOut o(out);
  writeSavingsGoal(o, record);
}
void appendDebtPlan(std::string& out, const DebtPlan& record) {
  JsonOut o(out);
  writeDebtPlan(o, record);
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
  LedgerTextWriter writer(s, context);
  // A budget of the largest size_t writes every record in one call.
  writer.write(static_cast<std::size_t>(-1));
  return writer.take();
}

LedgerTextWriter::LedgerTextWriter(const LedgerSnapshot& s, const WriteContext& context)
    : snapshot_(s), context_(context) {
  // Roughly what a typical transaction takes, so that a large ledger is not copied while growing.
  text_.reserve(256 + s.transactions.size() * 320 + s.accounts.size() * 256 + s.categories.size() * 96);
}

// Progress lives in list_, index_ and opened_, so each call resumes at the record where the
// previous one stopped. Each record costs one unit of budget, while opening or closing a list
// costs none. For example, three accounts with a budget of 2 write accounts 0 and 1 and return
// false with index_ at 2; the next call writes account 2, closes the list and carries on.
bool LedgerTextWriter::write(std::size_t records) {
  // Once the text is complete, later calls add nothing.
  if (done_) return true;
  const LedgerSnapshot& s = snapshot_;
  // Only the first call, on an empty buffer, writes the opening brace.
  const bool starting = text_.empty();
  JsonOut out(text_);  // (which sizes the string to its capacity until it ends)
  if (starting) out.put('{');
  // Appends the list's records from index_ on, within the budget; true when the list is done.
  auto writeList = [&](const auto& list, auto writeRecord) {
    for (; index_ < list.size(); ++index_) {
      // The budget is checked before each record. A list whose last record used the final unit
      // therefore still closes in this call, and empty lists are passed even at zero.
      if (records == 0) return false;
      --records;
      // index_ is the position within the current list, so the comma is right after a resume as
      // well.
      if (index_) out.put(',');
      writeRecord(out, list[index_]);
    }
    return true;
  };
  // writeTransaction also needs the context, so it is wrapped to match the two-argument shape
  // writeList calls.
  auto writeTransactionHere = [this](JsonOut& o, const Transaction& t) { writeTransaction(o, t, context_); };
  while (list_ < kRecordKindCount) {
    const auto kind = static_cast<RecordKind>(list_);
    if (!opened_) {
      // Every key after the first list's is preceded by a comma.
      if (list_) out.put(',');
      out.put('"');
      out.put(listKey(kind));
      out.put("\":[");
      opened_ = true;
    }
    bool finished = false;
    switch (kind) {
      case RecordKind::Account:
        finished = writeList(s.accounts, writeAccount);
        break;
      case RecordKind::AccountGroup:
        finished = writeList(s.groupDefinitions, writeAccountGroup);
        break;
      case RecordKind::Transaction:
        finished = writeList(s.transactions, writeTransactionHere);
        break;
      case RecordKind::Category:
        finished = writeList(s.categories, writeCategory);
        break;
      case RecordKind::RecurringRule:
        finished = writeList(s.recurringRules, writeRecurringRule);
        break;
      case RecordKind::TagDefinition:
        finished = writeList(s.tagDefinitions, writeTagDefinition);
        break;
      case RecordKind::FinanceCategorizationRule:
        finished = writeList(s.financeCategorizationRules, writeFinanceRule);
        break;
      case RecordKind::SavingsGoal:
        finished = writeList(s.savingsGoals, writeSavingsGoal);
        break;
      case RecordKind::DebtPlan:
        finished = writeList(s.debtPlans, writeDebtPlan);
        break;
    }
    // The list stays open, and the next call re-enters it with opened_ still true.
    if (!finished) return false;
    out.put(']');
    ++list_;
    // Reset for the next list kind.
    index_ = 0;
    opened_ = false;
  }
  out.put('}');
  done_ = true;
  return true;
}

}  // namespace tw::ledger
