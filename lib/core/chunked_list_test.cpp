#include "lib/core/chunked_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace tw {
namespace {

using Ints = ChunkedList<int>;
constexpr std::size_t kChunk = Ints::kMaxChunk;

std::vector<int> counting(std::size_t n, int from = 0) {
  std::vector<int> out(n);
  for (std::size_t i = 0; i < n; ++i) out[i] = from + static_cast<int>(i);
  return out;
}

// Every chunk of `list` is shared with the same chunk of `other`, except those listed.
void expectSharedExcept(const Ints& list, const Ints& other, std::vector<std::size_t> unshared) {
  ASSERT_EQ(list.chunkCount(), other.chunkCount());
  for (std::size_t c = 0; c < list.chunkCount(); ++c) {
    const bool expectShared = std::find(unshared.begin(), unshared.end(), c) == unshared.end();
    EXPECT_EQ(list.sharesChunk(c, other, c), expectShared) << "chunk " << c;
  }
}

// Random edits against a plain vector: the contents, the chunk bounds and the iterators agree
// after every step, across chunk splits, chunks emptied and removals in bulk.
TEST(ChunkedList, EditsAgreeWithAPlainVector) {
  std::mt19937 random(7);
  Ints list(counting(3 * kChunk + 17));
  std::vector<int> model = counting(3 * kChunk + 17);
  int next = 100000;
  for (int step = 0; step < 4000; ++step) {
    const std::uint32_t action = random() % 100;
    const std::size_t at = model.empty() ? 0 : random() % model.size();
    if (action < 40 || model.empty()) {
      const std::size_t where = model.empty() ? 0 : random() % (model.size() + 1);
      list.insert(where, next);
      model.insert(model.begin() + static_cast<std::ptrdiff_t>(where), next++);
    } else if (action < 70) {
      list.erase(at);
      model.erase(model.begin() + static_cast<std::ptrdiff_t>(at));
    } else if (action < 95) {
      list.set(at, next);
      model[at] = next++;
    } else {
      const int divisor = 3 + static_cast<int>(random() % 5);
      const auto removed = list.eraseIf([&](int v) { return v % divisor == 0; });
      EXPECT_EQ(removed, std::erase_if(model, [&](int v) { return v % divisor == 0; }));
    }
    ASSERT_EQ(list.size(), model.size()) << "step " << step;
    if (step % 97 == 0 || step > 3990) {
      ASSERT_EQ(list.toVector(), model) << "step " << step;
      ASSERT_EQ(std::vector<int>(list.begin(), list.end()), model);
      for (std::size_t c = 0; c < list.chunkCount(); ++c) {
        ASSERT_FALSE(list.chunk(c).empty());
        ASSERT_LE(list.chunk(c).size(), kChunk);
        ASSERT_EQ(&list[list.chunkStart(c)], &list.chunk(c).front());
      }
    }
  }
  EXPECT_THROW((void)list.at(list.size()), std::out_of_range);
}

TEST(ChunkedList, AChangeCopiesOnlyTheChunkItTouchesAndLeavesOtherCopiesAsTheyWere) {
  const Ints original(counting(4 * kChunk));
  ASSERT_EQ(original.chunkCount(), 4u);

  Ints set = original;
  set.set(kChunk + 3, -1);
  expectSharedExcept(set, original, {1});
  EXPECT_EQ(original[kChunk + 3], static_cast<int>(kChunk) + 3);
  EXPECT_EQ(set[kChunk + 3], -1);

  Ints erased = original;
  erased.erase(2 * kChunk);
  expectSharedExcept(erased, original, {2});
  EXPECT_EQ(erased[2 * kChunk], static_cast<int>(2 * kChunk) + 1);

  // An append to full chunks starts a chunk of its own.
  Ints appended = original;
  appended.push_back(-2);
  ASSERT_EQ(appended.chunkCount(), 5u);
  for (std::size_t c = 0; c < 4; ++c) EXPECT_TRUE(appended.sharesChunk(c, original, c));
  EXPECT_EQ(appended.back(), -2);
  EXPECT_EQ(original.size(), 4 * kChunk);

  // A removal in bulk keeps the chunks it removes nothing from.
  Ints filtered = original;
  EXPECT_EQ(filtered.eraseIf([](int v) { return v == 5; }), 1u);
  expectSharedExcept(filtered, original, {0});
}

// An item that counts how often it is compared.
struct Counted {
  int value;
  static inline int compared = 0;
  bool operator==(const Counted& other) const {
    ++compared;
    return value == other.value;
  }
};

TEST(ChunkedList, EqualityLooksOnlyAtWhatIsNotShared) {
  const Ints a(counting(2 * kChunk + 1));
  Ints b = a;
  EXPECT_EQ(a, b);
  b.set(0, -1);
  EXPECT_NE(a, b);
  b.set(0, 0);
  EXPECT_EQ(a, b);  // equal items in a chunk of its own
  b.erase(b.size() - 1);
  EXPECT_NE(a, b);
  EXPECT_EQ(Ints(), Ints(std::vector<int>{}));

  // Equal lists chunked differently (an insertion split a chunk) are compared item by item.
  Ints split = a;
  split.insert(1, -1);
  split.erase(1);
  EXPECT_EQ(split, a);
  EXPECT_NE(split.chunkCount(), a.chunkCount());
  split.set(2 * kChunk, -1);
  EXPECT_NE(split, a);

  // An edit in the last chunk: only that chunk's items are looked at.
  std::vector<Counted> items;
  for (int i = 0; i < static_cast<int>(3 * kChunk); ++i) items.push_back({i});
  const ChunkedList<Counted> long1(items);
  ChunkedList<Counted> long2 = long1;
  long2.set(3 * kChunk - 1, Counted{-1});
  Counted::compared = 0;
  EXPECT_NE(long1, long2);
  EXPECT_EQ(Counted::compared, static_cast<int>(kChunk));
}

}  // namespace
}  // namespace tw
