// Writing the wire text a slice at a time gives the same bytes as writing it at once, whatever
// the slice size and wherever the slices end (in a list, at its end, at an empty list).
#include <gtest/gtest.h>

#include "lib/ledger_model/snapshot.h"

namespace tw::ledger {
namespace {

LedgerSnapshot sample() {
  LedgerSnapshot s;
  for (int i = 0; i < 3; ++i) {
    Account a;
    a.id = "a" + std::to_string(i);
    a.title = "Account \"" + std::to_string(i) + "\"";
    s.accounts.push_back(a);
  }
  for (int i = 0; i < 5; ++i) {
    Transaction t;
    t.id = "t" + std::to_string(i);
    t.accountId = "a0";
    t.title = "Tea";
    t.amount = 1.5 + i;
    t.at = 1'700'000'000'000 + i;
    s.transactions.push_back(t);
  }
  s.tagDefinitions = {TagDefinition{"tg1", "Work"}};
  return s;  // groups, categories, rules, goals and plans stay empty
}

TEST(LedgerTextWriter, SlicesJoinToTheWholeText) {
  const WriteContext context{1'700'000'000'000};
  for (const LedgerSnapshot& snapshot : {LedgerSnapshot{}, sample()}) {
    const std::string whole = ledgerSnapshotToPlain(snapshot, context);
    for (std::size_t slice : {1, 2, 3, 7, 100}) {
      SCOPED_TRACE(slice);
      LedgerTextWriter writer(snapshot, context);
      int calls = 1;
      while (!writer.write(slice)) ++calls;
      EXPECT_EQ(writer.take(), whole);
      const std::size_t records = snapshot.accounts.size() + snapshot.transactions.size() + 1;
      if (!snapshot.accounts.empty()) {
        EXPECT_GE(calls, static_cast<int>(records / slice));
      }
    }
  }
}

}  // namespace
}  // namespace tw::ledger
