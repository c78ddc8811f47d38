// The provider's changes to the own lists: what each removes along with its record, the title
// rules of categories and tags, and the edits that must leave the ledger alone.
#include "lib/ledger/ledger_edits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "lib/ledger/labels.h"
#include "lib/ledger/published_lists.h"

namespace tw {
namespace {

using ledger::LedgerSnapshot;
using ledger::TxKind;

// One fixed clock for every EditContext the tests build.
constexpr double kNow = 1'700'000'000'000;

// Draws that differ every time, so that two records made in the same millisecond get two ids.
EditContext context() {
  // The counter sits behind a shared pointer, so every copy of the lambda advances the same count.
  // Draws are (n % 97) / 97 + 0.001: the first is about 0.0113, the 97th is 0.001, and none is 0.
  auto draws = std::make_shared<int>(0);
  return {kNow, [draws] { return static_cast<double>(++*draws % 97) / 97.0 + 0.001; }};
}

// Accounts sit in the group "all" unless a test names their groups.
ledger::Account account(std::string id, std::string title, std::vector<std::string> groups = {"all"}) {
  ledger::Account a;
  a.id = std::move(id);
  a.title = std::move(title);
  a.groupIds = std::move(groups);
  return a;
}

// The kind follows the target: Transfer when `to` is given, otherwise Expense. So x5 in the
// fixture is a transfer that still carries the category "salary".
ledger::Transaction tx(std::string id, std::string from, std::optional<std::string> to = std::nullopt,
                       std::optional<std::string> category = std::nullopt, std::vector<std::string> tags = {}) {
  ledger::Transaction t;
  t.id = std::move(id);
  t.accountId = std::move(from);
  t.toAccountId = std::move(to);
  t.kind = t.toAccountId ? TxKind::Transfer : TxKind::Expense;
  t.categoryId = std::move(category);
  t.tagIds = std::move(tags);
  return t;
}

ledger::RecurringRule rule(std::string id, std::string from, std::optional<std::string> to = std::nullopt,
                           std::optional<std::string> category = std::nullopt) {
  ledger::RecurringRule r;
  r.id = std::move(id);
  r.accountId = std::move(from);
  r.toAccountId = std::move(to);
  r.categoryId = std::move(category);
  return r;
}

// A category without a kind, like "cafe", exercises the kind a new child takes from its parent.
ledger::Category category(std::string id, std::string title, std::optional<std::string> parent = std::nullopt,
                          std::optional<TxKind> kind = std::nullopt) {
  ledger::Category c;
  c.id = std::move(id);
  c.title = std::move(title);
  c.parentId = std::move(parent);
  c.kind = kind;
  return c;
}

// Three accounts with transfers both ways between the first two; food with a child, salary.
LedgerSnapshot ledgerFixture() {
  LedgerSnapshot l;
  // The group lists differ in order on purpose, so that group removal is shown to keep the order
  // of the remaining ids.
  l.accounts = {account("a1", "Card", {"g1", "all"}), account("a2", "Cash", {"all", "g1", "g2"}),
                account("a3", "Savings")};
  l.groupDefinitions = {{"g1", "Family"}, {"g2", "Travel"}};
  l.categories = {category("food", "Food", std::nullopt, TxKind::Expense), category("cafe", "Cafés", "food"),
                  category("salary", "Salary", std::nullopt, TxKind::Income)};
  l.tagDefinitions = {{"t1", "Work"}, {"t2", "Trip"}};
  // a1 is the source of x1 and x2 and the target of x3. Every other transaction avoids a1, which
  // lets removing a1 be checked in both directions.
  l.transactions = {tx("x1", "a1", std::nullopt, "food", {"t1"}),
                    tx("x2", "a1", "a2"),
                    tx("x3", "a2", "a1"),
                    tx("x4", "a3", std::nullopt, "cafe", {"t1", "t2"}),
                    tx("x5", "a2", "a3", "salary"),
                    tx("x6", "a3", std::nullopt, "salary", {"t2"})};
  // r2 moves money from a3 to a1, so it goes with a1 as a target. r3 is filed under the child
  // "cafe", so it loses its category when "food" goes.
  l.recurringRules = {rule("r1", "a1"), rule("r2", "a3", "a1"), rule("r3", "a2", std::nullopt, "cafe"),
                      rule("r4", "a3", std::nullopt, "salary")};
  return l;
}

template <class Record>
std::vector<std::string> ids(const std::vector<Record>& records) {
  std::vector<std::string> out;
  for (const Record& r : records) out.push_back(r.id);
  return out;
}

// Snapshot lists are CowVectors; this overload reads them through their vector.
template <class Record>
std::vector<std::string> ids(const CowVector<Record>& records) {
  return ids(records.vector());
}

using Ids = std::vector<std::string>;

// The error of a failed edit; an edit that succeeded where it should fail shows as an empty one.
template <class T>
Error failureOf(const Result<T>& result) {
  return result.ok() ? Error{} : result.error();
}

// Removing a1 takes x1 and x2 (from a1) and x3 (to a1), and takes r1 (from a1) and r2 (to a1).
TEST(LedgerEdits, RemovingAnAccountTakesItsTransfersBothWaysAndItsRules) {
  LedgerSnapshot l = ledgerFixture();
  ASSERT_TRUE(removeAccount(l, "a1").ok());
  EXPECT_EQ(ids(l.accounts), (Ids{"a2", "a3"}));
  EXPECT_EQ(ids(l.transactions), (Ids{"x4", "x5", "x6"}));
  EXPECT_EQ(ids(l.recurringRules), (Ids{"r3", "r4"}));

  // A second removal of the same id fails and must not touch the remaining three transactions.
  const Result<void> missing = removeAccount(l, "a1");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().message, kErrAccountNotFound);
  EXPECT_EQ(l.transactions.size(), 3u);
}

TEST(LedgerEdits, UpdatesReplaceInPlaceOrFailWithTheirText) {
  LedgerSnapshot l = ledgerFixture();
  ledger::Account card = account("a1", "Visa");
  // The replacement keeps the id x4 but has no category and no tags, unlike the stored record.
  ledger::Transaction moved = tx("x4", "a2");
  ledger::RecurringRule weekly = rule("r2", "a2");
  weekly.frequency = ledger::Frequency::Weekly;
  ASSERT_TRUE(updateAccount(l, card).ok());
  ASSERT_TRUE(updateTransaction(l, moved).ok());
  ASSERT_TRUE(updateRecurringRule(l, weekly).ok());
  EXPECT_EQ(l.accounts[0].title, "Visa");
  EXPECT_EQ(l.transactions[3].accountId, "a2");
  EXPECT_FALSE(l.transactions[3].categoryId);  // the whole record is replaced, not merged
  EXPECT_EQ(l.recurringRules[1].frequency, ledger::Frequency::Weekly);
  EXPECT_EQ(ids(l.accounts), (Ids{"a1", "a2", "a3"}));

  struct Case {
    const char* name;
    Error error;
    std::string_view expected;
  };
  const LedgerSnapshot before = ledgerFixture();
  // The failing calls run in order while the array is initialised, all against the already updated
  // `l`, before any expectation is checked.
  const Case cases[] = {
      {"account", failureOf(updateAccount(l, account("nope", "X"))), kErrAccountNotFound},
      {"transaction", failureOf(updateTransaction(l, tx("nope", "a1"))), kErrTransactionNotFound},
      {"rule", failureOf(updateRecurringRule(l, rule("nope", "a1"))), kErrRecurringRuleNotFound},
      {"tag", failureOf(updateTag(l, "nope", "Other", "en")), kErrTagNotFound},
  };
  for (const Case& c : cases) EXPECT_EQ(c.error.message, c.expected) << c.name;
  EXPECT_EQ(l.accounts.size(), before.accounts.size());
  EXPECT_EQ(l.transactions.size(), before.transactions.size());
}

TEST(LedgerEdits, AddsGetNewIdsAndAreAppended) {
  LedgerSnapshot l = ledgerFixture();
  const EditContext ctx = context();
  // The ids given to the adds are replaced. Only the transaction and rule prefixes, "tx_" and
  // "rr_", are checked; the account id is only checked to differ.
  const std::string accountId = addAccount(l, account("ignored", "Wallet"), ctx, 0);
  const ledger::Transaction stored = addTransaction(l, tx("ignored", accountId), ctx);
  const ledger::RecurringRule storedRule = addRecurringRule(l, rule("ignored", accountId), ctx);
  EXPECT_NE(accountId, "ignored");
  EXPECT_TRUE(stored.id.starts_with("tx_"));
  EXPECT_TRUE(storedRule.id.starts_with("rr_"));
  EXPECT_EQ(l.accounts.back().id, accountId);
  EXPECT_EQ(l.transactions.back().id, stored.id);
  EXPECT_EQ(l.recurringRules.back().id, storedRule.id);
}

TEST(LedgerEdits, OnlyADepositThatEarnsInterestStartsEarningToday) {
  // This differs from kNow, so a matching start time proves it comes from `localDayStartMs` rather
  // than the context clock.
  constexpr double kToday = 1'699'999'200'000;
  struct Case {
    const char* name;
    ledger::ProductType type;
    std::optional<double> rate;
    std::optional<ledger::InterestAccrual> accrual;
    std::optional<double> expected;
  };
  // Only a Deposit with a rate above 0 and an accrual gets a start time. A tiny rate of 0.01
  // counts, but a rate of 0 does not, and a Savings product does not even with both set.
  const Case cases[] = {
      {"daily deposit", ledger::ProductType::Deposit, 7.5, ledger::InterestAccrual::Daily, kToday},
      {"monthly deposit", ledger::ProductType::Deposit, 0.01, ledger::InterestAccrual::Monthly, kToday},
      {"rate 0", ledger::ProductType::Deposit, 0.0, ledger::InterestAccrual::Monthly, std::nullopt},
      {"no rate", ledger::ProductType::Deposit, std::nullopt, std::nullopt, std::nullopt},
      {"no accrual", ledger::ProductType::Deposit, 5.0, std::nullopt, std::nullopt},
      {"savings with a rate", ledger::ProductType::Savings, 5.0, ledger::InterestAccrual::Daily, std::nullopt},
  };
  for (const Case& c : cases) {
    LedgerSnapshot l;
    // The empty id is replaced on add; the test reads the account back as the list's last.
    ledger::Account a = account("", "Deposit");
    a.productType = c.type;
    a.depositAnnualRate = c.rate;
    a.depositInterestAccrual = c.accrual;
    (void)addAccount(l, a, context(), kToday);
    EXPECT_EQ(l.accounts.back().depositInterestFromMs, c.expected) << c.name;
  }
}

// Removing "food" also takes its child "cafe". So x1 (food) and x4 (cafe) lose their category, and
// so does r3 (cafe); x2 and x3 had none to begin with.
TEST(LedgerEdits, RemovingACategoryTakesItsChildrenAndUnfilesWhatUsedThem) {
  LedgerSnapshot l = ledgerFixture();
  EXPECT_EQ(removeCategory(l, "food"), Save::Yes);
  EXPECT_EQ(ids(l.categories), (Ids{"salary"}));
  std::vector<std::optional<std::string>> txCategories, ruleCategories;
  for (const auto& t : l.transactions) txCategories.push_back(t.categoryId);
  for (const auto& r : l.recurringRules) ruleCategories.push_back(r.categoryId);
  using Cats = std::vector<std::optional<std::string>>;
  EXPECT_EQ(txCategories, (Cats{std::nullopt, std::nullopt, std::nullopt, std::nullopt, "salary", "salary"}));
  EXPECT_EQ(ruleCategories, (Cats{std::nullopt, std::nullopt, std::nullopt, "salary"}));

  // A child alone leaves its parent.
  l = ledgerFixture();
  EXPECT_EQ(removeCategory(l, "cafe"), Save::Yes);
  EXPECT_EQ(ids(l.categories), (Ids{"food", "salary"}));
  EXPECT_EQ(l.transactions[0].categoryId, "food");
  EXPECT_FALSE(l.transactions[3].categoryId);
}

TEST(LedgerEdits, CategoryTitlesAreUniqueAcrossKindsAndTheTree) {
  struct Case {
    const char* name;
    NewCategory category;
    std::string_view expected;
  };
  // Every case fails against the fixture. The titles are trimmed, including a no-break space, and
  // matched case-insensitively, including accented capitals. They clash with any existing title
  // whatever its kind or parent. A parent must exist and be a root, so "cafe", itself a child, is
  // refused.
  const Case cases[] = {
      {"blank", {" \u00A0 ", std::nullopt, std::nullopt}, kErrEmptyCategoryTitle},
      {"case and blanks", {"  FOOD ", std::nullopt, std::nullopt}, kErrDuplicateCategory},
      {"other kind", {"salary", TxKind::Expense, std::nullopt}, kErrDuplicateCategory},
      {"a child's title for a child elsewhere", {"cafés", std::nullopt, "salary"}, kErrDuplicateCategory},
      {"accented capitals", {"CAFÉS", std::nullopt, std::nullopt}, kErrDuplicateCategory},
      {"under a child", {"Tea", std::nullopt, "cafe"}, kErrInvalidCategoryParent},
      {"under a missing parent", {"Tea", std::nullopt, "nope"}, kErrInvalidCategoryParent},
  };
  for (const Case& c : cases) {
    LedgerSnapshot l = ledgerFixture();
    const Error error = failureOf(addCategory(l, c.category, context(), "en"));
    EXPECT_EQ(error.message, c.expected) << c.name;
    // Only a duplicate title is recognised as a duplicate error; blank and parent failures are
    // not.
    EXPECT_EQ(isDuplicateCategoryError(error), c.expected == kErrDuplicateCategory) << c.name;
    // Every failed add leaves the fixture's three categories.
    EXPECT_EQ(l.categories.size(), 3u) << c.name;
  }

  // Uniqueness folds case, not accents: "Cafes" is another word than "Cafés".
  LedgerSnapshot l = ledgerFixture();
  EXPECT_TRUE(addCategory(l, {"Cafes", std::nullopt, std::nullopt}, context(), "en").ok());
}

TEST(LedgerEdits, NewCategoriesTakeTrimmedTitleParentKindAndTheNextColour) {
  LedgerSnapshot l = ledgerFixture();
  // Groceries is given no kind, so it takes Expense from its parent "food".
  const Result<std::string> child = addCategory(l, {"  Groceries ", std::nullopt, "food"}, context(), "en");
  ASSERT_TRUE(child.ok());
  const ledger::Category& made = l.categories.back();
  EXPECT_EQ(made.id, *child);
  EXPECT_TRUE(made.id.starts_with("cat_"));
  EXPECT_EQ(made.title, "Groceries");
  EXPECT_EQ(made.parentId, "food");
  EXPECT_EQ(made.kind, TxKind::Expense);
  // The colour index equals the number of categories before the add. Three existed, so Groceries
  // gets index 3, Refunds index 4, and Misc index 5.
  EXPECT_EQ(made.color, kPresetAccountColors[3]);  // three categories existed

  // A given kind wins over the parent's; a root without one has none; an empty parent id is none.
  ASSERT_TRUE(addCategory(l, {"Refunds", TxKind::Income, "food"}, context(), "en").ok());
  EXPECT_EQ(l.categories.back().kind, TxKind::Income);
  // An empty parent id is treated as a root, and a root given no kind has none.
  ASSERT_TRUE(addCategory(l, {"Misc", std::nullopt, ""}, context(), "en").ok());
  EXPECT_FALSE(l.categories.back().kind);
  EXPECT_FALSE(l.categories.back().parentId);
  EXPECT_EQ(l.categories.back().color, kPresetAccountColors[5]);
}

TEST(LedgerEdits, TagTitlesAreUniqueButATagMayKeepItsOwn) {
  LedgerSnapshot l = ledgerFixture();
  const Result<std::string> added = addTag(l, " Gifts ", context(), "en");
  ASSERT_TRUE(added.ok());
  EXPECT_EQ(l.tagDefinitions.back().title, "Gifts");
  EXPECT_TRUE(added->starts_with("tg_"));

  // A tag may be renamed to its own title in another case. The stored title takes the new casing,
  // trimmed.
  ASSERT_TRUE(updateTag(l, "t1", " WORK ", "en").ok());  // its own title in another case
  EXPECT_EQ(l.tagDefinitions[0].title, "WORK");

  struct Case {
    const char* name;
    Error error;
    std::string_view expected;
  };
  // These run after the rename, so t1 is "WORK". "trip" clashes with t2's "Trip", and "gifts"
  // clashes with the added "Gifts".
  const Case cases[] = {
      {"add a repeat", failureOf(addTag(l, "trip", context(), "en")), kErrDuplicateTag},
      {"add blank", failureOf(addTag(l, "   ", context(), "en")), kErrEmptyTagTitle},
      {"rename to another's", failureOf(updateTag(l, "t1", "gifts", "en")), kErrDuplicateTag},
      {"rename to blank", failureOf(updateTag(l, "t1", "", "en")), kErrEmptyTagTitle},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.error.message, c.expected) << c.name;
    EXPECT_EQ(isDuplicateTagError(c.error), c.expected == kErrDuplicateTag) << c.name;
  }
  // Three tags remain, t1, t2 and Gifts, and t1 keeps its title through the failed renames.
  EXPECT_EQ(l.tagDefinitions.size(), 3u);
  EXPECT_EQ(l.tagDefinitions[0].title, "WORK");
}

