// The merge of two ledger copies over their base, the combination of the server's copy with a
// pending one, and snapshot equality. Records are written "id:version" in the expectations: the
// version is the field an edit changes (the title, or a categorisation rule's pattern).
#include "lib/ledger_model/merge.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tw::ledger {
namespace {

// Builds a record with the given id and puts the version in its title, or in its pattern for
// record types without a title member. The requires-expression picks the field at compile time, so
// a type with neither fails to compile.
template <class Record>
Record record(const std::string& id, const std::string& version) {
  Record r;
  r.id = id;
  if constexpr (requires { r.title; })
    r.title = version;
  else
    r.pattern = version;
  return r;
}

// Writes the "id:version" form from the same field that record() fills, so
// record<Transaction>("a", "1") describes as "a:1".
template <class Record>
std::string describe(const Record& r) {
  if constexpr (requires { r.title; })
    return r.id + ":" + r.title;
  else
    return r.id + ":" + r.pattern;
}

template <class Record>
std::vector<std::string> describe(const std::vector<Record>& list) {
  std::vector<std::string> out;
  for (const auto& r : list) out.push_back(describe(r));
  return out;
}

// Unwraps the snapshot list to its plain vector, so a merged list compares directly with a vector
// of expected strings.
template <class Record>
std::vector<std::string> describe(const CowVector<Record>& list) {
  return describe(list.vector());
}

// "a:1 b:2" -> two records.
template <class Record>
std::vector<Record> records(const std::string& text) {
  // Splits at each space, and each item at its first colon. For "a:1 b:2" the items are "a:1" (at
  // 0, end 3) and "b:2" (at 4, end 7), giving records a/1 and b/2; an empty text gives no records.
  std::vector<Record> out;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    const std::string item = text.substr(at, end - at);
    const std::size_t colon = item.find(':');
    out.push_back(record<Record>(item.substr(0, colon), item.substr(colon + 1)));
    // Steps past the space. After the last item, end equals the size, so at goes one past it and
    // the loop stops.
    at = end + 1;
  }
  return out;
}

// A snapshot whose only filled list is the transactions, for cases written as text.
LedgerSnapshot transactions(const std::string& text) {
  LedgerSnapshot s;
  s.transactions = records<Transaction>(text);
  return s;
}

// Turns an expected text into the strings describe() produces, by reading it as tag definitions
// (which keep the version in the title) and writing it back.
std::vector<std::string> split(const std::string& text) {
  std::vector<std::string> out;
  for (const auto& r : records<TagDefinition>(text)) out.push_back(describe(r));
  return out;
}

// One record's fate in a three-way merge: its version in each copy ("" where the copy lacks it).
struct Row {
  const char* what;
  // A version string, or empty where that copy has no record; the copy lambda turns an empty one
  // into an empty list.
  const char* base;
  const char* local;
  const char* remote;
  const char* expected;  // "" when the record is gone
};

// Read across a row: an edit on one side wins over no change, and the local edit wins when both
// sides edit. An edit survives a deletion on the other side, a deletion holds only against an
// unchanged copy, and a record added on both sides takes the local version.
const Row kThreeWayRows[] = {
    {"untouched everywhere", "1", "1", "1", "1"},
    {"edited on the server only", "1", "1", "2", "2"},
    {"edited locally only", "1", "2", "1", "2"},
    {"edited on both sides: the local edit wins", "1", "2", "3", "2"},
    {"edited on both sides alike", "1", "2", "2", "2"},
    {"unchanged locally, deleted on the server: gone", "1", "1", "", ""},
    {"edited locally, deleted on the server: survives with the local edit", "1", "2", "", "2"},
    {"deleted locally, unchanged on the server: gone", "1", "", "1", ""},
    {"deleted locally, edited on the server: back with the server's edit", "1", "", "2", "2"},
    {"deleted on both sides", "1", "", "", ""},
    {"added locally", "", "1", "", "1"},
    {"added on the server", "", "", "1", "1"},
    {"added on both sides: the local record", "", "1", "2", "1"},
};

