// A block packs a row's values into one byte area; rewriting one value must leave every other
// value, the ids and the listeners as they were, whether the value fits where it is or the block
// has to move.
#include "lib/view/block.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/view/shapes.h"

namespace tw::view {
namespace {

// An empty value as the renderer passes it for an empty slot: a view with no bytes behind it.
std::string_view viewOf(const std::string& text) { return text.empty() ? std::string_view() : text; }

Block::Ptr blockOf(const Shape& shape, const std::vector<std::string>& values, std::size_t listeners) {
  std::size_t bytes = 0;
  for (const auto& v : values) bytes += v.size();
  Block::Ptr block = Block::make(shape, 3, values.size(), bytes, listeners);
  std::uint32_t id = 10;
  for (auto& slot : block->ids()) slot = id++;
  for (const auto& v : values) block->appendValue(viewOf(v));
  return block;
}

std::vector<std::string> valuesOf(const Block& block) {
  std::vector<std::string> out;
  for (std::size_t v = 0; v < block.valueCount(); ++v) out.emplace_back(block.value(v));
  return out;
}

TEST(BlockTest, RewritingAValueKeepsTheOthersWhereverTheBytesGo) {
  struct Edit {
    std::size_t index;
    std::string text;
  };
  const std::vector<Edit> edits = {
      {1, "a longer label than before, so that the block has to move"},
      {0, ""},                     // empties the first value
      {3, "x"},                    // the last value shrinks
      {0, "back again"},           // the first value grows from nothing
      {1, "short"},                // a value in the middle shrinks a lot
      {2, "ten chars!"},           // an empty value in the middle grows
      {2, "TEN CHARS!"},           // no change in size
      {3, std::string(300, 'z')},  // far more than the room to spare
      {3, ""},
  };
  const Shape shape;
  std::vector<std::string> expected = {"col-md-1", "pretty red table", "", "glyphicon glyphicon-remove"};
  Block::Ptr block = blockOf(shape, expected, 1);
  int clicks = 0;
  block->appendListener(2, Listener{"click", [&](EventContext&) { ++clicks; }});
  for (const auto& edit : edits) {
    Block::setValue(block, edit.index, viewOf(edit.text));
    expected[edit.index] = edit.text;
    ASSERT_EQ(valuesOf(*block), expected) << "after setting value " << edit.index << " to \"" << edit.text << '"';
    EXPECT_EQ(std::vector<std::uint32_t>(block->ids().begin(), block->ids().end()),
              (std::vector<std::uint32_t>{10, 11, 12}));
    ASSERT_EQ(block->listeners().size(), 1u);
    EXPECT_EQ(block->listeners()[0].node, 2);
    EXPECT_EQ(block->shape(), &shape);
  }
  const DomEvent event;
  EventContext context(event);
  block->listeners()[0].listener.handler(context);
  EXPECT_EQ(clicks, 1);
}

TEST(BlockTest, NewListenersReplaceTheOldOnesAndKeepIdsAndValues) {
  const Shape shape;
  const std::vector<std::string> values = {"a", "bb", "ccc"};
  Block::Ptr block = blockOf(shape, values, 1);
  block->appendListener(0, Listener{"click", nullptr});
  Block::resetListeners(block, 2);
  EXPECT_TRUE(block->listeners().empty());
  block->appendListener(1, Listener{"input", nullptr});
  block->appendListener(2, Listener{"keydown", nullptr});
  ASSERT_EQ(block->listeners().size(), 2u);
  EXPECT_EQ(block->listeners()[1].listener.type, "keydown");
  EXPECT_EQ(valuesOf(*block), values);
  EXPECT_EQ(block->ids().front(), 10u);
}

}  // namespace
}  // namespace tw::view