TEST(LedgerEdits, RemovingATagTakesItOffEveryTransaction) {
  LedgerSnapshot l = ledgerFixture();
  // x4 carried t1 and t2 and keeps t1; x6 carried only t2 and is left with none.
  EXPECT_EQ(removeTag(l, "t2"), Save::Yes);
  EXPECT_EQ(ids(l.tagDefinitions), (Ids{"t1"}));
  EXPECT_EQ(l.transactions[3].tagIds, (Ids{"t1"}));
  EXPECT_TRUE(l.transactions[5].tagIds.empty());
}

TEST(LedgerEdits, GroupsAddTrimmedAndLeaveAccountsOnRemoval) {
  LedgerSnapshot l = ledgerFixture();
  const std::optional<std::string> added = addGroup(l, "  Kids ", context());
  ASSERT_TRUE(added);
  EXPECT_TRUE(added->starts_with("g_"));
  EXPECT_EQ(l.groupDefinitions.back().title, "Kids");
  // The same title a second time still gets a group.
  EXPECT_TRUE(addGroup(l, "Kids", context()));  // titles may repeat

  // a1's {"g1", "all"} becomes {"all"}, and a2's {"all", "g1", "g2"} becomes {"all", "g2"},
  // keeping their order.
  EXPECT_EQ(removeGroup(l, "g1"), Save::Yes);
  EXPECT_EQ(ids(l.groupDefinitions).front(), "g2");
  EXPECT_EQ(l.accounts[0].groupIds, (Ids{"all"}));
  EXPECT_EQ(l.accounts[1].groupIds, (Ids{"all", "g2"}));
}

