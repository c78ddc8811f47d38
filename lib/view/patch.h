#pragma once
// The command buffer that carries one update's DOM mutations to the document in a single call.
// Words are little-endian u32. Nodes are addressed by integer ids; id 1 is the application's
// root container.
//
// A string operand starts with one word: its low two bits say what follows, the rest is a length
// or an id.
//   0: ASCII text of that many bytes, padded to a word (decoded without a text decoder)
//   1: a string the document already holds under that id (tags, attribute names, classes)
//   2: a string of that many UTF-8 bytes that the document keeps from now on, under the id in
//      the next word; bytes follow, padded
//   3: UTF-8 text of that many bytes, padded
// Interned strings and templates belong to the document, not to one buffer or one renderer:
// every writer in a module shares one table, as every buffer reaches the one page it runs in.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tw::view {

inline constexpr std::uint32_t kRootNodeId = 1;
// The layer above the application that dialogs and sheets render into; created by the renderer
// inside the root container when the first portal mounts.
inline constexpr std::uint32_t kModalLayerNodeId = 2;

enum class PatchOp : std::uint32_t {
  CreateElement = 1,    // id, namespace (0 HTML, 1 SVG), tag
  CreateText = 2,       // id, text
  SetAttribute = 3,     // id, name, value
  RemoveAttribute = 4,  // id, name
  SetStyle = 5,         // id, property, value (empty value removes the property)
  SetText = 6,          // id, text
  InsertBefore = 7,     // parent, child, before (0 appends)
  Remove = 8,           // id: detaches the node; its id may be reused afterwards
  SetValue = 9,         // id, text: a form control's current value
  SetChecked = 10,      // id, 0 or 1
  Focus = 11,           // id
  Listen = 12,          // event type the document starts forwarding
  SetDocument = 13,     // name ("title", "colorScheme", "background", "lang"), value
  Blur = 14,            // id
  SaveTemplate = 15,    // id, template: keeps a deep copy of the node's subtree as it is now
  CloneTemplate = 16,   // template, count, then `count` ids given to the copy's nodes in document order
  RemoveChildren = 17,  // id: detaches every child of the node
  ScrollIntoView = 18,  // id
  Measure = 19,         // id: the page answers with a "measure" event carrying the element's box
};

enum class Namespace : std::uint32_t { Html = 0, Svg = 1 };

class PatchWriter {
 public:
  PatchWriter() = default;
  PatchWriter(const PatchWriter&) = delete;
  PatchWriter& operator=(const PatchWriter&) = delete;
  ~PatchWriter() { forgetUnsent(); }

  void createElement(std::uint32_t id, Namespace ns, std::string_view tag);
  void createText(std::uint32_t id, std::string_view text);
  void setAttribute(std::uint32_t id, std::string_view name, std::string_view value);
  void removeAttribute(std::uint32_t id, std::string_view name);
  void setStyle(std::uint32_t id, std::string_view property, std::string_view value);
  void setText(std::uint32_t id, std::string_view text);
  void insertBefore(std::uint32_t parent, std::uint32_t child, std::uint32_t before);
  void remove(std::uint32_t id);
  void removeChildren(std::uint32_t id);
  void setValue(std::uint32_t id, std::string_view value);
  void setChecked(std::uint32_t id, bool checked);
  void focus(std::uint32_t id);
  void blur(std::uint32_t id);
  void scrollIntoView(std::uint32_t id);
  void measure(std::uint32_t id);
  void listen(std::string_view eventType);
  void setDocument(std::string_view name, std::string_view value);
  void saveTemplate(std::uint32_t templateId, std::uint32_t id);
  void cloneTemplate(std::uint32_t templateId, std::span<const std::uint32_t> ids);

  // Whether the document holds the template (it may have been dropped with an unsent buffer).
  static bool documentHasTemplate(std::uint32_t templateId);

  bool empty() const { return words_.empty(); }
  // Hands the buffer over for the document and starts an empty one, so that nothing applied can
  // be applied again. What it defines (strings, templates) counts as known to the document.
  std::vector<std::uint32_t> take() {
    commands_ = 0;
    sentStrings_.clear();
    sentTemplates_.clear();
    spare_.clear();
    return std::exchange(words_, std::move(spare_));
  }
  // Gives a buffer taken before back once applied: the next one grows into its room (up to a
  // bound, so that one huge update does not pin its memory).
  void recycle(std::vector<std::uint32_t>&& applied) {
    constexpr std::size_t kMaxSpareWords = std::size_t{1} << 20;
    if (applied.capacity() > spare_.capacity() && applied.capacity() <= kMaxSpareWords) spare_ = std::move(applied);
  }
  std::size_t commandCount() const { return commands_; }
  std::span<const std::uint8_t> bytes() const;
  // Drops the buffer unsent; its definitions are written again by whoever needs them next.
  void clear() {
    forgetUnsent();
    words_.clear();
    commands_ = 0;
  }

 private:
  void op(PatchOp code);
  void word(std::uint32_t w) { words_.push_back(w); }
  void bytesPadded(std::string_view s);
  void str(std::string_view s);       // sent as it is
  void interned(std::string_view s);  // sent once, then by id
  void forgetUnsent();
  std::vector<std::uint32_t> words_, spare_;
  std::size_t commands_ = 0;
  std::vector<std::uint32_t> sentStrings_, sentTemplates_;  // defined by this unsent buffer
};

// One decoded command, as the native document and the tests see it.
struct PatchCommand {
  PatchOp op;
  std::uint32_t a = 0, b = 0, c = 0;  // ids and numbers in the order of PatchOp's comment
  std::string s1, s2;                 // strings in the same order
  std::vector<std::uint32_t> ids;     // CloneTemplate's node ids
};

// Calls `visit` for every command of a buffer; answers false for a malformed buffer (or one that
// refers to a string never defined). Keeps the strings a buffer defines for the later ones.
bool readPatches(std::span<const std::uint8_t> bytes, const std::function<void(const PatchCommand&)>& visit);

}  // namespace tw::view