// Runs each row against one list picked by pointer to member, with a single record of id "x" per
// copy. The merge takes the server copy, then the local one, then a pointer to the base.
template <class Record>
void checkThreeWayRows(CowVector<Record> LedgerSnapshot::*list) {
  for (const Row& row : kThreeWayRows) {
    SCOPED_TRACE(row.what);
    const auto copy = [&](const char* version) {
      LedgerSnapshot s;
      // An empty version leaves the list empty, which is how a copy lacking the record is
      // modelled.
      if (*version) (s.*list).push_back(record<Record>("x", version));
      return s;
    };
    const LedgerSnapshot base = copy(row.base);
    const LedgerSnapshot merged = mergeLedgerSnapshots(copy(row.remote), copy(row.local), &base);
    LedgerSnapshot expected = copy(row.expected);
    EXPECT_EQ(describe(merged.*list), describe(expected.*list));
    EXPECT_TRUE(ledgerSnapshotsEqual(merged, expected));  // and the other eight lists stay empty
  }
}

// The same thirteen rows over each of the nine lists of a snapshot, each under its own trace
// label.
TEST(MergeThreeWay, EveryRowOfTheTableInEveryList) {
  {
    SCOPED_TRACE("accounts");
    checkThreeWayRows(&LedgerSnapshot::accounts);
  }
  {
    SCOPED_TRACE("groupDefinitions");
    checkThreeWayRows(&LedgerSnapshot::groupDefinitions);
  }
  {
    SCOPED_TRACE("transactions");
    checkThreeWayRows(&LedgerSnapshot::transactions);
  }
  {
    SCOPED_TRACE("categories");
    checkThreeWayRows(&LedgerSnapshot::categories);
  }
  {
    SCOPED_TRACE("recurringRules");
    checkThreeWayRows(&LedgerSnapshot::recurringRules);
  }
  {
    SCOPED_TRACE("tagDefinitions");
    checkThreeWayRows(&LedgerSnapshot::tagDefinitions);
  }
  {
    SCOPED_TRACE("financeCategorizationRules");
    checkThreeWayRows(&LedgerSnapshot::financeCategorizationRules);
  }
  {
    SCOPED_TRACE("savingsGoals");
    checkThreeWayRows(&LedgerSnapshot::savingsGoals);
  }
  {
    SCOPED_TRACE("debtPlans");
    checkThreeWayRows(&LedgerSnapshot::debtPlans);
  }
}

// The whole table at once, many times over: long lists are spread over many partitions before
// they are paired, and lists where an id repeats are paired another way (see merge.cpp); both
// three-way and two-way.
TEST(MergeThreeWay, LongListsFollowTheTableLikeShortOnes) {
  // With 40 repeats the table gives 13 × 40 = 520 ids. With copies 2, each id appears twice in
  // every copy that has it, so pairing by repeated id is exercised too.
  for (const int repeats : {1, 40}) {
    for (const int copies : {1, 2}) {
      SCOPED_TRACE(std::to_string(repeats) + " times the table, each record " + std::to_string(copies) + " times");
      LedgerSnapshot base, local, remote;
      std::vector<std::string> fromBase, fromRemote, fromLocal;  // the expected result's three parts
      std::vector<std::string> twoWayRemote, twoWayLocal;
      for (int rep = 0; rep < repeats; ++rep) {
        for (std::size_t row = 0; row < std::size(kThreeWayRows); ++row) {
          const Row& r = kThreeWayRows[row];
          // Unique per repeat and row, e.g. "x3-7" for row 7 of the fourth repeat; the copies of
          // one row share it.
          const std::string id = "x" + std::to_string(rep) + "-" + std::to_string(row);
          for (int c = 0; c < copies; ++c) {
            if (*r.base) base.transactions.push_back(record<Transaction>(id, r.base));
            if (*r.local) local.transactions.push_back(record<Transaction>(id, r.local));
            if (*r.remote) remote.transactions.push_back(record<Transaction>(id, r.remote));
            const std::string result = id + ":" + r.expected;
            // Expected order: records that had a base and survive, in base order; then new records
            // the server has, in its order (with the local version where both added, as in the
            // last row); then new records only the local copy has.
            if (*r.base && *r.expected) fromBase.push_back(result);
            if (!*r.base && *r.remote) fromRemote.push_back(result);
            if (!*r.base && !*r.remote) fromLocal.push_back(result);
            // Without a base nothing is deleted, so every server record stays, taking the local
            // version where the local copy has the id, and local-only records follow. For example,
            // the "deleted locally, edited on the server" row yields id:2.
            if (*r.remote) twoWayRemote.push_back(id + ":" + (*r.local ? r.local : r.remote));
            if (*r.local && !*r.remote) twoWayLocal.push_back(id + ":" + r.local);
          }
        }
      }
      std::vector<std::string> expected = fromBase;
      expected.insert(expected.end(), fromRemote.begin(), fromRemote.end());
      expected.insert(expected.end(), fromLocal.begin(), fromLocal.end());
      EXPECT_EQ(describe(mergeLedgerSnapshots(remote, local, &base).transactions), expected);
      expected = twoWayRemote;
      expected.insert(expected.end(), twoWayLocal.begin(), twoWayLocal.end());
      // A null base pointer selects the two-way merge.
      EXPECT_EQ(describe(mergeLedgerSnapshots(remote, local, nullptr).transactions), expected);
    }
  }
}

