/*
 * Builds a seeded synthetic ledger snapshot and streams it as one compact JSON object. A private
 * Generator first draws the accounts, groups, categories, tags and recurring rules that later
 * records refer to by index. It then writes the nine lists in a fixed order, and each record draws
 * further values from the same Random as it is written. Because every drawn value comes from one
 * sequence, adding, removing or reordering any draw changes the bytes of all later records for a
 * given seed. Text collects in one buffer that list hands to the sink whenever it reaches
 * kFlushBytes, and run passes on the remainder at the end.
 */
#include "bench/ledger_generator/ledger_generator.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <span>
#include <vector>

#include "bench/ledger_generator/json_text.h"
#include "bench/ledger_generator/random.h"
#include "bench/ledger_generator/vocabulary.h"

namespace tw::ledgergen {
namespace {

// The ledger covers 2019 to 2024 (UTC), fixed rather than taken from the clock so that the
// output does not depend on when it is made.
constexpr std::int64_t kStartMs = 1546300800000;  // 2019-01-01T00:00:00Z
// Transaction instants spread from kStartMs to kEndMs; most creation instants are drawn backwards
// from kEndMs, and next occurrences, end dates and goal targets lie after it.
constexpr std::int64_t kEndMs = 1735689600000;    // 2025-01-01T00:00:00Z
constexpr std::int64_t kDayMs = 86'400'000;
// out_ is handed to the sink once it reaches this size after a record, so a piece can exceed it by
// the record that crossed the line.
constexpr std::size_t kFlushBytes = 64 * 1024;

// Account data fixed before writing; everyday marks accounts that pickAccount favours for expenses
// and recurring rules.
struct AccountRef {
  std::string id;
  std::string title;
  std::string_view currency;
  std::string_view productType;
  bool everyday;
};

// Only preset categories enter the expense_ and income_ pools, so a category drawn from a pool
// always has a preset.
struct CategoryRef {
  std::string id;
  const CategoryTemplate* preset;  // null for a category the user made
};

// account is an index into accounts_, chosen with pickAccount(true).
struct RuleRef {
  std::string id;
  std::size_t account;
};

// Digits of a non-negative value, most significant first; the do-while makes 0 give "0", and 71
// gives "1z" (1 × 36 + 35).
std::string base36(std::int64_t value) {
  static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string text;
  auto rest = static_cast<std::uint64_t>(value);
  do {
    text += kDigits[rest % 36];
    rest /= 36;
  } while (rest != 0);
  std::reverse(text.begin(), text.end());
  return text;
}

// Each dot becomes an underscore: "food.groceries" gives "cat_preset_food_groceries". Presets,
// parent links and finance rules all derive ids this way, so the ids match.
std::string presetCategoryId(std::string_view key) {
  std::string id = "cat_preset_";
  for (char c : key) id += c == '.' ? '_' : c;
  return id;
}

// Year-month-day of a UTC instant (the civil-from-days algorithm).
std::string utcDayKey(std::int64_t atMs) {
  // Every caller passes an instant after kStartMs, so the truncating divisions act as floor; the
  // result is a zero-padded year-month-day.
  std::int64_t days = atMs / kDayMs + 719468;
  const std::int64_t era = days / 146097;
  const std::int64_t dayOfEra = days - era * 146097;
  const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const std::int64_t monthIndex = (5 * dayOfYear + 2) / 153;
  const std::int64_t day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
  const std::int64_t month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
  const std::int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", static_cast<int>(year), static_cast<int>(month),
                static_cast<int>(day));
  return text;
}

// Chosen by file suffix; any name without a listed suffix is reported as JPEG.
std::string_view mimeTypeOf(std::string_view name) {
  if (name.ends_with(".pdf")) return "application/pdf";
  if (name.ends_with(".png")) return "image/png";
  if (name.ends_with(".heic")) return "image/heic";
  return "image/jpeg";
}

// State of one run: the make* steps fill the entity vectors, and run writes from them. The vectors
// are only appended to, and generateLedger builds a fresh Generator for each document.
class Generator {
 public:
  Generator(const GeneratorOptions& options, const TextSink& sink)
      : random_(options.seed), count_(options.transactions), sink_(sink) {}

