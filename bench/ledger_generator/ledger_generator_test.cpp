/*
 * Checks that the generator is deterministic, streams in more than one piece and writes every list
 * even when empty. It also checks that the ledger library reads the output without repairs and
 * writes it back byte for byte, and it pins the number and string formats of the JSON helpers.
 */
#include "bench/ledger_generator/ledger_generator.h"

#include <gtest/gtest.h>

#include "bench/ledger_generator/json_text.h"
#include "lib/ledger_model/snapshot.h"

namespace tw::ledgergen {
namespace {

TEST(LedgerGenerator, SameSeedGivesSameBytesAndOtherSeedsDiffer) {
  // A seed one step away must change the output.
  const auto first = generateLedgerText({.transactions = 3000, .seed = 7});
  EXPECT_EQ(first, generateLedgerText({.transactions = 3000, .seed = 7}));
  EXPECT_NE(first, generateLedgerText({.transactions = 3000, .seed = 8}));
}

// Pieces handed to the sink join to the same document as the one-string form.
TEST(LedgerGenerator, StreamedPiecesMakeTheSameDocument) {
  std::string joined;
  std::size_t pieces = 0;
  generateLedger({.transactions = 2000, .seed = 3}, [&](std::string_view piece) {
    joined += piece;
    ++pieces;
  });
  // 2000 transactions go well past the 64 KB flush size, so the sink is called more than once.
  EXPECT_GT(pieces, 1u);
  EXPECT_EQ(joined, generateLedgerText({.transactions = 2000, .seed = 3}));
}

TEST(LedgerGenerator, EmptyLedgerStillHasEveryList) {
  const auto text = generateLedgerText({.transactions = 0, .seed = 1});
  // With zero transactions, accounts, categories and recurring rules still open with an object
  // because their counts have fixed minimums, while transactions stays an empty array.
  for (const char* key : {"\"accounts\":[{", "\"groupDefinitions\":[", "\"transactions\":[]", "\"categories\":[{",
                          "\"recurringRules\":[{", "\"tagDefinitions\":[", "\"financeCategorizationRules\":[",
                          "\"savingsGoals\":[", "\"debtPlans\":["})
    EXPECT_NE(text.find(key), std::string::npos) << key;
}

// The generator writes what the ledger's own writer would: reading repairs and drops nothing, and
// writing the result back gives the very same bytes.
TEST(LedgerGenerator, ReadsBackCleanAndWritesBackTheSameBytes) {
  for (const GeneratorOptions options :
       {GeneratorOptions{.transactions = 0, .seed = 1}, GeneratorOptions{.transactions = 40, .seed = 2},
        GeneratorOptions{.transactions = 20000, .seed = 3}}) {
    const auto text = generateLedgerText(options);
    ledger::ReadReport report;
    ledger::ReadContext context;
    // nowMs is fixed, and the same value is passed to the writer below, so the comparison does not
    // depend on the clock.
    context.nowMs = 1.7e12;
    context.report = &report;
    auto parsed = ledger::parseLedgerSnapshot(text, context);
    ASSERT_TRUE(parsed) << parsed.error().message;
    for (std::size_t kind = 0; kind < ledger::kRecordKindCount; ++kind) {
      const auto& counts = report.lists[kind];
      // The failure message shows the first drop reason, or the first repair reason when nothing
      // was dropped.
      EXPECT_EQ(counts.repaired + counts.dropped, 0u)
          << ledger::listKey(static_cast<ledger::RecordKind>(kind)) << " of seed " << options.seed << ": "
          << (counts.dropReasons.empty() ? counts.repairReasons : counts.dropReasons).front().text;
    }
    EXPECT_EQ(parsed->transactions.size(), options.transactions);
    // Writing the parsed snapshot must reproduce the generated text exactly.
    EXPECT_TRUE(ledger::ledgerSnapshotToPlain(*parsed, {.nowMs = 1.7e12}) == text) << "seed " << options.seed;
  }
}

TEST(JsonText, NumbersInShortestForm) {
  struct Case {
    std::int64_t value;
    int places;
    const char* expected;
  };
  // The cases cover trailing zeros, leading fraction zeros, whole results, negatives below one and
  // a large integer with no places.
  for (const auto& c : std::initializer_list<Case>{{1250, 2, "12.5"},
                                                   {5, 2, "0.05"},
                                                   {100, 2, "1"},
                                                   {-1999, 2, "-19.99"},
                                                   {-7, 2, "-0.07"},
                                                   {0, 2, "0"},
                                                   {1234500, 4, "123.45"},
                                                   {1700000000000, 0, "1700000000000"}}) {
    std::string out;
    appendDecimal(out, c.value, c.places);
    EXPECT_EQ(out, c.expected) << c.value << " / 10^" << c.places;
  }
}

TEST(JsonText, StringsEscapeOnlyWhatJsonRequires) {
  std::string out;
  appendJsonString(out, "a\"b\\c\nd\x01 é 🎂");
  EXPECT_EQ(out, "\"a\\\"b\\\\c\\nd\\u0001 é 🎂\"");
}

}  // namespace
}  // namespace tw::ledgergen
