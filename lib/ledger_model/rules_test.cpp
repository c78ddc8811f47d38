// The field rules that editors share with the reader, the browser string operations they rest
// on, and the identifier forms.
#include <gtest/gtest.h>

#include <string>

#include "lib/ledger_model/ids.h"
#include "lib/ledger_model/protocol_json.h"
#include "lib/ledger_model/rules.h"
#include "lib/ledger_model/text.h"
#include "lib/ledger_model/write.h"
#include "lib/protocol/json.h"

namespace tw::ledger {
namespace {

// trimJs strips what the browser's trim counts as white space (no-break, ideographic and narrow
// no-break spaces, the byte order mark, the line separator) but leaves the zero-width space and
// inner runs of spaces alone.
TEST(BrowserText, TrimsUnicodeWhiteSpaceAndChangesCase) {
  EXPECT_EQ(trimJs("\u00A0\u3000 \t\uFEFFword  word\u2028\u202F"), "word  word");
  EXPECT_EQ(trimJs("\u200B zero width stays \u200B"), "\u200B zero width stays \u200B");
  // Lower-casing follows the browser's locale-free mapping: İ becomes i plus a combining dot
  // above, so one character turns into two, and a lone Σ between spaces takes the ordinary σ.
  EXPECT_EQ(toLowerJs("ÀÉÎ ÅÆ Ÿ ŁŚŻ ΑΒΓ ΆΈ Σ ПРИВЕТ ЁЇЎ Ґ İ"), "àéî åæ ÿ łśż αβγ άέ σ привет ёїў ґ i\u0307");
  struct Case {
    const char* text;
    const char* locale;
    const char* expected;
  };
  // Only the first character changes. ß grows to SS. The Turkish and Azerbaijani locales give a
  // dotted İ, and a region suffix such as az-AZ still counts. A first character with no case, such
  // as an emoji pair or a digit, comes back unchanged, and so does the empty text.
  const Case cases[] = {
      {"tinkoff", "", "Tinkoff"},
      {"сбербанк", "ru", "Сбербанк"},
      {"ελληνική", "el", "Ελληνική"},
      {"ßbank", "de", "SSbank"},
      {"ing", "en", "Ing"},
      {"ing", "tr", "İng"},
      {"ing", "az-AZ", "İng"},
      {"ёлка", "", "Ёлка"},
      {"\U0001F4B0bank", "", "\U0001F4B0bank"},
      {"1st", "", "1st"},
      {"", "", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(upperFirst(c.text, c.locale), c.expected) << c.text;
}

TEST(BankName, TrimsCutsAt120Utf16UnitsAndCapitalises) {
  EXPECT_EQ(normalizeBankName("  альфа  "), "Альфа");
  EXPECT_EQ(normalizeBankName(" \u00A0 "), std::nullopt);
  EXPECT_EQ(normalizeBankName(RawValue::ofNumber(5)), std::nullopt);
  // 119 single units plus a two-unit pair make 121 units. Cutting at 120 would split the pair, so
  // the whole pair goes and 119 characters remain, the first upper-cased.
  const std::string long120 = std::string(119, 'b') + "\U0001F4B0";  // the pair would be units 120 and 121
  EXPECT_EQ(normalizeBankName(long120), "B" + std::string(118, 'b'));
  std::string letters;
  for (int i = 0; i < 130; ++i) letters += "ж";
  // ж and Ж are each one UTF-16 unit but two UTF-8 bytes, so 130 letters cut to 120 units give 240
  // bytes from size().
  EXPECT_EQ(normalizeBankName(letters)->size(), 120u * 2);
}

TEST(TxPlace, AcceptsObjectsAndLatLonText) {
  struct Case {
    const char* json;
    std::optional<TxPlace> expected;
  };
  // Bounds are inclusive: 90 and -180 pass, 90.0001 fails. The text form allows spaces, tabs and
  // leading zeros around each number, but not another separator, a trailing dot, a plus sign or an
  // exponent, and an array is neither form.
  const Case cases[] = {
      {R"({"latitude":55.75,"longitude":37.61,"x":1})", TxPlace{55.75, 37.61}},
      {R"({"latitude":90,"longitude":-180})", TxPlace{90, -180}},
      {R"({"latitude":90.0001,"longitude":0})", std::nullopt},
      {R"({"latitude":"55","longitude":37})", std::nullopt},
      {R"("55.75,37.61")", TxPlace{55.75, 37.61}},
      {R"(" -33.5 ,\t151 ")", TxPlace{-33.5, 151}},
      {R"("007,8")", TxPlace{7, 8}},
      {R"("55.75; 37.61")", std::nullopt},
      {R"("55.,37")", std::nullopt},
      {R"("+55,37")", std::nullopt},
      {R"("1e1,2")", std::nullopt},
      {R"("91,0")", std::nullopt},
      {R"("0,180.5")", std::nullopt},
      {R"([55.75,37.61])", std::nullopt},
  };
  for (const auto& c : cases) {
    const RawValue raw = rawValueFromJson(protocol::Json::parse(c.json));
    EXPECT_EQ(sanitizeTxPlace(raw), c.expected) << c.json;
  }
}

TEST(EditorSanitisers, ReadProtocolJsonWithTheSnapshotsRules) {
  const auto json = protocol::Json::parse(
      R"([{"id":"g1","title":"Trip","targetAmount":1000,"savedAmount":2000.123,"monthlyContribution":50.555},)"
      R"({"id":"g2","title":" ","targetAmount":10},7])");
  // Goal g1's savedAmount 2000.123 is held at its target 1000, and its contribution 50.555 rounds
  // to 50.56. Its missing currency, flag and creation time become RUB, true and the given now. The
  // blank-titled goal and the bare 7 are dropped.
  const auto goals = sanitizeSavingsGoals(rawValueFromJson(json), 1700000000000);
  ASSERT_EQ(goals.size(), 1u);
  EXPECT_EQ(savingsGoalToPlain(goals[0]),
            R"({"id":"g1","title":"Trip","targetAmount":1000,"savedAmount":1000,"currency":"RUB",)"
            R"("monthlyContribution":50.56,"enabled":true,"createdAtMs":1700000000000})");
  // An object where a list belongs reads as no plans.
  EXPECT_TRUE(sanitizeDebtPlans(rawValueFromJson(protocol::Json::object()), 1).empty());
  const auto rule = sanitizeFinanceCategorizationRule(
      rawValueFromJson(protocol::Json::parse(R"({"id":"r","pattern":" ÜBER Taxi ","categoryId":"c","updatedAtMs":9})")),
      5);
  ASSERT_TRUE(rule);
  // The pattern is trimmed and lower-cased (Ü to ü), the missing creation time takes now = 5, and
  // the given update time 9 stays.
  EXPECT_EQ(financeRuleToPlain(*rule),
            R"({"id":"r","pattern":"über taxi","categoryId":"c","enabled":true,"createdAtMs":5,"updatedAtMs":9})");
}

TEST(EditorSanitisers, ReadAProtocolValueAsAWholeSnapshot) {
  ReadContext context;
  EXPECT_EQ(parseLedgerSnapshotFromJson(protocol::Json(nullptr), context).error().code, kErrorNoSnapshot);
  auto snapshot =
      parseLedgerSnapshotFromJson(protocol::Json::parse(R"({"tagDefinitions":[{"id":"t","title":" T "}]})"), context);
  ASSERT_TRUE(snapshot.ok());
  ASSERT_EQ(snapshot->tagDefinitions.size(), 1u);
  EXPECT_EQ(snapshot->tagDefinitions[0].title, "T");
}

TEST(Categories, MatchTransactionKinds) {
  Category any;
  Category income;
  income.kind = TxKind::Income;
  EXPECT_TRUE(categoryMatchesTxKind(any, TxKind::Income));
  EXPECT_TRUE(categoryMatchesTxKind(any, TxKind::Expense));
  EXPECT_FALSE(categoryMatchesTxKind(any, TxKind::Transfer));
  EXPECT_TRUE(categoryMatchesTxKind(income, TxKind::Income));
  EXPECT_FALSE(categoryMatchesTxKind(income, TxKind::Expense));
}

TEST(Identifiers, HaveTheirPrefixTimeAndRandomPart) {
  double draw = 0.123456789;
  // Every call returns the same draw, so all nine ids share their random digits and differ only in
  // prefix, separator and length.
  const RandomUnit random = [&draw] { return draw; };
  const double now = 1700000000000;  // loyw3v28
  struct Case {
    std::string id;
    std::string prefix;
    std::size_t randomLength;
    char separator;
  };
  const Case cases[] = {
      {newAccountId(now, random), "", 8, '-'},        {newAccountGroupId(now, random), "g_", 7, '_'},
      {newTransactionId(now, random), "tx_", 8, '_'}, {newCategoryId(now, random), "cat_", 7, '_'},
      {newTagId(now, random), "tg_", 7, '_'},         {newRecurringRuleId(now, random), "rr_", 8, '_'},
      {newFinanceRuleId(now, random), "fr_", 6, '_'}, {newSavingsGoalId(now, random), "goal_", 6, '_'},
      {newDebtPlanId(now, random), "debt_", 6, '_'},
  };
  for (const auto& c : cases) {
    // The time part is eight base-36 characters plus one separator, hence prefix length plus 9;
    // only the account id has no prefix and uses a hyphen.
    EXPECT_EQ(c.id.substr(0, c.prefix.size() + 9), c.prefix + "loyw3v28" + c.separator) << c.id;
    EXPECT_EQ(c.id.size(), c.prefix.size() + 9 + c.randomLength) << c.id;
    // The fractional digits of the draw, as (0.123456789).toString(36) begins: 0.4fzzzxjy...
    EXPECT_EQ(c.id.substr(c.prefix.size() + 9, 6), "4fzzzx") << c.id;
  }
  // Long random parts draw again when one draw's digits run out.
  EXPECT_EQ(randomBase36([] { return 0.5; }, 12), "i000000000i0");
  // Each dot of the preset key becomes an underscore after the cat_preset_ prefix.
  EXPECT_EQ(presetCategoryId("food.cafe.coffee"), "cat_preset_food_cafe_coffee");
}

}  // namespace
}  // namespace tw::ledger
