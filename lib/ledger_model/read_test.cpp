// The reader's ways in: chunked files (every boundary inside strings, escapes and numbers), pipes
// that cannot be read twice, the sink's order of records, the read report, and records wider or
// lists longer than any editor makes, which keep every field and item all the same.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "lib/ledger_model/read.h"
#include "lib/ledger_model/write.h"

namespace tw::ledger {
namespace {

// A fixed clock, so defaulted times and written output repeat from run to run.
constexpr double kNow = 1700000000000;

ReadContext context() {
  ReadContext c;
  c.nowMs = kNow;
  return c;
}

// Reads the whole text at once and writes it plain, or returns "error " plus the code, so a
// failure shows up inside the compared string.
std::string plain(const std::string& text) {
  auto snapshot = parseLedgerSnapshot(text, context());
  return snapshot ? ledgerSnapshotToPlain(*snapshot, WriteContext{kNow}) : "error " + snapshot.error().code;
}

class TempFile {
 public:
  // The text is written and the stream rewound, so a `FileSource` reads it from the first byte.
  explicit TempFile(const std::string& text) : file_(std::tmpfile()) {
    std::fwrite(text.data(), 1, text.size(), file_);
    std::rewind(file_);
  }
  ~TempFile() { std::fclose(file_); }
  std::FILE* get() const { return file_; }

 private:
  std::FILE* file_;
};

TEST(ChunkedRead, EveryChunkBoundaryReadsLikeTheWholeText) {
  // The reader's chunks are 64 KiB: padding before the interesting part moves each of its bytes
  // across the boundary in turn.
  const std::string tail =
      R"("tagDefinitions":[{"id":"t1","title":"\ud83d\udcb0 Кофе \u00e9\"q\" \ud83d lone"}],)"
      R"("transactions":[{"id":"x","kind":"income","amount":1234.5678e-2,"accountId":"a","at":-17e11,"tagIds":["t1"]}]})";
  // Each shift moves every byte of `tail` across the 64 KiB boundary in turn.
  for (std::size_t shift = 0; shift < tail.size(); ++shift) {
    // A whole chunk follows, so that a refill overwrites every byte of the chunk before it.
    std::string text = R"({"pad":")" + std::string(65536 - 8 - shift, 'p') + "\"," + tail;
    // A 70000-byte member inserted before the final brace is longer than a chunk, forcing a refill
    // over all of the tail's chunk.
    text.insert(text.size() - 1, R"(,"more":")" + std::string(70000, 'm') + "\"");
    TempFile file(text);
    FileSource source(file.get());
    auto snapshot = parseLedgerSnapshot(source, context());
    ASSERT_TRUE(snapshot.ok()) << shift << ": " << snapshot.error().message;
    // The chunked read must write the same plain text as the whole-string read.
    EXPECT_EQ(ledgerSnapshotToPlain(*snapshot, WriteContext{kNow}), plain(text)) << shift;
  }
}

