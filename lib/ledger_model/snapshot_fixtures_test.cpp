// The data model's reading and writing rules as fixtures: JSON text in, the wire text expected
// out. Every fixture is read, written, read and written again; the second text must equal the
// first (writing never loses what reading kept), and a fixture whose records were clean already
// must come out byte for byte as it went in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/ledger_model/read.h"
#include "lib/ledger_model/write.h"

namespace tw::ledger {
namespace {

// Serves as both the reading time and the writing time. Reading puts it where a time is missing or
// unusable, so t1's "at":"now", t7's overflowing 1e400, r1's "soon" and fr1's createdAtMs 0 all
// come out as 1700000000000. It is also the middle part of every id made while reading.
constexpr double kNow = 1700000000000;  // "loyw3v28" in base 36

// The nine lists' contents, in wire order; the text puts the brackets and keys around them.
struct Lists {
  // Each list defaults to empty text, so a fixture names only the lists it needs and still gets
  // all nine keys. Because these are set with designated initializers, the names must follow this
  // declaration order.
  const char* accounts = "";
  const char* groupDefinitions = "";
  const char* transactions = "";
  const char* categories = "";
  const char* recurringRules = "";
  const char* tagDefinitions = "";
  const char* financeCategorizationRules = "";
  const char* savingsGoals = "";
  const char* debtPlans = "";
};

// Lays the lists out as the writer does: no spaces, all nine keys in a fixed order, each in
// brackets even when empty, so wire({}) gives
// {"accounts":[],"groupDefinitions":[],...,"debtPlans":[]}. The items go in verbatim and
// unchecked, so an expected text matches only when its items already follow the writer's field
// order and number forms.
std::string wire(const Lists& l) {
  // This order is the writer's key order, which is also the order Lists declares its fields in.
  const std::pair<const char*, const char*> lists[] = {
      {"accounts", l.accounts},
      {"groupDefinitions", l.groupDefinitions},
      {"transactions", l.transactions},
      {"categories", l.categories},
      {"recurringRules", l.recurringRules},
      {"tagDefinitions", l.tagDefinitions},
      {"financeCategorizationRules", l.financeCategorizationRules},
      {"savingsGoals", l.savingsGoals},
      {"debtPlans", l.debtPlans},
  };
  std::string out = "{";
  for (const auto& [key, items] : lists) {
    // Before the first pair the text is the lone brace, of size 1, so a comma goes in only once a
    // pair precedes it.
    if (out.size() > 1) out += ',';
    out += std::string("\"") + key + "\":[" + items + "]";
  }
  return out + "}";
}

// Draws 0.5, 0.25, 0.75, ...: the tags made from titles get ids ending in i000000, 9000000, ...
ReadContext fixedContext() {
  // Built afresh for every read, so every read starts its draws at 0.5, and the two reading paths
  // compared in the streaming test begin from the same draw.
  ReadContext context;
  context.nowMs = kNow;
  // Set explicitly because the default is local midnight, which moves with the process's time
  // zone. In the account fixture, holding h1 has no entry time and is written with exactly this
  // value, while h6 keeps its own.
  context.holdingEntryFallbackMs = 946684800000;  // midnight of 1 January 2000, UTC
  // Shared pointers let every copy of the lambda, which may be copied along with the context,
  // advance one counter instead of each copy restarting from its own.
  auto draws = std::make_shared<std::vector<double>>(std::vector<double>{0.5, 0.25, 0.75, 0.125});
  auto next = std::make_shared<std::size_t>(0);
  // The index only grows and the modulo wraps it, so the fifth draw is 0.5 again.
  context.random = [draws, next] { return (*draws)[(*next)++ % draws->size()]; };
  return context;
}

// Reads with the fixed context and writes with kNow. A failed read comes back as text beginning
// "error: " with the reader's message, so it shows up as a plain mismatch against the expected
// wire text instead of aborting the loop.
std::string readAndWrite(const std::string& text) {
  auto snapshot = parseLedgerSnapshot(text, fixedContext());
  if (!snapshot) return "error: " + snapshot.error().message;
  return ledgerSnapshotToPlain(*snapshot, WriteContext{kNow});
}

// Only the first fixture leaves expected empty, so it is the only one compared byte for byte with
// its own input. Every other fixture builds its expected text with wire, since the written text
// carries all nine keys even when the input named one.
struct Fixture {
  // Given to SCOPED_TRACE, so a failed comparison names its fixture.
  const char* name;
  // Either text already in written form, or raw JSON naming only some lists, in any order, with
  // repeated keys, wrong types, escapes and values to be rounded, trimmed, defaulted or dropped.
  std::string input;
  std::string expected;  // empty: the input itself (its records are clean)
};

// Traced examples. Amount 0.004 rounds to 0 and drops t1, while 0.005 rounds to 0.01, and a
// missing title writes as "—". c3 loses parent c2 because c2 has parent c1, and c8 loses c6
// because blank-titled c6 is dropped. Legacy title "Food" makes tg_loyw3v28_i000000 from draw 0.5,
// which " food " and "FOOD" reuse, and "work" finds tag tw, whose " Work " is trimmed. A credit
// limit of 1000.005 becomes 1000.01, and a deposit rate of 1000.01 drops the rate, its accrual and
// its start time.
const Fixture kFixtures[] = {
    {"a clean ledger with every field of every record",
     wire({
         .accounts =
             R"({"id":"a1","title":"Wallet","iconId":"wallet","color":"#43A047","currency":"USD","productType":"cash","initialBalance":-12.5,"showBalance":false,"groupIds":["g1","all"]},)"
             R"({"id":"a2","title":"Visa","bankName":"Tinkoff","iconId":"card","color":"#E53935","currency":"RUB","productType":"credit_card","creditLimit":50000.5,"initialBalance":0,"showBalance":true,"groupIds":["all"]},)"
             R"({"id":"a3","title":"Deposit","bankName":"Сбербанк","iconId":"bank","color":"#1E88E5","currency":"XTS","productType":"deposit","depositAnnualRate":7.125,"depositInterestAccrual":"daily","depositInterestFromMs":1690000000000,"initialBalance":100000,"showBalance":true,"groupIds":["all"]},)"
             R"({"id":"a4","title":"","bankName":"Interactive","iconId":"chart","color":"any text","currency":"USD","productType":"brokerage","brokerageHoldings":[{"id":"h1","symbol":"aapl","title":"Apple","quantity":1.5,"avgPrice":170.25,"entryAt":1690000000000}],"initialBalance":0,"showBalance":true,"groupIds":["all"]})",
         .groupDefinitions = R"({"id":"g1","title":"Family"},{"id":"g2","title":""})",
         .transactions =
             R"({"id":"t1","kind":"expense","amount":12.34,"accountId":"a1","title":"Coffee","categoryId":"c2","note":" with milk ","place":{"latitude":55.75,"longitude":37.61},"at":1700000000001,"recurringRuleId":"r1","recurringOccurrenceKey":"2023-11-14","pinned":true,"attachments":[{"id":"f1","name":"receipt.jpg","mimeType":"image/jpeg","size":2048}],"tagIds":["tg1"]},)"
             R"({"id":"t2","kind":"transfer","amount":100,"accountId":"a1","toAccountId":"a2","title":"—","at":1700000000002},)"
             R"({"id":"t3","kind":"income","amount":0.3,"accountId":"a2","title":"Зарплата\n\"март\"","at":-5})",
         .categories =
             R"({"id":"c1","title":"Food","color":"#FF0000","kind":"expense"},{"id":"c2","title":"Cafe","color":"#00ff00","parentId":"c1"})",
         .recurringRules =
             R"({"id":"r1","kind":"expense","amount":12.35,"accountId":"a1","title":"Coffee","categoryId":"c2","note":"n","frequency":"weekly","anchorDayOfMonth":31,"nextOccurrenceAt":1700000000000,"endAt":1800000000000,"enabled":false,"notifyEnabled":false,"notifyDaysBefore":[0,1,7]},)"
             R"({"id":"r2","kind":"transfer","amount":5,"accountId":"a1","toAccountId":"a2","title":"Save","frequency":"yearly","nextOccurrenceAt":1700000000000,"enabled":true})",
         .tagDefinitions = R"({"id":"tg1","title":"Work"})",
         .financeCategorizationRules =
             R"({"id":"fr1","pattern":"starbucks","categoryId":"c2","enabled":true,"createdAtMs":1600000000000,"updatedAtMs":1650000000000})",
         .savingsGoals =
             R"({"id":"goal1","title":"Car","targetAmount":1000000,"savedAmount":2500.5,"currency":"EUR","monthlyContribution":10000,"targetAtMs":1900000000000,"accountId":"a3","enabled":true,"createdAtMs":1600000000000,"updatedAtMs":1650000000000})",
         .debtPlans =
             R"({"id":"debt1","accountId":"a2","title":"Card","targetMonthlyPayment":5000,"currency":"RUB","enabled":false,"createdAtMs":1600000000000})",
     }),
     ""},