  // Entities are made before any writing because records refer to them by index. Lists are written
  // in wire order, with run adding the commas between lists; the final sink call hands over
  // whatever list left in out_.
  void run() {
    makeAccounts();
    makeCategories();
    makeTags();
    makeRules();
    out_ += '{';
    list("accounts", accounts_.size(), [&](std::size_t i) { writeAccount(i); });
    out_ += ',';
    // groupTitles()[i] is in range because makeAccounts caps the group count at that list's size.
    list("groupDefinitions", groups_.size(),
         [&](std::size_t i) { ObjectText(out_).text("id", groups_[i]).text("title", groupTitles()[i]); });
    out_ += ',';
    list("transactions", count_, [&](std::size_t i) { writeTransaction(i); });
    out_ += ',';
    list("categories", categories_.size(), [&](std::size_t i) { writeCategory(i); });
    out_ += ',';
    list("recurringRules", rules_.size(), [&](std::size_t i) { writeRule(i); });
    out_ += ',';
    list("tagDefinitions", tags_.size(),
         [&](std::size_t i) { ObjectText(out_).text("id", tags_[i]).text("title", tagTitles()[i]); });
    out_ += ',';
    // One rule per 10,000 transactions on top of two: 20,000 transactions give 4.
    list("financeCategorizationRules", 2 + count_ / 10000, [&](std::size_t i) { writeFinanceRule(i); });
    out_ += ',';
    // Goals grow by one per 30,000 transactions from one, capped at the number of goal titles.
    list("savingsGoals", std::min<std::size_t>(goalTitles().size(), 1 + count_ / 30000),
         [&](std::size_t i) { writeGoal(i); });
    out_ += ',';
    // At most the first two credit-card accounts get a debt plan.
    list("debtPlans", debtAccounts().size(), [&](std::size_t i) { writeDebtPlan(i); });
    out_ += '}';
    sink_(out_);
  }

 private:
  // Writes "key":[...] with a comma before each record but the first, and passes out_ to the sink
  // and clears it after any record that leaves it at kFlushBytes or more.
  template <class WriteOne>
  void list(std::string_view key, std::size_t size, WriteOne writeOne) {
    appendJsonString(out_, key);
    out_ += ":[";
    for (std::size_t i = 0; i < size; ++i) {
      if (i != 0) out_ += ',';
      writeOne(i);
      if (out_.size() >= kFlushBytes) {
        sink_(out_);
        out_.clear();
      }
    }
    out_ += ']';
  }

  // An id is the prefix, the base-36 instant, the separator and randomLength drawn base-36
  // characters, one draw each: ("tx_", 71, "_", 3) gives "tx_1z_" plus three characters.
  std::string newId(std::string_view prefix, std::int64_t atMs, std::string_view separator, int randomLength) {
    static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string id(prefix);
    id += base36(atMs);
    id += separator;
    for (int i = 0; i < randomLength; ++i) id += kDigits[random_.below(36)];
    return id;
  }

  // Draws an offset between 1 ms and withinDays days and subtracts it, so the instant lies before
  // beforeMs.
  std::int64_t instantBefore(std::int64_t beforeMs, std::int64_t withinDays) {
    return beforeMs - random_.between(1, withinDays * kDayMs);
  }

  // An amount of about `euroCents` in `currency`, whole units where the currency has no minor one.
  std::int64_t inCurrency(std::int64_t euroCents, std::string_view currency) {
    // Converts through hundredthsPerEuro and, for whole-unit currencies, rounds to the nearest
    // 100: with a factor of 150, 1999 gives 2998 and then 3000. The result is at least 1, or 100
    // for whole units, so no amount is zero.
    const auto& info = currencyInfo(currency);
    std::int64_t cents = euroCents * info.hundredthsPerEuro / 100;
    if (info.wholeUnits) cents = (cents + 50) / 100 * 100;
    return std::max<std::int64_t>(cents, info.wholeUnits ? 100 : 1);
  }

  // Shop prices cluster on whole amounts and on .99.
  std::int64_t priceBetween(std::int64_t minCents, std::int64_t maxCents) {
    // One draw may round the price down to a whole unit; failing that, another may set .99, so
    // 1234 becomes 1200 or 1299. Either can move the price below minCents or above maxCents by
    // less than one unit.
    std::int64_t cents = random_.between(minCents, maxCents);
    if (random_.chance(300))
      cents = cents / 100 * 100;
    else if (random_.chance(200))
      cents = cents / 100 * 100 + 99;
    return cents;
  }

