// Text that is not a snapshot, or is hostile, must end in an error value or a clean snapshot:
// never a crash, a hang or a partial read. What is an error follows the browser's JSON.parse
// (the web client never saw such a ledger either).
#include <gtest/gtest.h>

#include <string>

#include "lib/ledger_model/read.h"
#include "lib/ledger_model/write.h"

namespace tw::ledger {
namespace {

constexpr double kNow = 1700000000000;
// The written form of a snapshot with every list empty. It is what any object with no usable
// records writes back, as the "{}" cases show.
const std::string kEmpty =
    R"({"accounts":[],"groupDefinitions":[],"transactions":[],"categories":[],"recurringRules":[],)"
    R"("tagDefinitions":[],"financeCategorizationRules":[],"savingsGoals":[],"debtPlans":[]})";

// "error <code>" or the wire text of what was read.
std::string outcome(std::string_view text) {
  ReadContext context;
  context.nowMs = kNow;
  auto snapshot = parseLedgerSnapshot(text, context);
  if (!snapshot) return "error " + snapshot.error().code;
  // Writing the read snapshot back makes each comparison cover what was kept, dropped or
  // defaulted, not just whether reading succeeded.
  return ledgerSnapshotToPlain(*snapshot, WriteContext{kNow});
}

std::string transactions(const char* items) {
  std::string out = kEmpty;
  // 17 is the length of "transactions":[] with its quotes, so the empty list is swapped for the
  // given items.
  out.replace(out.find("\"transactions\":[]"), 17, std::string("\"transactions\":[") + items + "]");
  return out;
}

TEST(HostileInput, EndsInAnErrorOrACleanSnapshot) {
  struct Case {
    const char* name;
    std::string input;
    std::string expected;
  };
  const std::string nested = std::string(20000, '[') + std::string(20000, ']');
  // The 20000-deep list must fail as a syntax error, while the 5000-deep one under an unknown name
  // must read as empty. Any change to how depth is bounded must keep both outcomes.
  const std::string deepButAllowed = "{\"x\":" + std::string(5000, '[') + std::string(5000, ']') + "}";
  const Case cases[] = {
      {"no text", "", "error ledger.no_snapshot"},
      {"only white space", " \n\t ", "error ledger.no_snapshot"},
      {"null", " null ", "error ledger.no_snapshot"},
      {"null and more", "null x", "error ledger.syntax"},
      {"an open object", "{", "error ledger.syntax"},
      {"a list closed by a brace", R"({"accounts":[})", "error ledger.syntax"},
      {"items without a comma", "[1 2]", "error ledger.syntax"},
      {"a member without a colon", R"({"a" 1})", "error ledger.syntax"},
      {"a name that is not a string", "{1:2}", "error ledger.syntax"},
      {"a trailing comma", R"({"accounts":[],})", "error ledger.syntax"},
      {"NaN", R"({"transactions":[{"amount":NaN}]})", "error ledger.syntax"},
      {"Infinity", "-Infinity", "error ledger.syntax"},
      {"trailing text", "{} {}", "error ledger.syntax"},
      {"a comment", "// ledger\n{}", "error ledger.syntax"},
      {"a leading zero", R"({"x":01})", "error ledger.syntax"},
      {"a bare point", R"({"x":1.})", "error ledger.syntax"},
      {"an empty exponent", R"({"x":1e})", "error ledger.syntax"},
      {"a plus sign", R"({"x":+1})", "error ledger.syntax"},
      {"an unterminated string", R"({"x":"abc)", "error ledger.syntax"},
      {"an unknown escape", R"({"x":"\q"})", "error ledger.syntax"},
      {"a short unicode escape", R"({"x":"\u12G4"})", "error ledger.syntax"},
      {"a raw control character", "{\"x\":\"a\x01b\"}", "error ledger.syntax"},
      {"single quotes", "{'accounts':[]}", "error ledger.syntax"},
      {"nesting beyond any ledger", nested, "error ledger.syntax"},
      {"deep nesting under an unknown key", deepButAllowed, kEmpty},
      {"a byte-order mark", "\xEF\xBB\xBF{}", kEmpty},
      {"numbers beyond the double range",
       R"({"transactions":[{"id":"t1","kind":"expense","amount":1e400,"accountId":"a","at":1},)"
       R"({"id":"t2","kind":"expense","amount":1e-400,"accountId":"a","at":1},)"
       R"({"id":"t3","kind":"expense","amount":1,"accountId":"a","at":-1e400},)"
       R"({"id":"t4","kind":"expense","amount":)" +
           std::string("1") + std::string(400, '0') + R"(,"accountId":"a","at":1}]})",
       transactions(R"({"id":"t3","kind":"expense","amount":1,"accountId":"a","title":"—","at":1700000000000})")},
      {"invalid UTF-8 in text and in names",
       "{\"transactions\":[{\"id\":\"t\\u0031\",\"kind\":\"income\",\"amount\":2,\"accountId\":\"a\",\"title\":"
       "\"a\xFF\xC0\xAF"
       "b\xE2\x82\",\"at\":1,\"ti\xFFtle\":\"x\"}]}",
       transactions(
           "{\"id\":\"t1\",\"kind\":\"income\",\"amount\":2,\"accountId\":\"a\",\"title\":\"a\xEF\xBF\xBD\xEF\xBF"
           "\xBD\xEF\xBF\xBD"
           "b\xEF\xBF\xBD\",\"at\":1}")},
      {"fields nested deeper than any rule reads",
       R"({"transactions":[{"id":"t","kind":"income","amount":2,"accountId":"a","at":1,)"
       R"("attachments":[{"id":"f","name":"n","mimeType":"m","size":[[[[1]]]]}],"tagIds":[[[["x"]]]]}]})",
       transactions(
           R"({"id":"t","kind":"income","amount":2,"accountId":"a","title":"—","at":1,"attachments":[{"id":"f","name":"n","mimeType":"m","size":0}]})")},
  };
  // Each expectation is the full written text, so a case also fails on any change to defaults or
  // dropped fields. In the last case, the over-nested size reads as 0 and the over-nested tagIds
  // vanish.
  for (const auto& c : cases) EXPECT_EQ(outcome(c.input), c.expected) << c.name;
}

TEST(HostileInput, ManyMembersAndRepeatedNamesKeepTheLastOfEach) {
  // Far more members than any record has, every name given twice, and the fields the rules read
  // given again and again among them (the first time far into the object): the last of each wins,
  // as in JSON.parse, and the read still ends, as no name is looked for member by member.
  constexpr std::size_t kNames = 200000;
  // Builds two rounds of 200000 distinct numbered members, with the repeated pair inserted after
  // every thousandth member: 400 copies in all. Each copy holds wrong types that the final pair
  // must override.
  const auto members = [&](std::string_view repeated) {
    std::string out;
    for (int round = 0; round < 2; ++round)
      for (std::size_t i = 0; i < kNames; ++i) {
        out += "\"x" + std::to_string(i) + "\":" + std::to_string(round) + ",";
        if (i % 1000 == 999) out += std::string(repeated) + ",";
      }
    return out;
  };
  struct Case {
    const char* name;
    std::string input;
    std::string sameAs;
  };
  const Case cases[] = {
      {"a savings goal",
       R"({"savingsGoals":[{"id":"g",)" + members(R"("title":7,"targetAmount":"soon")") +
           R"("title":"Last","targetAmount":5}]})",
       R"({"savingsGoals":[{"id":"g","title":"Last","targetAmount":5}]})"},
      {"a transaction's place",
       R"({"transactions":[{"id":"t","kind":"income","amount":2,"accountId":"a","at":1,"place":{)" +
           members(R"("latitude":91,"longitude":"east")") + R"("latitude":-33.5,"longitude":151.25}}]})",
       R"({"transactions":[{"id":"t","kind":"income","amount":2,"accountId":"a","at":1,"place":{"latitude":-33.5,"longitude":151.25}}]})"},
  };
  for (const auto& c : cases) {
    const std::string expected = outcome(c.sameAs);
    // Guards against a reference that itself reads to nothing, which would let a dropped record
    // compare equal.
    ASSERT_NE(expected, kEmpty) << c.name;
    EXPECT_EQ(outcome(c.input), expected) << c.name;
  }
}

TEST(HostileInput, EveryCutOfASnapshotIsASyntaxError) {
  const std::string text =
      R"({"accounts":[{"id":"a1","title":"Visa","productType":"credit_card","creditLimit":1.5e3,"groupIds":["g"]}],)"
      R"("transactions":[{"id":"t1","kind":"transfer","amount":12.5,"accountId":"a1","toAccountId":"a2",)"
      R"("title":"\u041a\u043e\u0444\u0435 \ud83d\udcb0","at":-1.7e12,"tags":["x"],"pinned":true,"place":null}]})";
  // rfind at position 0 is a starts-with test: the whole text must read without error before its
  // cuts mean anything.
  ASSERT_NE(outcome(text).rfind("error", 0), 0u);
  // Every proper prefix from one byte up must be a syntax error, never a partial snapshot. The
  // empty prefix is left out because it gives the no-snapshot error instead.
  for (std::size_t length = 1; length < text.size(); ++length)
    EXPECT_EQ(outcome(std::string_view(text).substr(0, length)), "error ledger.syntax") << length;
}

}  // namespace
}  // namespace tw::ledger