    {"amounts round to cents, and an amount that rounds to nothing drops its transaction",
     R"({"transactions":[{"id":"t1","kind":"expense","amount":0.004,"accountId":"a","at":1},)"
     R"({"id":"t2","kind":"expense","amount":0.005,"accountId":"a","at":1},)"
     R"({"id":"t3","kind":"income","amount":-5,"accountId":"a","at":1},)"
     R"({"id":"t4","kind":"income","amount":"5","accountId":"a","at":1},)"
     R"({"id":"t5","kind":"gift","amount":5,"accountId":"a","at":1},)"
     R"({"id":"t6","kind":"income","amount":5,"at":1},{"kind":"income","amount":5,"accountId":"a"}]})",
     wire({.transactions = R"({"id":"t2","kind":"expense","amount":0.01,"accountId":"a","title":"—","at":1})"})},

    {"a target account exactly on transfers",
     R"({"transactions":[{"id":"t1","kind":"expense","amount":1,"accountId":"a","toAccountId":"b","at":1},)"
     R"({"id":"t2","kind":"transfer","amount":1,"accountId":"a","toAccountId":"a","at":1},)"
     R"({"id":"t3","kind":"expense","amount":1,"accountId":"a","toAccountId":"","at":1},)"
     R"({"id":"t4","kind":"transfer","amount":1,"accountId":"a","at":1},)"
     R"({"id":"t5","kind":"transfer","amount":1,"accountId":"a","toAccountId":"b","at":1}]})",
     wire({.transactions =
               R"({"id":"t3","kind":"expense","amount":1,"accountId":"a","title":"—","at":1},)"
               R"({"id":"t5","kind":"transfer","amount":1,"accountId":"a","toAccountId":"b","title":"—","at":1})"})},