  void makeAccounts() {
    const auto templates = accountTemplates();
    // At most three rounds of templates: with 8 templates and 20,000 transactions, min(24, 6 + 4)
    // gives 10 accounts.
    const std::size_t count = std::min<std::size_t>(templates.size() * 3, 6 + count_ / 5000);
    for (std::size_t i = 0; i < count; ++i) {
      const auto& t = templates[i % templates.size()];
      std::string title(t.title);
      // Repeated templates get a round number: with 8 templates, account 9 takes template 1's
      // title plus " 2".
      if (i >= templates.size()) title += " " + std::to_string(i / templates.size() + 1);
      accounts_.push_back(
          {newId("", instantBefore(kStartMs, 400), "-", 8), title, t.currency, t.productType, t.everyday});
      if (t.everyday) everyday_.push_back(i);
    }
    // Groups grow by one per 50,000 transactions from three, capped at the number of group titles.
    const std::size_t groups = std::min<std::size_t>(groupTitles().size(), 3 + count_ / 50000);
    for (std::size_t i = 0; i < groups; ++i) groups_.push_back(newId("g_", instantBefore(kStartMs, 300), "_", 7));
  }

  void makeCategories() {
    // Presets take the first indices and user categories follow; writeCategory relies on this to
    // find a user category's position.
    for (const auto& preset : categoryTemplates()) {
      categories_.push_back({presetCategoryId(preset.key), &preset});
      // A preset with no kind counts as income only when its parent's kind is income.
      auto& byKind = preset.kind == "income" || (preset.kind.empty() && isIncomeBranch(preset)) ? income_ : expense_;
      // Weight sets the odds of being drawn: a preset of weight 3 appears three times in its pool,
      // and one of weight 0 never appears.
      for (int w = 0; w < preset.weight; ++w) byKind.push_back(categories_.size() - 1);
    }
    // User categories grow by one per 20,000 transactions from one, capped at the number of
    // titles.
    const std::size_t own = std::min<std::size_t>(userCategoryTitles().size(), 1 + count_ / 20000);
    for (std::size_t i = 0; i < own; ++i) {
      categories_.push_back({newId("cat_", instantBefore(kEndMs, 1500), "_", 7), nullptr});
      ownCategories_.push_back(categories_.size() - 1);
    }
  }

  // Checks only the direct parent; a parent key not found among the presets counts as expense.
  static bool isIncomeBranch(const CategoryTemplate& child) {
    for (const auto& parent : categoryTemplates())
      if (parent.key == child.parent) return parent.kind == "income";
    return false;
  }

  void makeTags() {
    const std::size_t count = std::min<std::size_t>(tagTitles().size(), 4 + count_ / 10000);
    for (std::size_t i = 0; i < count; ++i) tags_.push_back(newId("tg_", instantBefore(kEndMs, 1800), "_", 7));
  }

  void makeRules() {
    // Rules grow by one per 4,000 transactions from four, so rules_ is never empty and
    // writeTransaction can always draw one.
    const std::size_t count = 4 + count_ / 4000;
    for (std::size_t i = 0; i < count; ++i)
      rules_.push_back({newId("rr_", instantBefore(kEndMs, 1500), "_", 8), pickAccount(true)});
  }

  std::size_t pickAccount(bool everyday) {
    // When everyday accounts are asked for and exist, a drawn chance picks among them. Otherwise,
    // or when the chance fails, any account is equally likely.
    if (everyday && !everyday_.empty() && random_.chance(920)) return everyday_[random_.below(everyday_.size())];
    return random_.below(accounts_.size());
  }

  // Recomputed on each call from accounts_, which no longer changes once writing starts, so run's
  // count and writeDebtPlan's indices agree.
  std::vector<std::size_t> debtAccounts() const {
    std::vector<std::size_t> found;
    for (std::size_t i = 0; i < accounts_.size(); ++i)
      if (accounts_[i].productType == "credit_card") found.push_back(i);
    if (found.size() > 2) found.resize(2);
    return found;
  }