TEST(ChunkedRead, APipeIsReadOnceIntoMemory) {
  const std::string text = R"({"accounts":[{"id":"a","title":"Cash"}],"tagDefinitions":[{"id":"t","title":"T"}]})";
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // The text is far smaller than a pipe's buffer, so it can be written whole before any read, and
  // closing the write end gives the reader end of file right after it.
  ASSERT_EQ(write(fds[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
  close(fds[1]);
  std::FILE* reading = fdopen(fds[0], "r");
  FileSource source(reading);
  auto snapshot = parseLedgerSnapshot(source, context());
  // Closed before asserting, so a failed assertion does not leave the stream open.
  std::fclose(reading);
  ASSERT_TRUE(snapshot.ok()) << snapshot.error().message;
  EXPECT_EQ(ledgerSnapshotToPlain(*snapshot, WriteContext{kNow}), plain(text));
}

// Records which callbacks came, in order.
class RecordingSink final : public SnapshotSink {
 public:
  std::vector<std::string> seen;
  void account(Account&& r) override { seen.push_back("account " + r.id); }
  void accountGroup(AccountGroup&& r) override { seen.push_back("group " + r.id); }
  // Logs the title rather than the id, since a tag made from a title gets a generated id.
  void tagDefinition(TagDefinition&& r) override { seen.push_back("tag " + r.title); }
  void transaction(Transaction&& r) override {
    std::string line = "transaction " + r.id;
    for (const auto& id : r.tagIds) line += " " + id;
    seen.push_back(line);
  }
  // A kept parent appears after ">".
  void category(Category&& r) override { seen.push_back("category " + r.id + (r.parentId ? ">" + *r.parentId : "")); }
  void recurringRule(RecurringRule&& r) override { seen.push_back("rule " + r.id); }
  void financeCategorizationRule(FinanceCategorizationRule&& r) override { seen.push_back("finance " + r.id); }
  void savingsGoal(SavingsGoal&& r) override { seen.push_back("goal " + r.id); }
  void debtPlan(DebtPlan&& r) override { seen.push_back("debt " + r.id); }
};

TEST(StreamingRead, TheSinkHearsTheListsInItsOrderWhateverTheTextsOrder) {
  // The lists come in an order unlike the sink's, with "accounts" twice: only "account a" is
  // expected, so the account from the earlier list is never heard.
  const std::string text =
      R"({"debtPlans":[{"id":"d","accountId":"a","title":"D","targetMonthlyPayment":1}],)"
      R"("categories":[{"id":"c2","title":"Child","parentId":"c1"},{"id":"c1","title":"Parent"}],)"
      R"("transactions":[{"id":"t1","kind":"income","amount":1,"accountId":"a","tags":["Trip","work"]},)"
      R"({"id":"t2","kind":"income","amount":1,"accountId":"a","tags":["trip"]}],)"
      R"("tagDefinitions":[{"id":"w","title":"Work"}],"accounts":[{"id":"x","title":"Old"}],)"
      R"("accounts":[{"id":"a","title":"A"}],"groupDefinitions":[{"id":"g","title":"G"}]})";
  RecordingSink sink;
  ReadContext c = context();
  // A fixed random value makes the id given to a tag made from a title repeatable.
  c.random = [] { return 0.5; };
  StringSource source(text);
  ASSERT_TRUE(readLedgerSnapshot(source, sink, c).ok());
  // t1's "work" matches the defined "Work" (w) regardless of case, while "Trip" is new and is made
  // just before t1; t2's "trip" reuses it. Categories are kept in text order, child first.
  const std::vector<std::string> expected = {
      "account a",
      "group g",
      "tag Work",
      "tag Trip",  // made from t1's titles, just before t1
      "transaction t1 tg_loyw3v28_i000000 w",
      "transaction t2 tg_loyw3v28_i000000",
      "category c2>c1",
      "category c1",
      "debt d",
  };
  EXPECT_EQ(sink.seen, expected);
}

TEST(ReadReport, CountsKeptRepairedAndDroppedRecordsWithReasons) {
  // t3, t4 (amount 0 and -1), t5 (target on an expense) and "junk" are dropped; t2 has two repairs
  // but counts once among the repaired.
  const std::string text =
      R"({"transactions":[{"id":"t1","kind":"expense","amount":1,"accountId":"a","title":"ok","at":1},)"
      R"({"id":"t2","kind":"expense","amount":1.001,"accountId":"a","title":"  x ","at":1},)"
      R"({"id":"t3","kind":"expense","amount":0,"accountId":"a","at":1},)"
      R"({"id":"t4","kind":"expense","amount":-1,"accountId":"a","at":1},)"
      R"({"id":"t5","kind":"expense","amount":1,"accountId":"a","toAccountId":"b","at":1},"junk",)"
      R"({"id":"t6","kind":"expense","amount":1,"accountId":"a","title":"x","at":1,"tags":["New"]}],)"
      R"("categories":[{"id":"c1","title":"A","color":"#000000","parentId":"c2"},{"id":"c2","title":"B","color":"#000000","parentId":"c3"},)"
      R"({"id":"c3","title":"C","color":"#000000"}]})";
  ReadReport report;
  ReadContext c = context();
  c.report = &report;
  ASSERT_TRUE(parseLedgerSnapshot(text, c).ok());

  const auto& tx = report[RecordKind::Transaction];
  EXPECT_EQ(tx.kept, 3u);
  EXPECT_EQ(tx.repaired, 2u);
  EXPECT_EQ(tx.dropped, 4u);
  // Gives 0 for a reason that is not listed.
  const auto count = [](const std::vector<ReadReport::Reason>& reasons, std::string_view text) {
    for (const auto& r : reasons)
      if (r.text == text) return r.count;
    return std::size_t{0};
  };
  EXPECT_EQ(count(tx.dropReasons, "amount is not a positive number"), 2u);
  EXPECT_EQ(count(tx.dropReasons, "target account on an income or expense"), 1u);
  EXPECT_EQ(count(tx.dropReasons, "not an object"), 1u);
  EXPECT_EQ(count(tx.repairReasons, "amount rounded to cents"), 1u);
  EXPECT_EQ(count(tx.repairReasons, "title trimmed"), 1u);
  EXPECT_EQ(count(tx.repairReasons, "tags taken from legacy titles"), 1u);
  EXPECT_EQ(report.tagsCreatedFromTitles, 1u);

  const auto& categories = report[RecordKind::Category];
  EXPECT_EQ(categories.kept, 3u);
  EXPECT_EQ(categories.repaired, 1u);  // c1: its parent has a parent
  EXPECT_EQ(count(categories.repairReasons, "parent removed by the two-level rule"), 1u);
}

// `count` members of names that no record knows, with values of every kind.
std::string unknownMembers(std::size_t count) {
  // One value of each kind: number, string, nested array, nested object, null and boolean.
  const std::string_view values[] = {"1", R"("v")", "[1,[2]]", R"({"a":{"b":1}})", "null", "true"};
  std::string out;
  for (std::size_t i = 0; i < count; ++i)
    out += "\"x" + std::to_string(i) + "\":" + std::string(values[i % std::size(values)]) + ",";
  return out;
}

TEST(WideRecords, KeepEveryFieldHoweverManyMembersComeWithThem) {
  // Each record is clean and in wire order, so that it is written as it is; the unknown members
  // go in at the mark, with the record's own fields on both sides of them.
  struct Case {
    const char* name;
    const char* list;
    std::string_view record;
  };
  const Case cases[] = {
      {"a savings goal", "savingsGoals",
       R"({"id":"goal1",|"title":"Car","targetAmount":1000000,"savedAmount":2500.5,"currency":"EUR","monthlyContribution":10000,"targetAtMs":1900000000000,"accountId":"a3","enabled":false,"createdAtMs":1600000000000,"updatedAtMs":1650000000000})"},
      {"a categorisation rule", "financeCategorizationRules",
       R"({"id":"fr1","pattern":"starbucks",|"categoryId":"c2","enabled":false,"createdAtMs":1600000000000,"updatedAtMs":1650000000000})"},
      {"a debt plan", "debtPlans",
       R"({"id":"debt1","accountId":"a2",|"title":"Card","targetMonthlyPayment":5000,"currency":"USD","enabled":false,"createdAtMs":1600000000000,"updatedAtMs":1650000000000})"},
      {"a transaction's place", "transactions",
       R"({"id":"t1","kind":"expense","amount":1,"accountId":"a","title":"x","place":{"latitude":55.75,|"longitude":37.61},"at":1})"},
      {"a transaction's attachment", "transactions",
       R"({"id":"t1","kind":"expense","amount":1,"accountId":"a","title":"x","at":1,"attachments":[{"id":"f1",|"name":"receipt.jpg","mimeType":"image/jpeg","size":2048}]})"},
      {"a brokerage holding", "accounts",
       R"({"id":"a4","title":"Broker","iconId":"chart","color":"#43A047","currency":"USD","productType":"brokerage","brokerageHoldings":[{"id":"h1","symbol":"aapl",|"title":"Apple","quantity":1.5,"avgPrice":170.25,"entryAt":1690000000000}],"initialBalance":0,"showBalance":true,"groupIds":["all"]})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The `|` in each record marks where the unknown members are inserted; it is removed from both
    // halves.
    const std::size_t mark = c.record.find('|');
    const std::string before(c.record.substr(0, mark));
    const std::string after(c.record.substr(mark + 1));
    const auto text = [&](const std::string& members) {
      return std::string(R"({")") + c.list + R"(":[)" + before + members + after + "]}";
    };
    const std::string narrow = plain(text(""));
    const std::string clean = before + after;
    // The clean record must appear in the written text exactly as given, so any change in the wide
    // runs shows as a difference.
    ASSERT_NE(narrow.find(clean), std::string::npos);
    for (std::size_t count : {300, 5000}) {
      const std::string wide = plain(text(unknownMembers(count)));
      EXPECT_EQ(wide, narrow) << count << " unknown members";
      // Writing, reading and writing again must give identical text.
      EXPECT_EQ(plain(wide), wide) << count << " unknown members, written and read again";
    }
  }
}

TEST(WideRecords, KeepEveryItemOfListsLongerThanAHundredThousand) {
  // An account's groups and a transaction's tags, with repeats after them: the first of each is
  // kept where it stood, and the order is the text's, not a sorted one ("g10" before "g2").
  constexpr std::size_t kCount = 100001;
  std::string groupIds;
  std::string tagIds;
  std::string tags;
  for (std::size_t i = 0; i < kCount; ++i) {
    const std::string n = std::to_string(i);
    groupIds += "\"g" + n + "\",";
    tagIds += "\"t" + n + "\",";
    tags += R"({"id":"t)" + n + R"(","title":"T)" + n + R"("},)";
  }
  groupIds += R"("all")";
  // Drops the trailing comma; `groupIds` instead ends with "all".
  tagIds.pop_back();
  tags.pop_back();
  const std::string text =
      R"({"accounts":[{"id":"a","title":"A","iconId":"card","color":"#E53935","currency":"RUB","productType":"debit_card","initialBalance":0,"showBalance":true,"groupIds":[)" +
      groupIds + R"(,"g7","","all","g0"]}],)" +
      R"("transactions":[{"id":"x","kind":"income","amount":1,"accountId":"a","title":"—","at":1,"tagIds":[)" + tagIds +
      R"(,"t3","unknown","t100000"]}],"tagDefinitions":[)" + tags + "]}";
  const std::string written = plain(text);
  EXPECT_NE(written.find(R"("groupIds":[)" + groupIds + "]}"), std::string::npos);
  EXPECT_NE(written.find(R"("tagIds":[)" + tagIds + "]}"), std::string::npos);
  EXPECT_EQ(plain(written), written);
}

}  // namespace
}  // namespace tw::ledger