    {"legacy tag titles make one tag per title, matched without case, and later transactions reuse it",
     R"({"transactions":[{"id":"t1","kind":"expense","amount":1,"accountId":"a","at":1,"tags":["Food"," food ","Trip",""," ",7]},)"
     R"({"id":"t2","kind":"expense","amount":1,"accountId":"a","at":1,"tags":["FOOD","work"]}],)"
     R"("tagDefinitions":[{"id":"tw","title":" Work "}]})",
     wire(
         {.transactions =
              R"({"id":"t1","kind":"expense","amount":1,"accountId":"a","title":"—","at":1,"tagIds":["tg_loyw3v28_i000000","tg_loyw3v28_9000000"]},)"
              R"({"id":"t2","kind":"expense","amount":1,"accountId":"a","title":"—","at":1,"tagIds":["tg_loyw3v28_i000000","tw"]})",
          .tagDefinitions =
              R"({"id":"tw","title":"Work"},{"id":"tg_loyw3v28_i000000","title":"Food"},{"id":"tg_loyw3v28_9000000","title":"Trip"})"})},

    {"tag ids decide alone: unknown ids leave no tags and no tag is made from the titles",
     R"({"tagDefinitions":[{"id":"tg1","title":"Work"},{"id":"tg2","title":"  "},{"id":5,"title":"x"}],)"
     R"("transactions":[{"id":"t1","kind":"expense","amount":1,"accountId":"a","at":1,"tagIds":["nope"],"tags":["Trip"]},)"
     R"({"id":"t2","kind":"expense","amount":1,"accountId":"a","at":1,"tagIds":["tg1","tg1","","nope",3,"tg2"]},)"
     R"({"id":"t3","kind":"expense","amount":1,"accountId":"a","at":1,"tagIds":["",""],"tags":["Work"]}]})",
     wire({.transactions =
               R"({"id":"t1","kind":"expense","amount":1,"accountId":"a","title":"—","at":1},)"
               R"({"id":"t2","kind":"expense","amount":1,"accountId":"a","title":"—","at":1,"tagIds":["tg1"]},)"
               R"({"id":"t3","kind":"expense","amount":1,"accountId":"a","title":"—","at":1,"tagIds":["tg1"]})",
           .tagDefinitions = R"({"id":"tg1","title":"Work"})"})},