  void writeAccount(std::size_t i) {
    const auto& account = accounts_[i];
    // The template is found again as i modulo the template count, the same indexing makeAccounts
    // used.
    const auto& t = accountTemplates()[i % accountTemplates().size()];
    ObjectText o(out_);
    o.text("id", account.id).text("title", account.title);
    if (!t.bankName.empty()) o.text("bankName", t.bankName);
    o.text("iconId", t.iconId).text("color", t.color).text("currency", account.currency);
    o.text("productType", account.productType);
    // The general initial balance is drawn for every account, even where a branch below replaces
    // it, so each account makes this draw first.
    std::int64_t initial = inCurrency(random_.between(0, 500000), account.currency);
    if (account.productType == "credit_card") {
      // A credit card gets a limit of 1,000 to 10,000 euros, converted, and then a negative
      // balance as its debt.
      o.cents("creditLimit", inCurrency(random_.between(10, 100) * 10000, account.currency));
      initial = -inCurrency(random_.between(0, 150000), account.currency);
    } else if (account.productType == "deposit") {
      // Basis points: a rate of 4.25 % is 425.
      o.decimal("depositAnnualRate", random_.between(50, 1800), 2);
      o.text("depositInterestAccrual", random_.chance(500) ? "daily" : "monthly");
      if (random_.chance(700)) o.integer("depositInterestFromMs", instantBefore(kStartMs, 200));
    } else if (account.productType == "brokerage") {
      auto& holdings = o.member("brokerageHoldings");
      holdings += '[';
      // Every other portfolio is still empty.
      const std::size_t count = i % 2 == 1 ? 0 : holdingsFor(i);
      for (std::size_t h = 0; h < count; ++h) {
        if (h != 0) holdings += ',';
        // Holdings come from the catalogue in order from the first, so portfolios share symbols.
        const auto& holding = ledgergen::holdings()[h];
        const bool fractional = random_.chance(300);
        // Quantity is in tenths: 7 × 5 = 35 gives 3.5, while the ×10 case always gives a whole
        // number. avgPrice falls within 80 % to 120 % of the catalogue price, apart from
        // priceBetween's rounding.
        ObjectText(holdings)
            .text("id", newId("h_", instantBefore(kEndMs, 1200), "_", 6))
            .text("symbol", holding.symbol)
            .text("title", holding.title)
            .decimal("quantity", random_.between(1, 400) * (fractional ? 5 : 10), 1)
            .cents("avgPrice", priceBetween(holding.priceCents * 8 / 10, holding.priceCents * 12 / 10))
            .integer("entryAt", instantBefore(kEndMs, 1800));
      }
      holdings += ']';
      initial = 0;
    }
    o.cents("initialBalance", initial).boolean("showBalance", !random_.chance(150));
    // groupIds lists at most one group, taken by account index, and always ends with "all".
    auto& ids = o.member("groupIds");
    ids += '[';
    if (!groups_.empty() && random_.chance(700)) {
      appendJsonString(ids, groups_[i % groups_.size()]);
      ids += ',';
    }
    ids += "\"all\"]";
  }

  // 2 to 6 holdings by account index, capped at the catalogue size: account 4 asks for 6.
  std::size_t holdingsFor(std::size_t account) const { return std::min(ledgergen::holdings().size(), 2 + account % 5); }