TEST(MergeThreeWay, AnyFieldCountsAsAnEdit) {
  // A change outside the title (an amount, a nested attachment) is an edit like any other.
  Transaction was = record<Transaction>("t", "1");
  was.attachments.push_back({"f1", "receipt.pdf", "application/pdf", 100});
  Transaction amount = was;
  amount.amount = 12.5;
  Transaction attachment = was;
  // Changes only a nested field of the attachment, so the edit shows only when whole records are
  // compared.
  attachment.attachments[0].size = 101;
  LedgerSnapshot base, local, remote;
  base.transactions = {was};
  local.transactions = {attachment};
  remote.transactions = {amount};
  // Both sides edited different fields. The whole local record wins and the server's amount is not
  // carried over: there is no field-by-field merge.
  EXPECT_EQ(mergeLedgerSnapshots(remote, local, &base).transactions, std::vector<Transaction>{attachment});
  local.transactions = {was};
  // The local copy is unchanged, so the server's edit is taken.
  EXPECT_EQ(mergeLedgerSnapshots(remote, local, &base).transactions, std::vector<Transaction>{amount});
  local.transactions.clear();
  // A local deletion against an edit on the server brings the server's record back.
  EXPECT_EQ(mergeLedgerSnapshots(remote, local, &base).transactions, std::vector<Transaction>{amount});
}

TEST(MergeThreeWay, BaseOrderThenTheServersNewThenTheLocalNew) {
  struct Case {
    const char* what;
    const char* base;
    const char* local;
    const char* remote;
    const char* expected;
  };
  // In the last case a and b go: a is unchanged locally but deleted on the server, and b is
  // deleted locally but unchanged on the server. c keeps its local edit, d stays, and the server's
  // new e follows.
  const Case cases[] = {
      {"both sides reordered: the base's order holds", "a:1 b:1 c:1", "c:1 b:1 a:1", "b:1 c:1 a:1", "a:1 b:1 c:1"},
      {"new records: the server's in its order, then the local ones in theirs", "a:1", "l2:1 a:1 l1:1", "r2:1 a:1 r1:1",
       "a:1 r2:1 r1:1 l2:1 l1:1"},
      {"new on both sides: the local record at the server's place", "a:1", "a:1 n:L m:1", "n:R a:1", "a:1 n:L m:1"},
      {"deletions leave the others in place", "a:1 b:1 c:1 d:1", "a:1 c:2 d:1", "b:1 c:1 d:1 e:1", "c:2 d:1 e:1"},
  };
  for (const Case& c : cases) {
    const LedgerSnapshot base = transactions(c.base);
    EXPECT_EQ(describe(mergeLedgerSnapshots(transactions(c.remote), transactions(c.local), &base).transactions),
              split(c.expected))
        << c.what;
  }
}