// The edits that find nothing to do must not ask for a save.
TEST(LedgerEdits, NoOpsChangeNothingAndDoNotSave) {
  const LedgerSnapshot before = ledgerFixture();
  LedgerSnapshot l = ledgerFixture();
  // A title of only a space, a tab and an ideographic space counts as blank and adds no group.
  EXPECT_FALSE(addGroup(l, " \t\u3000", context()));
  // The group "all" is not removed, so nothing is saved.
  EXPECT_EQ(removeGroup(l, "all"), Save::No);
  EXPECT_EQ(removeRecurringRules(l, {}), Save::No);
  EXPECT_EQ(ids(l.groupDefinitions), ids(before.groupDefinitions));
  EXPECT_EQ(l.accounts[0].groupIds, before.accounts[0].groupIds);
  EXPECT_EQ(l.recurringRules.size(), before.recurringRules.size());
}

TEST(LedgerEdits, RemovalsOfRulesAndTransactions) {
  LedgerSnapshot l = ledgerFixture();
  EXPECT_EQ(removeRecurringRule(l, "r2"), Save::Yes);
  EXPECT_EQ(ids(l.recurringRules), (Ids{"r1", "r3", "r4"}));
  const std::vector<std::string> two{"r1", "r4", "nope"};
  // An unknown id among known ones does not stop the removal or the save.
  EXPECT_EQ(removeRecurringRules(l, two), Save::Yes);
  EXPECT_EQ(ids(l.recurringRules), (Ids{"r3"}));
  EXPECT_EQ(l.transactions.size(), 6u);  // transactions made from rules stay

  EXPECT_EQ(removeTransaction(l, "x3"), Save::Yes);
  EXPECT_EQ(ids(l.transactions), (Ids{"x1", "x2", "x4", "x5", "x6"}));
}