  void writeTransaction(std::size_t i) {
    const std::int64_t span = kEndMs - kStartMs;
    // Each transaction gets an even slot of the span plus a draw of up to one slot's length, so
    // instants rise with i apart from overlap between neighbours. With 1,000 transactions, number
    // 500 lands at about the middle.
    const std::int64_t at = kStartMs + span * static_cast<std::int64_t>(i) / static_cast<std::int64_t>(count_) +
                            random_.between(0, span / static_cast<std::int64_t>(count_));
    const auto roll = random_.below(100);
    // A roll of 0–79 is an expense, 80–89 income and 90–99 a transfer; with fewer than two
    // accounts a transfer has no target, so it becomes an expense.
    std::string_view kind = roll < 80 ? "expense" : roll < 90 ? "income" : "transfer";
    if (accounts_.size() < 2 && kind == "transfer") kind = "expense";

    std::size_t account = pickAccount(kind == "expense");
    std::size_t toAccount = account;
    const CategoryRef* category = nullptr;
    std::string title;
    std::int64_t amount = 0;
    if (kind == "transfer") {
      while (toAccount == account) toAccount = random_.below(accounts_.size());
      title = random_.pick(transferTitles());
      // A transfer between currencies keeps its amount in the receiving account's currency.
      amount = inCurrency(priceBetween(2000, 150000), accounts_[toAccount].currency);
    } else {
      const auto& pool = kind == "expense" ? expense_ : income_;
      category = &categories_[pool[random_.below(pool.size())]];
      // Pools hold only presets, so preset is set here. Title and amount come from it even if the
      // category is later swapped for a user one or dropped.
      const auto& preset = *category->preset;
      title = random_.pick(preset.payees);
      // A payee ending in '#' gets a number from 1000 to 9999: transaction 12345 gets 4345.
      if (title.back() == '#')
        title += std::to_string(1000 + i % 9000);
      else if (kind == "expense" && random_.chance(600))
        title += random_.pick(titleSuffixes());
      amount = inCurrency(priceBetween(preset.minCents, preset.maxCents), accounts_[account].currency);
      if (!ownCategories_.empty() && random_.chance(30))
        category = &categories_[ownCategories_[random_.below(ownCategories_.size())]];
      if (random_.chance(100)) category = nullptr;
    }

    ObjectText o(out_);
    // The time part of the id is up to three days after at.
    o.text("id", newId("tx_", at + random_.between(0, 3 * kDayMs), "_", 8)).text("kind", kind).cents("amount", amount);
    o.text("accountId", accounts_[account].id);
    if (kind == "transfer") o.text("toAccountId", accounts_[toAccount].id);
    o.text("title", title);
    if (category) o.text("categoryId", category->id);
    // A category deleted after the fact leaves its id behind on old transactions.
    else if (kind == "expense" && random_.chance(20))
      o.text("categoryId", newId("cat_", at, "_", 7));
    if (random_.chance(700)) {
      std::string note(random_.pick(notes()));
      if (random_.chance(300)) (note += " / ") += random_.pick(notes());
      o.text("note", note);
    }
    if (kind == "expense" && random_.chance(400)) {
      const auto& place = random_.pick(places());
      // Coordinates are stored ×10,000: a jitter of ±400 moves the place by up to 0.04 degrees,
      // written with four places.
      auto& text = o.member("place");
      ObjectText(text)
          .decimal("latitude", place.latitudeE4 + random_.between(-400, 400), 4)
          .decimal("longitude", place.longitudeE4 + random_.between(-400, 400), 4);
    }
    o.integer("at", at);
    // The rule is drawn from all rules regardless of its account or kind, and the occurrence key
    // is the transaction's UTC day.
    if (random_.chance(25)) {
      o.text("recurringRuleId", rules_[random_.below(rules_.size())].id);
      o.text("recurringOccurrenceKey", utcDayKey(at));
    }
    if (random_.chance(3)) o.boolean("pinned", true);
    if (random_.chance(8)) writeAttachments(o.member("attachments"), at);
    if (!tags_.empty() && random_.chance(600)) writeTagIds(o.member("tagIds"));
  }