    {"transaction fields are coerced, defaulted or dropped one by one",
     R"({"transactions":[{"id":"t1","kind":"income","amount":5,"accountId":"a","title":"  Salary  ","categoryId":"","note":5,)"
     R"("place":"55.75, 37.61","at":"now","recurringRuleId":"","pinned":false,)"
     R"("attachments":[{"id":"f1","name":"  ","mimeType":"text/plain","size":-1},{"id":"f2","name":"x"},"junk"],"tagIds":[]},)"
     R"({"id":"t2","kind":"expense","amount":1,"accountId":"a","title":7,"place":{"latitude":91,"longitude":0},"at":1,"pinned":"true","attachments":"none"},)"
     R"({"id":"t3","kind":"expense","amount":1,"accountId":"a","title":"x","place":" -33.8688 ,151.2093 ","at":1},)"
     R"({"id":"t4","kind":"expense","amount":1,"accountId":"a","title":"x","place":{"latitude":-90,"longitude":180,"altitude":5},"at":1},)"
     R"({"id":"t5","kind":"expense","amount":1,"accountId":"a","title":"x","place":"1,2,3","at":1},)"
     R"({"id":"t6","kind":"expense","amount":1,"accountId":"a","title":"x","place":"1.,2","at":1},)"
     R"({"id":"t7","kind":"expense","amount":1,"accountId":"a","title":"x","place":{"latitude":"1","longitude":2},"at":1e400}]})",
     wire(
         {.transactions =
              R"({"id":"t1","kind":"income","amount":5,"accountId":"a","title":"Salary","place":{"latitude":55.75,"longitude":37.61},"at":1700000000000,"attachments":[{"id":"f1","name":"file","mimeType":"text/plain","size":0}]},)"
              R"({"id":"t2","kind":"expense","amount":1,"accountId":"a","title":"—","at":1},)"
              R"({"id":"t3","kind":"expense","amount":1,"accountId":"a","title":"x","place":{"latitude":-33.8688,"longitude":151.2093},"at":1},)"
              R"({"id":"t4","kind":"expense","amount":1,"accountId":"a","title":"x","place":{"latitude":-90,"longitude":180},"at":1},)"
              R"({"id":"t5","kind":"expense","amount":1,"accountId":"a","title":"x","at":1},)"
              R"({"id":"t6","kind":"expense","amount":1,"accountId":"a","title":"x","at":1},)"
              R"({"id":"t7","kind":"expense","amount":1,"accountId":"a","title":"x","at":1700000000000})"})},

