/*
 * Checks the copy-on-write contract of CowVector on strings. Copies share one buffer until either
 * side writes. A view from shared() keeps its contents through later edits, and positions taken
 * while the buffer is shared still work for the edit that unshares it. An eraseIf that matches
 * nothing keeps the sharing, and take() moves the storage out only when no one else holds it.
 */
#include "lib/core/cow_vector.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace tw {
namespace {

using Strings = CowVector<std::string>;

TEST(CowVector, ACopySharesUntilEitherSideChanges) {
  Strings original{"a", "b", "c"};
  Strings copy = original;
  EXPECT_TRUE(copy.sharesWith(original));
  EXPECT_EQ(copy, original);

  // Appending to the copy gives it its own buffer, so sharesWith turns false and the original
  // keeps {a, b, c}.
  copy.push_back("d");
  EXPECT_FALSE(copy.sharesWith(original));
  EXPECT_EQ(original, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(copy, (std::vector<std::string>{"a", "b", "c", "d"}));

  // Writing through a non-const element changes only the writer.
  Strings again = original;
  // A write through the non-const operator[] also counts as a change: `again` is split off before
  // "z" lands, so original[0] stays "a".
  again[0] = "z";
  EXPECT_EQ(original[0], "a");
  EXPECT_EQ(again[0], "z");
}

TEST(CowVector, ASharedViewKeepsWhatItSawThroughLaterEdits) {
  Strings list{"a", "b"};
  // Holding the handle from shared() makes the list not unique, so the erase and emplace_back
  // below must work on a fresh buffer, and *published keeps {a, b}.
  const auto published = list.shared();
  EXPECT_FALSE(list.unique());
  list.erase(list.cbegin());
  list.emplace_back("c");
  EXPECT_EQ(*published, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(list, (std::vector<std::string>{"b", "c"}));
  // An empty list hands out storage too.
  Strings empty;
  EXPECT_TRUE(empty.shared()->empty());
}

TEST(CowVector, PositionsTakenWhileSharedStayValidForTheEdit) {
  // The buffer moves when the edit makes it the list's own; a position read before must still
  // name the same item.
  Strings list{"a", "b", "c", "d"};
  const Strings other = list;
  // std::as_const picks the const begin(), which does not unshare. The iterator points into the
  // buffer still shared with `other`, and the erase must map it to the same index in the list's
  // own copy: erasing [1, 3) of {a, b, c, d} leaves {a, d}.
  const auto second = std::as_const(list).begin() + 1;
  list.erase(second, second + 2);
  EXPECT_EQ(list, (std::vector<std::string>{"a", "d"}));
  list.insert(list.cbegin() + 1, "x");
  EXPECT_EQ(list, (std::vector<std::string>{"a", "x", "d"}));
  EXPECT_EQ(other, (std::vector<std::string>{"a", "b", "c", "d"}));
}

TEST(CowVector, EraseIfWithoutAMatchLeavesTheBufferShared) {
  Strings list{"a", "b"};
  const Strings other = list;
  // No element matches, so the answer is 0 and the buffer is still shared with `other`. The second
  // call removes one element, unshares, and leaves `other` with both.
  EXPECT_EQ(list.eraseIf([](const std::string& s) { return s == "q"; }), 0u);
  EXPECT_TRUE(list.sharesWith(other));
  EXPECT_EQ(list.eraseIf([](const std::string& s) { return s == "a"; }), 1u);
  EXPECT_EQ(list, (std::vector<std::string>{"b"}));
  EXPECT_EQ(other.size(), 2u);
}

TEST(CowVector, TakeMovesTheItemsOutOnlyWhenNothingElseHoldsThem) {
  Strings alone{"a"};
  const std::string* item = &alone[0];
  auto moved = std::move(alone).take();
  // Here `alone` is the only holder, so take() hands over the very storage: the first string has
  // the same address, and `alone` is left empty.
  EXPECT_EQ(&moved[0], item);  // the same buffer, moved out
  EXPECT_TRUE(alone.empty());

  Strings shared{"b"};
  const Strings holder = shared;
  // `holder` still shares the buffer, so take() must copy: both sides end with {b}.
  auto copied = std::move(shared).take();
  EXPECT_EQ(copied, (std::vector<std::string>{"b"}));
  EXPECT_EQ(holder, (std::vector<std::string>{"b"}));
}

}  // namespace
}  // namespace tw