TEST(MergeTwoWay, UnionWithTheLocalRecordAtTheServersPlace) {
  struct Case {
    const char* what;
    const char* local;
    const char* remote;
    const char* expected;
  };
  // In the fourth case the server's a, b, c give the order and b takes its local version. z and y,
  // which only the local copy has, follow in local order.
  const Case cases[] = {
      {"both sides the same", "a:1 b:1", "a:1 b:1", "a:1 b:1"},
      {"nothing deleted without a base", "a:1", "a:1 b:1", "a:1 b:1"},
      {"the local record wins, in the server's order", "b:L a:L", "a:R b:R", "a:L b:L"},
      {"the local-only records follow in local order", "z:L b:L y:L", "a:R b:R c:R", "a:R b:L c:R z:L y:L"},
      {"an empty local copy keeps the server's", "", "a:R", "a:R"},
      {"an empty server copy takes the local", "a:L b:L", "", "a:L b:L"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(describe(mergeLedgerSnapshots(transactions(c.remote), transactions(c.local), nullptr).transactions),
              split(c.expected))
        << c.what;
}

TEST(MergeDuplicateIds, MatchedByOccurrenceNoneLostAndStable) {
  struct Case {
    const char* what;
    const char* base;  // "-" for a two-way merge
    const char* local;
    const char* remote;
    const char* expected;
  };
  // The n-th record with an id in one copy pairs with the n-th record with that id in the others.
  // In the fourth case the first a pairs base 1, local 1 and server R (a server edit, so R). The
  // second pairs local L with server 1, which counts as added on both sides, so the local record
  // wins.
  const Case cases[] = {
      {"the second record with an id edited locally", "a:1 a:2", "a:1 a:3", "a:1 a:2", "a:1 a:3"},
      {"the second record with an id deleted on the server", "a:1 a:2 b:1", "a:1 a:2 b:1", "a:1 b:1", "a:1 b:1"},
      {"a duplicate added locally", "a:1", "a:1 a:2", "a:1", "a:1 a:2"},
      {"a duplicate added on both sides: paired by place, not by content", "a:1", "a:1 a:L", "a:R a:1", "a:R a:L"},
      {"two-way: the extra local duplicate follows", "-", "a:L1 a:L2", "b:R a:R", "b:R a:L1 a:L2"},
      {"two-way: the extra server duplicate stays", "-", "a:L", "a:R1 a:R2", "a:L a:R2"},
  };
  for (const Case& c : cases) {
    const bool threeWay = std::string(c.base) != "-";
    // The base object is built either way; only basePointer decides whether the merge is
    // three-way.
    const LedgerSnapshot base = transactions(threeWay ? c.base : "");
    const LedgerSnapshot* basePointer = threeWay ? &base : nullptr;
    const LedgerSnapshot merged = mergeLedgerSnapshots(transactions(c.remote), transactions(c.local), basePointer);
    EXPECT_EQ(describe(merged.transactions), split(c.expected)) << c.what;
    // Merging a result with itself, against itself or against the original base, must give it back
    // unchanged.
    EXPECT_EQ(mergeLedgerSnapshots(merged, merged, &merged), merged) << c.what;
    EXPECT_EQ(mergeLedgerSnapshots(merged, merged, basePointer), merged) << c.what;
  }
}

TEST(MergeForms, MovingAndCopyingGiveTheSameLedger) {
  LedgerSnapshot base = transactions("a:1 b:1 c:1 d:1");
  base.categories = records<Category>("food:1 rent:1");
  LedgerSnapshot local = transactions("a:2 c:1 d:1 e:1");
  local.categories = records<Category>("food:1 rent:2 fun:1");
  LedgerSnapshot remote = transactions("a:1 b:3 d:1 f:1");
  remote.categories = records<Category>("rent:1");
  // Transactions: a keeps its local edit, b returns with the server's edit after a local deletion,
  // and c goes (deleted on the server, unchanged locally). The server's new f and the local new e
  // follow. Categories: food goes, rent takes the local edit, and fun is new locally.
  const LedgerSnapshot expected = mergeLedgerSnapshots(remote, local, &base);
  EXPECT_EQ(describe(expected.transactions), split("a:2 b:3 d:1 f:1 e:1"));
  EXPECT_EQ(describe(expected.categories), split("rent:2 fun:1"));

  LedgerSnapshot r1 = remote, r2 = remote, l1 = local, l2 = local;
  // Each rvalue overload must give what the copying call gives.
  EXPECT_EQ(mergeLedgerSnapshots(std::move(r1), local, &base), expected);
  EXPECT_EQ(mergeLedgerSnapshots(remote, std::move(l1), &base), expected);
  EXPECT_EQ(mergeLedgerSnapshots(std::move(r2), std::move(l2), &base), expected);
  // The base may be the very copy that is moved from.
  LedgerSnapshot r3 = remote;
  // The base points at r3 itself while r3 is passed by move, and the result must still equal the
  // merge against an intact copy.
  const LedgerSnapshot againstItself = mergeLedgerSnapshots(std::move(r3), local, &r3);
  EXPECT_EQ(againstItself, mergeLedgerSnapshots(remote, local, &remote));
}

TEST(CombineRemoteAndPending, TheServersCopyStandsOnlyWithoutAnythingToSend) {
  LedgerSnapshot filled = transactions("a:1");
  LedgerSnapshot withAccount;
  withAccount.accounts = records<Account>("acc:1");
  LedgerSnapshot categoriesOnly;
  categoriesOnly.categories = records<Category>("food:1");
  const LedgerSnapshot empty;
  const LedgerSnapshot pendingTx = transactions("b:1");
  struct Case {
    const char* what;
    // Held by reference: the cases refer to the snapshots built above, which outlive the array.
    const LedgerSnapshot& remote;
    const LedgerSnapshot* pending;
    const LedgerSnapshot* base;
    bool isRemote;
    LedgerSnapshot expected;
  };
  // Without a pending copy, the server's copy stands. Without a base, a pending copy with no
  // accounts or transactions leaves a server copy that has some standing. It is merged two-way
  // when the pending copy has transactions or the server copy has neither. With a base the merge
  // is three-way, so records deleted offline go and records the server added since stay.
  const Case cases[] = {
      {"no pending copy", filled, nullptr, nullptr, true, filled},
      {"no pending copy, with a base", filled, nullptr, &empty, true, filled},
      {"an empty pending copy without a base never wipes transactions", filled, &empty, nullptr, true, filled},
      {"nor accounts", withAccount, &categoriesOnly, nullptr, true, withAccount},
      {"an empty pending copy over an empty server ledger is merged", categoriesOnly, &empty, nullptr, false,
       categoriesOnly},
      {"a pending copy with transactions is merged without a base", filled, &pendingTx, nullptr, false,
       transactions("a:1 b:1")},
      {"with a base, emptying the ledger offline is a deletion", filled, &empty, &filled, false, empty},
      {"with a base, records the server added since survive", transactions("a:1 c:1"), &empty, &filled, false,
       transactions("c:1")},
  };
  for (const Case& c : cases) {
    const CombinedLedger combined = combineRemoteAndPending(c.remote, c.pending, c.base);
    EXPECT_EQ(combined.isRemote, c.isRemote) << c.what;
    EXPECT_EQ(combined.snapshot, c.expected) << c.what;
    // The same case through the overload that takes the server copy by move.
    LedgerSnapshot moved = c.remote;
    EXPECT_EQ(combineRemoteAndPending(std::move(moved), c.pending, c.base).snapshot, c.expected) << c.what;
  }
}

TEST(LedgerSnapshotsEqual, ComparesEveryFieldAsItsTextWould) {
  // One transaction t titled Coffee with amount 3.5, after `change` has edited it.
  const auto withTx = [](auto change) {
    LedgerSnapshot s;
    Transaction t = record<Transaction>("t", "Coffee");
    t.amount = 3.5;
    change(t);
    s.transactions.push_back(t);
    return s;
  };
  const LedgerSnapshot plain = withTx([](Transaction&) {});
  LedgerSnapshot negativeZero, positiveZero;
  negativeZero.accounts.push_back(record<Account>("a", "Cash"));
  positiveZero.accounts = negativeZero.accounts;
  // The two accounts differ only in the sign of a zero balance.
  negativeZero.accounts[0].initialBalance = -0.0;
  positiveZero.accounts[0].initialBalance = 0.0;
  LedgerSnapshot brokerage = negativeZero;
  brokerage.accounts[0].productType = ProductType::Brokerage;
  brokerage.accounts[0].brokerageHoldings.push_back({"h", "abc", "ABC", 1, 10, 1});
  LedgerSnapshot otherQuantity = brokerage;
  otherQuantity.accounts[0].brokerageHoldings[0].quantity = 2;
  struct Case {
    const char* what;
    LedgerSnapshot a;
    LedgerSnapshot b;
    bool equal;
  };
  const Case cases[] = {
      {"the same records", plain, withTx([](Transaction&) {}), true},
      {"two empty ledgers", {}, {}, true},
      {"-0 and 0 both write 0", negativeZero, positiveZero, true},
      {"an absent note and an empty one", plain, withTx([](Transaction& t) { t.note = ""; }), false},
      {"an absent category and a present one", plain, withTx([](Transaction& t) { t.categoryId = "food"; }), false},
      {"an amount", plain, withTx([](Transaction& t) { t.amount = 3.51; }), false},
      {"the pinned flag", plain, withTx([](Transaction& t) { t.pinned = true; }), false},
      {"the order of tags", withTx([](Transaction& t) {
         t.tagIds = {"x", "y"};
       }),
       withTx([](Transaction& t) {
         t.tagIds = {"y", "x"};
       }),
       false},
      {"a place", plain, withTx([](Transaction& t) {
         t.place = TxPlace{0, 0};
       }),
       false},
      {"a field of a nested holding", brokerage, otherQuantity, false},
      {"the order of records", transactions("a:1 b:1"), transactions("b:1 a:1"), false},
      {"a record in another list", plain,
       [&] {
         LedgerSnapshot s = plain;
         s.debtPlans.push_back(record<DebtPlan>("d", "Loan"));
         return s;
       }(),
       false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ledgerSnapshotsEqual(c.a, c.b), c.equal) << c.what;
    // Equality is checked both ways round, so an asymmetric comparison would fail.
    EXPECT_EQ(ledgerSnapshotsEqual(c.b, c.a), c.equal) << c.what;
  }
}

TEST(SaveHelpers, WhatCountsAsFilledAndWhatIsCached) {
  LedgerSnapshot onlyCategories;
  onlyCategories.categories = records<Category>("food:1");
  LedgerSnapshot withAccount;
  withAccount.accounts = records<Account>("a:1");
  // Only accounts or transactions make a snapshot count as filled; categories alone do not.
  EXPECT_FALSE(snapshotHasAccountsOrTransactions({}));
  EXPECT_FALSE(snapshotHasAccountsOrTransactions(onlyCategories));
  EXPECT_TRUE(snapshotHasAccountsOrTransactions(withAccount));
  EXPECT_TRUE(snapshotHasAccountsOrTransactions(transactions("t:1")));

  const LedgerSnapshot sent, refetched;
  // Compared by address: planLedgerCaches hands back one of its own arguments, not a copy. With
  // the flag false the sent snapshot is chosen whether or not a refetched one exists; with it true
  // the refetched one is chosen.
  EXPECT_EQ(planLedgerCaches(sent, false, nullptr), &sent);
  EXPECT_EQ(planLedgerCaches(sent, false, &refetched), &sent);
  EXPECT_EQ(planLedgerCaches(sent, true, &refetched), &refetched);
  EXPECT_EQ(planLedgerCaches(sent, true, nullptr), nullptr);  // the refetch failed: cache nothing
}

}  // namespace
}  // namespace tw::ledger
