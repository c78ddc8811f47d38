/*
 * Checks that what PatchWriter writes reads back through readPatches. Interned strings are defined
 * once, then sent by id in later buffers, including those of another writer. Definitions in a
 * cleared or destroyed buffer are written again. Texts of any length and bytes survive the trip.
 * Readers refuse malformed buffers. The string table is shared across writers and buffers, so each
 * test uses names no other test sends.
 */
#include "lib/view/patch.h"

#include <gtest/gtest.h>

namespace tw::view {
namespace {

// Views the u32 words as bytes in host order, which is the buffer's own little-endian layout only
// on a little-endian host.
std::vector<PatchCommand> readAll(const std::vector<std::uint32_t>& words, bool* ok = nullptr) {
  std::vector<PatchCommand> commands;
  const bool read = readPatches({reinterpret_cast<const std::uint8_t*>(words.data()), words.size() * 4},
                                [&](const PatchCommand& c) { commands.push_back(c); });
  if (ok) *ok = read;
  return commands;
}

TEST(PatchBuffer, InternedStringsAreSentOnceAndReadBackInLaterBuffers) {
  // Names no other test (nor an earlier repetition of this one) sent before.
  static int repetition = 0;
  // The counter keeps names fresh when the test is repeated in one process; a name interned by an
  // earlier run would already be known, and the first buffer would not define it.
  const std::string fresh = std::to_string(++repetition);
  const std::string tag = "x-interned-row-" + fresh, name = "data-interned-mark-" + fresh,
                    cls = "interned-a interned-" + fresh;
  auto write = [&](PatchWriter& w, std::uint32_t id) {
    w.createElement(id, Namespace::Html, tag);
    w.setAttribute(id, name, "v" + std::to_string(id));
    w.setAttribute(id, "class", cls);
    return w.take();
  };
  PatchWriter first;
  const auto defining = write(first, 10);
  const auto reusing = write(first, 11);
  PatchWriter other;  // another renderer's writer, on the same document
  const auto fromOther = write(other, 12);

  // Later buffers carry ids, not the strings again.
  EXPECT_GE((defining.size() - reusing.size()) * 4, tag.size() + name.size() + cls.size());
  // The other writer finds all three names already interned, and "v11" and "v12" pad to the same
  // words, so both buffers are the same size.
  EXPECT_EQ(fromOther.size(), reusing.size());
  std::uint32_t id = 10;
  // Order matters: readPatches keeps what each buffer defines, so reading a reusing buffer before
  // the defining one would fail on an unknown id.
  for (const auto* words : {&defining, &reusing, &fromOther}) {
    bool ok = false;
    const auto commands = readAll(*words, &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(commands.size(), 3u);
    EXPECT_EQ(commands[0].op, PatchOp::CreateElement);
    EXPECT_EQ(commands[0].a, id);
    EXPECT_EQ(commands[0].s1, tag);
    EXPECT_EQ(commands[1].s1, name);
    EXPECT_EQ(commands[1].s2, "v" + std::to_string(id));
    EXPECT_EQ(commands[2].s1, "class");
    EXPECT_EQ(commands[2].s2, cls);
    ++id;
  }
}

TEST(PatchBuffer, ABufferDroppedUnsentDoesNotCountAsDefiningItsStrings) {
  const std::string tag = "x-dropped-before-sending";
  {
    PatchWriter dropped;
    dropped.createElement(20, Namespace::Html, tag);
    dropped.clear();
    PatchWriter destroyedUnsent;
    destroyedUnsent.createElement(21, Namespace::Svg, tag + "-too");
  }
  PatchWriter next;
  next.createElement(22, Namespace::Html, tag);
  next.createElement(23, Namespace::Svg, tag + "-too");
  bool ok = false;
  const auto commands = readAll(next.take(), &ok);
  // Had clear() or the destructor kept the definitions, these would be sent by id only and the
  // read would fail.
  ASSERT_TRUE(ok) << "the strings must be defined again";
  ASSERT_EQ(commands.size(), 2u);
  EXPECT_EQ(commands[0].s1, tag);
  EXPECT_EQ(commands[1].s1, tag + "-too");
  EXPECT_EQ(commands[1].b, static_cast<std::uint32_t>(Namespace::Svg));
}

TEST(PatchBuffer, TextsRoundTripWhateverTheirBytes) {
  const std::string texts[] = {
      "",      // nothing
      "a",     // shorter than a word
      "abcd",  // exactly one word
      "Gr\xC3\xBC\xC3\x9F"
      "e",                                     // UTF-8
      "\xE6\x97\xA5\xE6\x9C\xAC",              // UTF-8, no ASCII at all
      std::string(300, 'x') + "\xE2\x82\xAC",  // long, one multi-byte character at the end
  };
  PatchWriter w;
  std::uint32_t id = 30;
  for (const auto& t : texts) w.createText(id++, t);
  w.setText(30, texts[3]);
  bool ok = false;
  const auto commands = readAll(w.take(), &ok);
  ASSERT_TRUE(ok);
  // One CreateText per text plus the trailing setText.
  ASSERT_EQ(commands.size(), std::size(texts) + 1);
  for (std::size_t i = 0; i < std::size(texts); ++i) {
    EXPECT_EQ(commands[i].op, PatchOp::CreateText);
    EXPECT_EQ(commands[i].s1, texts[i]) << i;
  }
  EXPECT_EQ(commands.back().s1, texts[3]);
}

TEST(PatchBuffer, MalformedBuffersAreRefused) {
  const std::uint32_t createText = static_cast<std::uint32_t>(PatchOp::CreateText);
  const std::uint32_t clone = static_cast<std::uint32_t>(PatchOp::CloneTemplate);
  struct Case {
    const char* name;
    std::vector<std::uint32_t> words;
  };
  // Each case breaks one rule: a held-string id never defined; a 40-byte ASCII length with one
  // word behind it; a clone count of 5 with two ids left; and an opcode PatchOp lacks.
  const Case cases[] = {
      {"a string id never defined", {createText, 7, 0x3FFFFFFu << 2 | 1u}},
      {"text longer than the buffer", {createText, 7, 40u << 2, 0x41414141}},
      {"more clone ids than the buffer holds", {clone, 1, 5, 2, 3}},
      {"an unknown command", {99, 1}},
  };
  for (const auto& c : cases) {
    // Starts true so the check passes only when readPatches answers false.
    bool ok = true;
    readAll(c.words, &ok);
    EXPECT_FALSE(ok) << c.name;
  }
}

}  // namespace
}  // namespace tw::view