TEST(PublishedLists, OwnRecordsWinAndAccountsAreSortedEvenWithoutOverlay) {
  std::vector<ledger::Account> own{account("a1", "card 10"), account("a2", "Card 2")};
  // Own accounts are sorted even without an overlay: "Card 2" (a2) comes before "card 10" (a1).
  EXPECT_EQ(ids(publishedAccounts(own, {}, "en")), (Ids{"a2", "a1"}));

  SharedLedgerOverlay overlay;
  overlay.accounts = {account("a1", "Shared copy"), account("j1", "Joint")};
  overlay.transactions = {tx("x2", "j1"), tx("j9", "j1")};
  overlay.categories = {category("c1", "Shared"), category("jc", "Joint cat")};
  const std::vector<ledger::Account> accounts = publishedAccounts(own, overlay, "en");
  // The shared copy of a1 loses to the own record, which keeps its title "card 10", and the joint
  // account j1 follows.
  EXPECT_EQ(ids(accounts), (Ids{"a2", "a1", "j1"}));
  EXPECT_EQ(accounts[1].title, "card 10");
  const std::vector<ledger::Transaction> txs = publishedTransactions({tx("x2", "a1"), tx("x1", "a1")}, overlay);
  // The own x2 wins over the shared x2 and keeps its account a1. Own transactions keep their
  // order, and only j9 from the overlay is added after them.
  EXPECT_EQ(ids(txs), (Ids{"x2", "x1", "j9"}));
  EXPECT_EQ(txs[0].accountId, "a1");
  // The own c1 wins over the shared c1, and only jc from the overlay is added.
  EXPECT_EQ(ids(publishedCategories({category("c1", "Own")}, overlay)), (Ids{"c1", "jc"}));
}

}  // namespace
}  // namespace tw
