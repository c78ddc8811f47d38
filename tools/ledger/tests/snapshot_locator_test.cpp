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

std::string locatedIn(ledger::ByteSource& source) {
  auto location = locateSnapshot(source);
  if (!location) return "error " + location.error().code;
  RangeSource range(source, location->begin, location->end);
  if (!range.seek(0)) return "cannot seek";
  return (location->end ? "" : "to the end: ") + readAll(range);
}

// What the ledger reader would get: the located bytes, or the error's code; the same whether the
// text is read in place (a mapped file) or in chunks (a file too large to map).
std::string located(const std::string& text) {
  ledger::StringSource chunked(text);
  ledger::MemorySource inMemory(text);
  const std::string viaChunks = locatedIn(chunked);
  const std::string inPlace = locatedIn(inMemory);
  if (viaChunks != inPlace) return "in chunks: " + viaChunks + "\nin place: " + inPlace;
  return viaChunks;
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

TEST(SnapshotLocator, RefusesAnExportThatIsNotOneWholeJsonValue) {
  // The snapshot inside each is whole: only the export around it is damaged.
  const char* const cases[] = {
      R"({"snapshot":{"accounts":[]}} trailing)",
      R"({"snapshot":{"accounts":[]}}{})",
      R"({"snapshot":{"accounts":[]}}])",
      // Cut off right after the snapshot, after the next comma, inside a later member.
      R"({"snapshot":{"accounts":[]})",
      R"({"snapshot":{"accounts":[]}},)",
      R"({"snapshot":{"accounts":[]},"backups":[{"at":1)",
      R"({"snapshot":{"accounts":[]},"backups":[{"at":1}])",
      R"({"snapshot":{"accounts":[]},"note":"a}]")",
      // Damaged in a later member.
      R"({"snapshot":{"accounts":[]},"ok":tru})",
      R"({"snapshot":{"accounts":[]},"n":1.})",
      R"({"snapshot":{"accounts":[]},"a" 1})",
      R"({"snapshot":{"accounts":[]},"list":[1 2]})",
      // Nested wrappers: cut or damaged after the inner one closed.
      R"({"data":{"ledger":{"accounts":[]}})",
      R"({"data":{"ledger":{"accounts":[]},"x":[}},"z":0})",
      // A snapshot that a later member replaces must be whole JSON as well.
      R"({"snapshot":{"accounts":[1 2]},"snapshot":{"accounts":[]}})",
  };
  for (const char* text : cases) EXPECT_EQ(located(text), "error ledger.syntax") << text;
}

TEST(SnapshotLocator, TakesTheLastOfRepeatedMembersAndKeepsTheOrderOfWrapperKeys) {
  struct Case {
    const char* text;
    const char* expected;
  };
  const Case cases[] = {
      {R"({"snapshot":{"accounts":[1]},"snapshot":{"accounts":[2]}})", R"({"accounts":[2]})"},
      {R"({"ledger":{"accounts":[1]},"x":0,"ledger":{"accounts":[2]}})", R"({"accounts":[2]})"},
      // The last "snapshot", not the last wrapper member of any name.
      {R"({"snapshot":{"accounts":[1]},"snapshot":{"accounts":[2]},"data":{"accounts":[3]}})", R"({"accounts":[2]})"},
      // "snapshot" before "ledger" before "data", wherever they stand in the text.
      {R"({"data":{"accounts":[1]},"snapshot":{"accounts":[2]}})", R"({"accounts":[2]})"},
      {R"({"data":{"accounts":[1]},"ledger":{"accounts":[2]},"data":{"accounts":[3]}})", R"({"accounts":[2]})"},
      // A last value without a snapshot hides the earlier one, and the next wrapper key counts.
      {R"({"snapshot":{"accounts":[1]},"snapshot":null,"ledger":{"accounts":[2]}})", R"({"accounts":[2]})"},
      {R"({"snapshot":{"accounts":[1]},"snapshot":{"title":"x"}})", "error ledger.not_a_ledger"},
      // Inside a wrapper, and a whole wrapper repeated.
      {R"({"data":{"ledger":{"accounts":[1]},"ledger":{"accounts":[2]}}})", R"({"accounts":[2]})"},
      {R"({"data":{"ledger":{"accounts":[1]}},"data":{"snapshot":{"accounts":[2]}}})", R"({"accounts":[2]})"},
      // Lists at the top make the top the snapshot, whatever wrapper comes before them.
      {R"({"snapshot":{"accounts":[1]},"accounts":[2]})",
       R"(to the end: {"snapshot":{"accounts":[1]},"accounts":[2]})"},
  };
  for (const auto& c : cases) EXPECT_EQ(located(c.text), c.expected) << c.text;
}

TEST(SnapshotLocator, AcceptsAnExportWithMembersAfterItsSnapshot) {
  EXPECT_EQ(located(R"({"snapshot":{"accounts":[]},"backups":[{"at":-1.5e3,"ok":true,"n":null,"s":"}\"]",)"
                    R"("snapshot":7}],"e":{}} )"
                    "\n"),
            R"({"accounts":[]})");
  // Past the reader's buffer, so that the rest of the export is read in more than one chunk.
  const std::string padding(200 * 1024, 'x');
  const std::string longExport = R"({"ledger":{"debtPlans":[]},"note":")" + padding + R"("})";
  EXPECT_EQ(located(longExport), R"({"debtPlans":[]})");
  EXPECT_EQ(located(longExport.substr(0, longExport.size() - 1)), "error ledger.syntax");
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