    {"categories keep two levels, and colours must be #RRGGBB",
     R"({"categories":[{"id":"c1","title":" Food ","color":"red"},)"
     R"({"id":"c2","title":"Cafe","color":"#FFF","parentId":"c1"},)"
     R"({"id":"c3","title":"Espresso","color":"#abcdef","parentId":"c2"},)"
     R"({"id":"c4","title":"Self","color":"#ABCDEF","parentId":" c4 "},)"
     R"({"id":"c5","title":"Orphan","parentId":"missing","kind":"transfer"},)"
     R"({"id":"c6","title":"   "},{"id":"c8","title":"Child of dropped","parentId":"c6"},)"
     R"({"id":"c7","title":"Odd kind","kind":"gift","parentId":"  "}]})",
     wire({.categories = R"({"id":"c1","title":"Food","color":"#78909C"},)"
                         R"({"id":"c2","title":"Cafe","color":"#78909C","parentId":"c1"},)"
                         R"({"id":"c3","title":"Espresso","color":"#abcdef"},)"
                         R"({"id":"c4","title":"Self","color":"#ABCDEF"},)"
                         R"({"id":"c5","title":"Orphan","color":"#78909C","kind":"transfer"},)"
                         R"({"id":"c8","title":"Child of dropped","color":"#78909C"},)"
                         R"({"id":"c7","title":"Odd kind","color":"#78909C"})"})},

    {"account fields follow the product type",
     R"({"accounts":[{"id":"a1","title":"Cash","productType":"cash","bankName":"Bank"},)"
     R"({"id":"a2","title":"Dep","productType":"deposit","depositAnnualRate":1000,"depositInterestAccrual":"weekly","depositInterestFromMs":0},)"
     R"({"id":"a3","title":"Dep2","productType":"deposit","depositAnnualRate":1000.01,"depositInterestAccrual":"daily","depositInterestFromMs":5},)"
     R"({"id":"a4","title":"Card","productType":"credit_card","creditLimit":1000.005,"bankName":"  альфа банк  "},)"
     R"({"id":"a5","title":"Debit","productType":"debit_card","creditLimit":100,"depositAnnualRate":5},)"
     R"({"id":"a6","title":"Odd","productType":"loan","iconId":"rocket","color":5,"currency":null,"initialBalance":1.005,"showBalance":"yes","groupIds":["g1","","g1",7]},)"
     R"({"id":"a7","title":"Ordered","groupIds":["all","g1"],"brokerageHoldings":[]},)"
     R"({"id":"a8","title":"Broker","productType":"brokerage","brokerageHoldings":[)"
     R"({"id":"h1","symbol":" AAPL ","title":" Apple ","quantity":2,"avgPrice":10.005},)"
     R"({"id":"","symbol":"x","title":"x","quantity":1,"avgPrice":1},)"
     R"({"id":"h3","symbol":"  ","title":"x","quantity":1,"avgPrice":1},)"
     R"({"id":"h4","symbol":"x","title":"x","quantity":0,"avgPrice":1},)"
     R"({"id":"h5","symbol":"x","title":"x","quantity":1,"avgPrice":-1},)"
     R"({"id":"h6","symbol":"MSFT","title":"Microsoft","quantity":0.5,"avgPrice":0,"entryAt":1690000000000}]},)"
     R"({"id":"a9","title":"Broker2","productType":"brokerage","brokerageHoldings":"none"},)"
     R"({"id":7,"title":"bad"},{"title":"no id"},{"id":"a10"},[],null]})",
     wire(
         {.accounts =
              R"({"id":"a1","title":"Cash","iconId":"card","color":"#E53935","currency":"RUB","productType":"cash","initialBalance":0,"showBalance":true,"groupIds":["all"]},)"
              R"({"id":"a2","title":"Dep","iconId":"card","color":"#E53935","currency":"RUB","productType":"deposit","depositAnnualRate":1000,"depositInterestAccrual":"monthly","initialBalance":0,"showBalance":true,"groupIds":["all"]},)"
              R"({"id":"a3","title":"Dep2","iconId":"card","color":"#E53935","currency":"RUB","productType":"deposit","initialBalance":0,"showBalance":true,"groupIds":["all"]},)"
              R"({"id":"a4","title":"Card","bankName":"Альфа банк","iconId":"card","color":"#E53935","currency":"RUB","productType":"credit_card","creditLimit":1000.01,"initialBalance":0,"showBalance":true,"groupIds":["all"]},)"
              R"({"id":"a5","title":"Debit","iconId":"card","color":"#E53935","currency":"RUB","productType":"debit_card","initialBalance":0,"showBalance":true,"groupIds":["all"]},)"
              R"({"id":"a6","title":"Odd","iconId":"card","color":"#E53935","currency":"RUB","productType":"debit_card","initialBalance":1,"showBalance":true,"groupIds":["g1","all"]},)"
              R"({"id":"a7","title":"Ordered","iconId":"card","color":"#E53935","currency":"RUB","productType":"debit_card","initialBalance":0,"showBalance":true,"groupIds":["all","g1"]},)"
              R"({"id":"a8","title":"Broker","iconId":"card","color":"#E53935","currency":"RUB","productType":"brokerage","brokerageHoldings":[)"
              R"({"id":"h1","symbol":"aapl","title":"Apple","quantity":2,"avgPrice":10.01,"entryAt":946684800000},)"
              R"({"id":"h6","symbol":"msft","title":"Microsoft","quantity":0.5,"avgPrice":0,"entryAt":1690000000000}],"initialBalance":0,"showBalance":true,"groupIds":["all"]},)"
              R"({"id":"a9","title":"Broker2","iconId":"card","color":"#E53935","currency":"RUB","productType":"brokerage","brokerageHoldings":[],"initialBalance":0,"showBalance":true,"groupIds":["all"]})"})},

    {"recurring rules: defaults, reminder days and dropped rules",
     R"({"recurringRules":[{"id":"r1","kind":"expense","amount":10,"accountId":"a","title":"  ","frequency":"hourly","anchorDayOfMonth":32,)"
     R"("nextOccurrenceAt":"soon","endAt":"never","notifyEnabled":"yes","notifyDaysBefore":[7,1,1,5,2.5]},)"
     R"({"id":"r2","kind":"income","amount":10,"accountId":"a","frequency":"daily"},)"
     R"({"id":"r3","kind":"transfer","amount":10,"accountId":"a","toAccountId":"a","title":"x","frequency":"daily"},)"
     R"({"id":"r5","kind":"income","amount":10,"accountId":"a","toAccountId":"b","title":"x"},)"
     R"({"id":"r4","kind":"expense","amount":10.004,"accountId":"a","title":"Rent","anchorDayOfMonth":15.5,"nextOccurrenceAt":1,"enabled":0,"notifyDaysBefore":"7"}]})",
     wire(
         {.recurringRules =
              R"({"id":"r1","kind":"expense","amount":10,"accountId":"a","title":"—","frequency":"monthly","nextOccurrenceAt":1700000000000,"enabled":true,"notifyDaysBefore":[1,7]},)"
              R"({"id":"r4","kind":"expense","amount":10,"accountId":"a","title":"Rent","frequency":"monthly","nextOccurrenceAt":1,"enabled":true})"})},

    {"categorisation rules, savings goals and debt plans",
     R"({"financeCategorizationRules":[{"id":" fr1 ","pattern":"  StarBUCKS  ","categoryId":" c1 ","enabled":"no","createdAtMs":0,"updatedAtMs":-1},)"
     R"({"id":"fr2","pattern":"   ","categoryId":"c"},"junk"],)"
     R"("savingsGoals":[{"id":"g1","title":" Car ","targetAmount":100.004,"savedAmount":250,"currency":"  ","monthlyContribution":0.001,"targetAtMs":0,"accountId":"  ","enabled":false},)"
     R"({"id":"g2","title":"Zero","targetAmount":0.004},{"id":"g3","title":"Neg","targetAmount":10,"savedAmount":-5}],)"
     R"("debtPlans":[{"id":"d1","accountId":"a","title":"Card","targetMonthlyPayment":99.999,"currency":" usd ","createdAtMs":5,"updatedAtMs":6},)"
     R"({"id":"d2","accountId":" ","title":"x","targetMonthlyPayment":1}]})",
     wire(
         {.financeCategorizationRules =
              R"({"id":"fr1","pattern":"starbucks","categoryId":"c1","enabled":true,"createdAtMs":1700000000000})",
          .savingsGoals =
              R"({"id":"g1","title":"Car","targetAmount":100,"savedAmount":100,"currency":"RUB","enabled":false,"createdAtMs":1700000000000},)"
              R"({"id":"g3","title":"Neg","targetAmount":10,"savedAmount":0,"currency":"RUB","enabled":true,"createdAtMs":1700000000000})",
          .debtPlans =
              R"({"id":"d1","accountId":"a","title":"Card","targetMonthlyPayment":100,"currency":"usd","enabled":true,"createdAtMs":5,"updatedAtMs":6})"})},

    {"account groups need string ids and titles, kept untrimmed",
     R"({"groupDefinitions":[{"id":"g1","title":" "},{"id":"g2"},{"id":3,"title":"x"},"g4"]})",
     wire({.groupDefinitions = R"({"id":"g1","title":" "})"})},

    {"the last of repeated keys wins, for lists and for fields",
     R"({"accounts":[{"id":"old","title":"Old"}],"tagDefinitions":[{"id":"t","title":"T"}],)"
     R"("accounts":[{"id":"a1","title":"One","title":"Two"}]})",
     wire(
         {.accounts =
              R"({"id":"a1","title":"Two","iconId":"card","color":"#E53935","currency":"RUB","productType":"debit_card","initialBalance":0,"showBalance":true,"groupIds":["all"]})",
          .tagDefinitions = R"({"id":"t","title":"T"})"})},

    {"escapes, surrogate pairs and lone surrogates in strings",
     R"({"tagDefinitions":[{"id":"\u0074\u0031","title":"\ud83d\udcb0 \u00e9\t"},{"id":"t2","title":"lone \ud83d here \udc00"}]})",
     wire({.tagDefinitions = "{\"id\":\"t1\",\"title\":\"\U0001F4B0 \u00e9\"},{\"id\":\"t2\",\"title\":\"lone \uFFFD "
                             "here \uFFFD\"}"})},
};

// Each fixture is checked twice: the first comparison pins the rules, and the second feeds the
// written text back through a fresh read and write.
TEST(SnapshotFixtures, ReadWriteAndReadAgain) {
  for (const auto& fixture : kFixtures) {
    SCOPED_TRACE(fixture.name);
    const std::string& expected = fixture.expected.empty() ? fixture.input : fixture.expected;
    const std::string written = readAndWrite(fixture.input);
    // More first-pass traces. Account a6's productType "loan" becomes a debit card, its balance
    // 1.005 rounds to 1, and its group ids ["g1","","g1",7] become ["g1","all"]. Rule r1's
    // notifyDaysBefore [7,1,1,5,2.5] becomes [1,7], since 5 and 2.5 are not choices and repeats
    // go. Attachment f1's blank name becomes "file" and its size -1 becomes 0. Lone surrogates
    // become U+FFFD.
    EXPECT_EQ(written, expected);
    // Stability needs what reading added to be plain data now. The tags made from titles are
    // written as definitions plus tagIds, so a second read must find them rather than make new
    // ones, and a time filled in from kNow reads back as the number it was written as.
    EXPECT_EQ(readAndWrite(written), written) << "not stable once written";
  }
}

// The comparison is with readAndWrite's output, not the fixture's expected text, so this checks
// only that the chunked path and the whole-text path agree. The repeated-key fixture, where the
// last "accounts" must win, and the tag fixture, whose ids follow the order tags are made in, are
// sensitive to the sink reading lists in its own order.
TEST(SnapshotFixtures, StreamingFromChunksGivesTheSameSnapshot) {
  // The same fixtures through the chunked source and the sink, whose passes read the lists in
  // the sink's order rather than the text's.
  for (const auto& fixture : kFixtures) {
    SCOPED_TRACE(fixture.name);
    // Each fixture gets its own source and a fresh context, so draws start at 0.5 as they do in
    // readAndWrite.
    StringSource source(fixture.input);
    auto snapshot = parseLedgerSnapshot(source, fixedContext());
    // ASSERT returns from the whole test, so the first fixture the streaming reader rejects stops
    // the loop and the fixtures after it go unchecked.
    ASSERT_TRUE(snapshot.ok()) << snapshot.error().message;
    // Both sides are written with the same WriteContext, so any difference comes from what the two
    // reads produced.
    EXPECT_EQ(ledgerSnapshotToPlain(*snapshot, WriteContext{kNow}), readAndWrite(fixture.input));
  }
}

// An array, a string, a number, a boolean, an object without list keys, and one whose lists hold
// objects, null, text or numbers all read as an empty snapshot rather than an error. readAndWrite
// would otherwise return text beginning "error: ", so matching wire({}) shows the read succeeded.
TEST(SnapshotFixtures, ValuesThatAreNotSnapshotsReadAsEmpty) {
  const std::string empty = wire({});
  // The spaces around the object in the sixth text show that white space outside the value is
  // accepted.
  for (const char* text : {"[1,2]", "\"text\"", "42", "true", "{}", " { \"other\" : [1] } ",
                           R"({"accounts":{},"transactions":null,"categories":"x","tagDefinitions":7})"}) {
    EXPECT_EQ(readAndWrite(text), empty) << text;
  }
}

}  // namespace
}  // namespace tw::ledger
