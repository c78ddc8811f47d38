#include "tools/ledger/snapshot_locator.h"

#include <gtest/gtest.h>

#include <string>

namespace tw::ledgertool {
namespace {

std::string readAll(ledger::ByteSource& source) {
  std::string text;
  char buffer[7];  // small, so that reads stop inside the range as well as at its end
  for (;;) {
    auto got = source.read(buffer, sizeof buffer);
    if (!got || *got == 0) return text;
    text.append(buffer, *got);
  }
}

// What the ledger reader would get: the located bytes, or the error's code.
std::string located(const std::string& text) {
  ledger::StringSource source(text);
  auto location = locateSnapshot(source);
  if (!location) return "error " + location.error().code;
  RangeSource range(source, location->begin, location->end);
  if (!range.seek(0)) return "cannot seek";
  return (location->end ? "" : "to the end: ") + readAll(range);
}

TEST(SnapshotLocator, FindsTheSnapshotAtTheTopOrInsideAnExport) {
  struct Case {
    const char* text;
    const char* expected;
  };
  const Case cases[] = {
      {R"({"accounts":[],"transactions":[]})", R"(to the end: {"accounts":[],"transactions":[]})"},
      {"\xEF\xBB\xBF \n{\"debtPlans\":[]} ", "to the end: {\"debtPlans\":[]} "},
      // The server's export: metadata, then the snapshot member.
      {R"({"exportedAtMs":1,"revision":3,"snapshot":{"accounts":[{"id":"a"}]},"backups":[]})",
       R"({"accounts":[{"id":"a"}]})"},
      {R"({"data":{"version":2,"ledger":{ "transactions" : [] , "x":{"y":[1,2]}}},"z":0})",
       R"({ "transactions" : [] , "x":{"y":[1,2]}})"},
      // Brackets and quotes inside strings are no structure.
      {R"({"note":"a}\"{[","snapshot":{"categories":["}\\"]}})", R"({"categories":["}\\"]})"},
      {R"({"sn\u0061pshot":{"accounts":[]}})", R"({"accounts":[]})"},
      // A wrapper without lists does not hide lists at the top.
      {R"({"snapshot":{"title":"x"},"accounts":[]})", R"(to the end: {"snapshot":{"title":"x"},"accounts":[]})"},
      {R"({"data":[{"accounts":[]}],"snapshot":{"tagDefinitions":[]}})", R"({"tagDefinitions":[]})"},
      {"[1,2]", "error ledger.not_a_ledger"},
      {"{}", "error ledger.not_a_ledger"},
      {R"({"meta":{"accounts":[]}})", "error ledger.not_a_ledger"},
      {R"({"snapshot":{"snapshot":{"snapshot":{"snapshot":{"accounts":[]}}}}})", "error ledger.not_a_ledger"},
      {"", "error ledger.syntax"},
      {"  \n", "error ledger.syntax"},
      {R"({"snapshot":{"accounts":[)", "error ledger.syntax"},
      {R"({"a" 1})", "error ledger.syntax"},
      {R"({"a":"unterminated)", "error ledger.syntax"},
  };
  for (const auto& c : cases) EXPECT_EQ(located(c.text), c.expected) << c.text;
}

TEST(SnapshotLocator, RangeSeeksWithinItsBytesOnly) {
  ledger::StringSource inner("0123456789");
  RangeSource range(inner, 2, 6);
  char buffer[16];
  ASSERT_TRUE(range.seek(3));
  auto got = range.read(buffer, sizeof buffer);
  ASSERT_TRUE(got);
  EXPECT_EQ(std::string(buffer, *got), "5");
  EXPECT_FALSE(range.seek(5));
  ASSERT_TRUE(range.seek(0));
  EXPECT_EQ(readAll(range), "2345");
}

}  // namespace
}  // namespace tw::ledgertool