  void writeAttachments(std::string& text, std::int64_t at) {
    text += '[';
    // One or two attachments; each id carries the transaction's instant and differs only in the
    // random tail.
    const auto count = random_.between(1, 2);
    for (std::int64_t a = 0; a < count; ++a) {
      if (a != 0) text += ',';
      const auto name = random_.pick(attachmentNames());
      ObjectText(text)
          .text("id", newId("att_", at, "_", 8))
          .text("name", name)
          .text("mimeType", mimeTypeOf(name))
          .integer("size", random_.between(20'000, 4'000'000));
    }
    text += ']';
  }

  void writeTagIds(std::string& text) {
    // Tags are consecutive from a drawn start and wrap around, capped at the tag count so none
    // repeats: with 5 tags, start 4 and count 3 give tags 4, 0 and 1.
    const auto first = random_.below(tags_.size());
    const auto count = std::min<std::uint64_t>(tags_.size(), random_.between(1, 3));
    text += '[';
    for (std::uint64_t t = 0; t < count; ++t) {
      if (t != 0) text += ',';
      appendJsonString(text, tags_[(first + t) % tags_.size()]);
    }
    text += ']';
  }

  // Presets write their own title, color, kind and parent link, with the parent id built like
  // their own so the link resolves. User categories get a drawn color; even positions are
  // top-level expenses, and odd ones go under leisure when own % 4 is 1 and under shopping when it
  // is 3.
  void writeCategory(std::size_t i) {
    const auto& category = categories_[i];
    ObjectText o(out_);
    o.text("id", category.id);
    if (category.preset) {
      const auto& preset = *category.preset;
      o.text("title", preset.title).text("color", preset.color);
      if (!preset.kind.empty()) o.text("kind", preset.kind);
      if (!preset.parent.empty()) o.text("parentId", presetCategoryId(preset.parent));
      return;
    }
    // User categories sit at the end, so subtracting the preset count gives their position in
    // userCategoryTitles.
    const auto own = i - (categories_.size() - ownCategories_.size());
    o.text("title", userCategoryTitles()[own]).text("color", random_.pick(colors()));
    // Half of the user's own categories sit under a top-level preset, the rest at the top.
    if (own % 2 == 0)
      o.text("kind", "expense");
    else
      o.text("parentId", presetCategoryId(own % 4 == 1 ? "leisure" : "shopping"));
  }

  void writeRule(std::size_t i) {
    const auto& rule = rules_[i];
    const auto& account = accounts_[rule.account];
    static constexpr std::array<std::string_view, 5> kFrequencies{"monthly", "weekly", "yearly", "biweekly", "daily"};
    // Every third rule is monthly; the rest take kFrequencies[i % 5], so rule 4 is daily and rule
    // 7 yearly.
    const std::string_view frequency = i % 3 == 0 ? "monthly" : kFrequencies[i % kFrequencies.size()];
    // By i % 7: 3 is income, 5 is a transfer when there are at least two accounts, and everything
    // else is an expense.
    const std::string_view kind = i % 7 == 3 ? "income" : i % 7 == 5 && accounts_.size() > 1 ? "transfer" : "expense";
    ObjectText o(out_);
    o.text("id", rule.id).text("kind", kind);
    if (kind == "transfer") {
      // The target is 1 + i accounts ahead, falling back to the next account when that lands on
      // the source: with 4 accounts, source 0 and rule 19, (0 + 1 + 19) % 4 is 0, so account 1 is
      // used.
      const std::size_t to = (rule.account + 1 + i) % accounts_.size() == rule.account
                                 ? (rule.account + 1) % accounts_.size()
                                 : (rule.account + 1 + i) % accounts_.size();
      o.cents("amount", inCurrency(priceBetween(5000, 50000), accounts_[to].currency));
      o.text("accountId", account.id).text("toAccountId", accounts_[to].id).text("title", "Monthly savings");
    } else {
      const auto& pool = kind == "income" ? income_ : expense_;
      // Pools hold only presets, so category.preset is set.
      const auto& category = categories_[pool[random_.below(pool.size())]];
      o.cents("amount",
              inCurrency(priceBetween(category.preset->minCents, category.preset->maxCents), account.currency));
      o.text("accountId", account.id).text("title", random_.pick(category.preset->payees));
      o.text("categoryId", category.id);
    }
    if (random_.chance(300)) o.text("note", random_.pick(notes()));
    o.text("frequency", frequency);
    // Monthly rules anchor on a day from 1 to 28, or now and then on 31.
    if (frequency == "monthly") o.integer("anchorDayOfMonth", random_.chance(100) ? 31 : random_.between(1, 28));
    // The next occurrence falls within 30 days after kEndMs, and an end date, when set, falls 60
    // to 900 days after it.
    o.integer("nextOccurrenceAt", kEndMs + random_.between(0, 30 * kDayMs));
    if (random_.chance(200)) o.integer("endAt", kEndMs + random_.between(60, 900) * kDayMs);
    o.boolean("enabled", !random_.chance(100));
    if (random_.chance(500)) {
      const bool notify = random_.chance(700);
      o.boolean("notifyEnabled", notify);
      if (notify) {
        static constexpr std::array<int, 5> kDays{0, 1, 2, 3, 7};
        // A non-zero 5-bit mask picks a subset of kDays: mask 5 sets bits 0 and 2 and writes
        // [0,2].
        const auto mask = random_.between(1, 31);
        auto& days = o.member("notifyDaysBefore");
        days += '[';
        bool first = true;
        for (std::size_t d = 0; d < kDays.size(); ++d) {
          if ((mask & (1 << d)) == 0) continue;
          if (!first) days += ',';
          first = false;
          days += std::to_string(kDays[d]);
        }
        days += ']';
      }
    }
  }

  void writeFinanceRule(std::size_t i) {
    struct Pattern {
      std::string_view text;
      std::string_view category;
    };
    static constexpr std::array<Pattern, 8> kPatterns{{{"lidl", "food.groceries"},
                                                       {"starbucks", "eating_out.cafes"},
                                                       {"uber", "transport.taxi"},
                                                       {"netflix", "leisure.subscriptions"},
                                                       {"пятёрочка", "food.groceries"},
                                                       {"apotheke", "health.pharmacy"},
                                                       {"shell", "transport.fuel"},
                                                       {"booking.com", "travel.hotels"}}};
    // Rules cycle through the patterns by index, so past eight they repeat patterns with fresh
    // ids; the category id is derived the same way as a preset's own.
    const auto& pattern = kPatterns[i % kPatterns.size()];
    const auto created = instantBefore(kEndMs, 1000);
    ObjectText o(out_);
    o.text("id", newId("fr_", created, "_", 6)).text("pattern", pattern.text);
    o.text("categoryId", presetCategoryId(pattern.category)).boolean("enabled", !random_.chance(200));
    o.integer("createdAtMs", created);
    if (random_.chance(400)) o.integer("updatedAtMs", created + random_.between(1, 100) * kDayMs);
  }

  void writeGoal(std::size_t i) {
    const auto created = instantBefore(kEndMs, 700);
    // Goals cycle over accounts by index; goalTitles()[i] stays in range because run caps the goal
    // count at that list's size.
    const auto& account = accounts_[i % accounts_.size()];
    const auto target = inCurrency(random_.between(10, 200) * 10000, account.currency);
    ObjectText o(out_);
    o.text("id", newId("goal_", created, "_", 6)).text("title", goalTitles()[i]);
    // The saved amount is a drawn 0 to 100 % of the target, rounded down.
    o.cents("targetAmount", target).cents("savedAmount", target * random_.between(0, 100) / 100);
    o.text("currency", account.currency);
    // A contribution spreads the target over 24 months, with a floor of 100.
    if (random_.chance(600)) o.cents("monthlyContribution", std::max<std::int64_t>(target / 24, 100));
    if (random_.chance(500)) o.integer("targetAtMs", kEndMs + random_.between(100, 1000) * kDayMs);
    if (random_.chance(500)) o.text("accountId", account.id);
    o.boolean("enabled", true).integer("createdAtMs", created);
    if (random_.chance(500)) o.integer("updatedAtMs", created + random_.between(1, 100) * kDayMs);
  }

  void writeDebtPlan(std::size_t i) {
    // i is below the debt account count because run sizes this list from debtAccounts.
    const auto& account = accounts_[debtAccounts()[i]];
    const auto created = instantBefore(kEndMs, 500);
    ObjectText o(out_);
    o.text("id", newId("debt_", created, "_", 6)).text("accountId", account.id);
    o.text("title", "Pay off " + account.title);
    o.cents("targetMonthlyPayment", inCurrency(random_.between(100, 800) * 100, account.currency));
    o.text("currency", account.currency).boolean("enabled", true).integer("createdAtMs", created);
    if (random_.chance(500)) o.integer("updatedAtMs", created + random_.between(1, 100) * kDayMs);
  }

  Random random_;
  // Number of transactions requested; the other list sizes derive from it.
  std::size_t count_;
  // Held by reference, so the caller's sink must last for the whole run.
  const TextSink& sink_;
  // Document text not yet handed to the sink.
  std::string out_;
  std::vector<AccountRef> accounts_;
  // Indices into accounts_ of everyday accounts.
  std::vector<std::size_t> everyday_;
  std::vector<std::string> groups_;
  std::vector<CategoryRef> categories_;
  // Category indices repeated by weight, one pool per kind of transaction.
  std::vector<std::size_t> expense_;
  std::vector<std::size_t> income_;
  // Indices of user-made categories, all at the tail of categories_.
  std::vector<std::size_t> ownCategories_;
  std::vector<std::string> tags_;
  std::vector<RuleRef> rules_;
};

}  // namespace

// A temporary Generator makes one document per call.
void generateLedger(const GeneratorOptions& options, const TextSink& sink) { Generator(options, sink).run(); }

// Collects every piece into one string, giving the same bytes as the streamed form.
std::string generateLedgerText(const GeneratorOptions& options) {
  std::string text;
  generateLedger(options, [&](std::string_view piece) { text += piece; });
  return text;
}

}  // namespace tw::ledgergen
