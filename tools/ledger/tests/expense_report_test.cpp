// The report reads the ledger its own way (one pass in the text's order, transactions with only
// the fields a total needs), so its totals are checked against the same report fed from a full
// parse: any transaction kept or dropped differently, or any list taken from the wrong
// occurrence, shows as a different CSV.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "bench/ledger_generator/ledger_generator.h"
#include "lib/ledger_model/read.h"
#include "tools/ledger/expense_report.h"

namespace tw::ledgertool {
namespace {

constexpr double kNow = 1700000000000;

// A source that is neither in memory nor seekable (a pipe), in small chunks, so that every value
// crosses a chunk boundary somewhere.
class TrickleSource final : public ledger::ByteSource {
 public:
  explicit TrickleSource(std::string_view text) : text_(text) {}
  // Each call hands over at most seven bytes, and zero once the text is used up. A 20-byte text
  // comes out as 7, 7, 6 and then 0, which is the end-of-input signal that readAll-style loops
  // wait for.
  Result<std::size_t> read(char* buffer, std::size_t size) override {
    const std::size_t count = std::min({size, std::size_t{7}, text_.size() - position_});
    std::copy_n(text_.data() + position_, count, buffer);
    position_ += count;
    return count;
  }
  // Refusing every seek means the reader cannot rewind or jump ahead, so it has to produce its
  // totals in one forward pass over the bytes.
  bool seek(std::uint64_t) override { return false; }

 private:
  std::string_view text_;
  std::size_t position_ = 0;
};

// Both paths get the same nowMs, so anything that depends on the current time is handled alike and
// cannot make the two CSVs differ.
ledger::ReadContext context() {
  ledger::ReadContext c;
  c.nowMs = kNow;
  return c;
}

// "error <code>" or the CSV.
std::string viaReader(ledger::ByteSource& source) {
  LocalMonths months;
  ExpenseReport report(months, {});
  // A failed read becomes the text "error " plus its code, so a ledger that both paths reject
  // compares equal only when they fail with the same code.
  if (auto read = ledger::readLedgerSnapshot(source, report, context()); !read) return "error " + read.error().code;
  return report.csv();
}

// The expected CSV comes from a full parse: the whole snapshot is built first and then handed to a
// fresh report.
std::string viaParse(std::string_view text) {
  auto snapshot = ledger::parseLedgerSnapshot(text, context());
  if (!snapshot) return "error " + snapshot.error().code;
  LocalMonths months;
  ExpenseReport report(months, {});
  // Accounts, transactions and categories are fed in this fixed order, whatever their order in the
  // text. The streaming reader must reach the same totals even when transactions come before the
  // accounts and categories they refer to.
  for (auto& account : snapshot->accounts) report.account(std::move(account));
  for (auto& tx : snapshot->transactions) report.transaction(std::move(tx));
  for (auto& category : snapshot->categories) report.category(std::move(category));
  return report.csv();
}

// The full-parse result is computed once and checked against three sources. These are one read in
// place, one in chunks, and one that trickles from a pipe without seeking, so each way the reader
// can receive bytes is covered.
void expectSameTotals(std::string_view text, std::string_view name) {
  const std::string expected = viaParse(text);
  ledger::MemorySource inPlace(text);
  EXPECT_EQ(viaReader(inPlace), expected) << name << " (in place)";
  ledger::StringSource chunked(text);
  EXPECT_EQ(viaReader(chunked), expected) << name << " (in chunks)";
  TrickleSource trickle(text);
  EXPECT_EQ(viaReader(trickle), expected) << name << " (from a pipe)";
}

TEST(ExpenseReport, TotalsMatchAFullParseOnAGeneratedLedger) {
  // A fixed seed makes the generated ledger, and so any failure, repeatable.
  const std::string text = ledgergen::generateLedgerText({.transactions = 3000, .seed = 7});
  const std::string csv = viaParse(text);
  // The CSV must have more than 50 lines, so that two matching outputs mean something rather than
  // both being nearly empty.
  ASSERT_GT(std::count(csv.begin(), csv.end(), '\n'), 50);
  expectSameTotals(text, "generated");
}

TEST(ExpenseReport, TotalsMatchAFullParseOnHostileLedgers) {
  // Account "a" appears twice with different currencies, so both paths must settle on the same
  // occurrence.
  const std::string accounts =
      R"("accounts":[{"id":"a","title":"A","currency":"EUR"},{"id":"b","title":"B","currency":"USD"},)"
      R"({"id":"a","title":"Again","currency":"GBP"}])";
  // The categories form a chain e, then d, then c. One title contains a comma, which is the CSV
  // separator.
  const std::string categories = R"("categories":[{"id":"c","title":"Food","kind":"expense"},)"
                                 R"({"id":"d","title":"Cafe, bar","kind":"expense","parentId":"c"},)"
                                 R"({"id":"e","title":"Deep","kind":"expense","parentId":"d"}])";
  // One kept expense for every way to be dropped or repaired next to it.
  const std::string transactions =
      R"("transactions":[)"
      R"({"id":"k1","kind":"expense","amount":12.345,"accountId":"a","categoryId":"d","at":1700000000000},)"
      R"({"id":"k2","kind":"expense","amount":"7","accountId":"a","at":1700000000000},)"
      R"({"id":7,"kind":"expense","amount":1,"accountId":"a","at":1700000000000},)"
      R"({"kind":"expense","amount":1,"accountId":"a","at":1700000000000},)"
      R"({"id":{"x":"y"},"kind":"expense","amount":1,"accountId":"a","at":1700000000000},)"
      R"({"id":"k3","kind":"refund","amount":1,"accountId":"a","at":1700000000000},)"
      R"({"id":"k4","kind":"expense","amount":0.004,"accountId":"a","at":1700000000000},)"
      R"({"id":"k5","kind":"expense","amount":-3,"accountId":"a","at":1700000000000},)"
      R"({"id":"k6","kind":"expense","amount":1e400,"accountId":"a","at":1700000000000},)"
      R"({"id":"k7","kind":"expense","amount":2,"at":1700000000000},)"
      R"({"id":"k8","kind":"expense","amount":2,"accountId":"a","toAccountId":"b","at":1700000000000},)"
      R"({"id":"k9","kind":"expense","amount":2,"accountId":"a","toAccountId":"","at":1700000000000},)"
      R"({"id":"k10","kind":"income","kind":"expense","amount":5,"amount":6,"accountId":"b","at":1,"at":1690000000000},)"
      R"({"id":"k11","kind":"expense","amount":4,"accountId":"nowhere","categoryId":"e","title":"  x ","note":1,)"
      R"("tags":["Food"],"tagIds":[3],"place":{"lat":1},"attachments":[[1]],"pinned":"yes"},)"
      R"({"id":"k12","kind":"expense","amount":8,"accountId":"b","categoryId":"","at":"soon"},)"
      R"({"id":"k13","kind":"expense","amount":9,"accountId":"b","categoryId":"missing","at":-1e400},)"
      R"({"id":"k14","kind":"transfer","amount":9,"accountId":"b","toAccountId":"a","at":1700000000000},)"
      R"(3,null,[],"tx"])";
  // This single transaction sits in a later repeated list, so a wrong choice of occurrence shows
  // up as a different total.
  const std::string oneTransaction =
      R"("transactions":[{"id":"z","kind":"expense","amount":1,"accountId":"b","at":1600000000000}])";
  struct Case {
    const char* name;
    std::string text;
  };
  // Some cases are expected to fail. For those, matching means both paths return the same error
  // code.
  const Case cases[] = {
      {"the usual order", "{" + accounts + "," + categories + "," + transactions + "}"},
      {"transactions first", "{" + transactions + "," + categories + "," + accounts + "}"},
      {"a repeated list: the last wins", "{" + transactions + "," + accounts + "," + oneTransaction + "," + categories +
                                             R"(,"accounts":[{"id":"b","title":"B","currency":"JPY"}]})"},
      {"a repeated empty list", "{" + accounts + "," + transactions + R"(,"transactions":[],)" + categories + "}"},
      {"lists that are not lists", R"({"accounts":{},"categories":3,"transactions":"many",)" + oneTransaction + "}"},
      {"wrapped in unknown members", R"({"x":[{"transactions":[]}],)" + transactions + R"(,"y":{"accounts":[]}})"},
      {"a snapshot that is not an object", "[1,2]"},
      {"null", "null"},
      {"no text", " "},
      {"a syntax error after the lists", "{" + accounts + "," + transactions + ",}"},
      {"a syntax error in a skipped member",
       R"({"transactions":[{"id":"a","kind":"expense","amount":1,"accountId":"a","note":"\q"}]})"},
      {"trailing text", "{" + transactions + "} x"},
  };
  // Every case goes through the same three-source comparison, and its name is attached to any
  // mismatch.
  for (const auto& c : cases) expectSameTotals(c.text, c.name);
}

}  // namespace
}  // namespace tw::ledgertool
