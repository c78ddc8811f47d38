/*
 * Encodes view changes as a stream of 32-bit words with PatchWriter and decodes them with
 * readPatches, which hands each command to a visitor. Each command is an op word followed by its
 * operands; a string operand starts with a head word holding its length shifted left by two and a
 * kind in the low two bits: 0 and 3 inline, 1 a reference to an interned id, 2 an interned
 * definition carrying its id. The writer's intern table and template record and the reader's
 * string table are process-wide statics, so a reference in one buffer resolves against definitions
 * read from earlier buffers.
 */
#include "lib/view/patch.h"

#include <cstring>
#include <deque>

#include "lib/view/string_map.h"

namespace tw::view {

namespace {

// Strings worth sending once: tags, attribute and style names, classes, event types. Bounded, so
// that generated values cannot grow it without end; past the bound strings travel inline.
constexpr std::size_t kMaxInterned = 4096;

// Ids are positions in strings and are never freed, so an id stays bound to one string for the
// life of the process; only its known flag is reset.
struct InternTable {
  std::deque<std::string> strings;  // by id; a deque keeps them in place for the index's views
  std::vector<bool> known;          // the document holds it (a sent buffer defined it)
  StringViewMap index;
};

InternTable& internTable() {
  static InternTable table;
  return table;
}

// Writer-side record, by template id, of templates that a written SaveTemplate has defined in the
// document.
std::vector<bool>& templatesKnown() {
  static std::vector<bool> known;
  return known;
}

// ORs all bytes and tests the top bit, so any byte of 0x80 or above makes the string non-ASCII; an
// empty string counts as ASCII.
bool isAscii(std::string_view s) {
  unsigned char any = 0;
  for (unsigned char c : s) any |= c;
  return any < 0x80;
}

}  // namespace

void PatchWriter::op(PatchOp code) {
  ++commands_;
  word(static_cast<std::uint32_t>(code));
}

// Appends the bytes zero-padded to whole words; e.g. "abcde" takes two words, the last three bytes
// zero.
void PatchWriter::bytesPadded(std::string_view s) {
  const std::size_t start = words_.size();
  words_.resize(start + (s.size() + 3) / 4, 0);
  if (!s.empty()) std::memcpy(words_.data() + start, s.data(), s.size());
}

void PatchWriter::str(std::string_view s) {
  // Kind 0 for ASCII, 3 otherwise; the reader treats both alike and reads n bytes.
  word(static_cast<std::uint32_t>(s.size()) << 2 | (isAscii(s) ? 0u : 3u));
  bytesPadded(s);
}

void PatchWriter::interned(std::string_view s) {
  InternTable& table = internTable();
  std::uint32_t id;
  // A known string costs one word: its id in the length bits with kind 1, e.g. id 7 is written as
  // 29.
  if (const std::uint32_t* found = table.index.find(s)) {
    id = *found;
    if (table.known[id]) {
      word(id << 2 | 1u);
      return;
    }
  } else {
    // Once 4096 strings are interned, new ones go inline; strings already in the table keep being
    // interned.
    if (table.strings.size() >= kMaxInterned) {
      str(s);
      return;
    }
    id = static_cast<std::uint32_t>(table.strings.size());
    table.strings.emplace_back(s);
    table.known.push_back(false);
    table.index.insert(table.strings.back(), id);
  }
  // A definition: head with kind 2, then the id, then the bytes. This path also serves an indexed
  // string whose known flag forgetUnsent cleared, defining it again under the same id.
  word(static_cast<std::uint32_t>(s.size()) << 2 | 2u);
  word(id);
  bytesPadded(s);
  // Recorded in sentStrings_ so forgetUnsent can clear the flag again.
  table.known[id] = true;
  sentStrings_.push_back(id);
}

// Clears the known flags of every string and template this writer has defined, so later writes
// define them afresh instead of referring to them.
void PatchWriter::forgetUnsent() {
  auto& strings = internTable().known;
  for (std::uint32_t id : sentStrings_) strings[id] = false;
  auto& templates = templatesKnown();
  for (std::uint32_t id : sentTemplates_) templates[id] = false;
  sentStrings_.clear();
  sentTemplates_.clear();
}

bool PatchWriter::documentHasTemplate(std::uint32_t templateId) {
  const auto& known = templatesKnown();
  return templateId < known.size() && known[templateId];
}

void PatchWriter::createElement(std::uint32_t id, Namespace ns, std::string_view tag) {
  op(PatchOp::CreateElement);
  word(id);
  word(static_cast<std::uint32_t>(ns));
  interned(tag);
}
void PatchWriter::createText(std::uint32_t id, std::string_view text) {
  op(PatchOp::CreateText);
  word(id);
  str(text);
}
void PatchWriter::setAttribute(std::uint32_t id, std::string_view name, std::string_view value) {
  op(PatchOp::SetAttribute);
  word(id);
  interned(name);
  // Classes repeat across a whole screen; most other values (labels, ids) do not.
  if (name == "class")
    interned(value);
  else
    str(value);
}
void PatchWriter::removeAttribute(std::uint32_t id, std::string_view name) {
  op(PatchOp::RemoveAttribute);
  word(id);
  interned(name);
}
void PatchWriter::setStyle(std::uint32_t id, std::string_view property, std::string_view value) {
  op(PatchOp::SetStyle);
  word(id);
  interned(property);
  interned(value);
}
void PatchWriter::setText(std::uint32_t id, std::string_view text) {
  op(PatchOp::SetText);
  word(id);
  str(text);
}
// before 0 means append; the applier reads 0 as no reference node.
void PatchWriter::insertBefore(std::uint32_t parent, std::uint32_t child, std::uint32_t before) {
  op(PatchOp::InsertBefore);
  word(parent);
  word(child);
  word(before);
}
void PatchWriter::remove(std::uint32_t id) {
  op(PatchOp::Remove);
  word(id);
}
void PatchWriter::removeChildren(std::uint32_t id) {
  op(PatchOp::RemoveChildren);
  word(id);
}
void PatchWriter::setValue(std::uint32_t id, std::string_view value) {
  op(PatchOp::SetValue);
  word(id);
  str(value);
}
void PatchWriter::setChecked(std::uint32_t id, bool checked) {
  op(PatchOp::SetChecked);
  word(id);
  word(checked ? 1 : 0);
}
void PatchWriter::focus(std::uint32_t id) {
  op(PatchOp::Focus);
  word(id);
}
void PatchWriter::blur(std::uint32_t id) {
  op(PatchOp::Blur);
  word(id);
}
void PatchWriter::scrollIntoView(std::uint32_t id) {
  op(PatchOp::ScrollIntoView);
  word(id);
}
void PatchWriter::measure(std::uint32_t id) {
  op(PatchOp::Measure);
  word(id);
}
void PatchWriter::listen(std::string_view eventType) {
  op(PatchOp::Listen);
  interned(eventType);
}
void PatchWriter::setDocument(std::string_view name, std::string_view value) {
  op(PatchOp::SetDocument);
  interned(name);
  str(value);
}
void PatchWriter::saveTemplate(std::uint32_t templateId, std::uint32_t id) {
  op(PatchOp::SaveTemplate);
  // Node id first, then template id, matching readPatches' a and b; the template counts as known
  // as soon as the command is written.
  word(id);
  word(templateId);
  auto& known = templatesKnown();
  if (known.size() <= templateId) known.resize(templateId + 1, false);
  known[templateId] = true;
  sentTemplates_.push_back(templateId);
}
void PatchWriter::cloneTemplate(std::uint32_t templateId, std::span<const std::uint32_t> ids) {
  op(PatchOp::CloneTemplate);
  word(templateId);
  word(static_cast<std::uint32_t>(ids.size()));
  // The ids follow the count word raw; readPatches reads exactly that many.
  words_.insert(words_.end(), ids.begin(), ids.end());
}

// A view over the words, valid only until the writer's vector next changes.
std::span<const std::uint8_t> PatchWriter::bytes() const {
  return {reinterpret_cast<const std::uint8_t*>(words_.data()), words_.size() * 4};
}

namespace {

// The document's side of the string table: what the buffers read so far defined.
std::vector<std::string>& documentStrings() {
  static std::vector<std::string> strings;
  return strings;
}

class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  bool atEnd() const { return pos_ >= bytes_.size(); }
  // Reads one host-order word; fails without moving when fewer than four bytes remain.
  bool word(std::uint32_t& out) {
    if (pos_ + 4 > bytes_.size()) return false;
    std::memcpy(&out, bytes_.data() + pos_, 4);
    pos_ += 4;
    return true;
  }
  bool words(std::vector<std::uint32_t>& out, std::uint32_t count) {
    // Compares remaining whole words with count rather than multiplying count by four, so a huge
    // count cannot overflow the check.
    if ((bytes_.size() - pos_) / 4 < count) return false;
    out.resize(count);
    if (count) std::memcpy(out.data(), bytes_.data() + pos_, static_cast<std::size_t>(count) * 4);
    pos_ += static_cast<std::size_t>(count) * 4;
    return true;
  }
  // Kind 1 resolves an id against earlier definitions and fails for an undefined one; kinds 0 and
  // 3 read n bytes; kind 2 reads the id first, then stores the bytes under it, replacing any
  // earlier string with that id.
  bool str(std::string& out) {
    std::uint32_t head = 0;
    if (!word(head)) return false;
    auto& strings = documentStrings();
    const std::uint32_t kind = head & 3u, n = head >> 2;
    if (kind == 1) {
      if (n >= strings.size()) return false;
      out = strings[n];
      return true;
    }
    std::uint32_t id = 0;
    if (kind == 2 && !word(id)) return false;
    // Padding is skipped along with the string, e.g. n = 5 advances eight bytes.
    const std::size_t padded = (static_cast<std::size_t>(n) + 3) / 4 * 4;
    if (pos_ + padded > bytes_.size()) return false;
    out.assign(reinterpret_cast<const char*>(bytes_.data() + pos_), n);
    pos_ += padded;
    if (kind == 2) {
      if (id >= strings.size()) strings.resize(id + 1);
      strings[id] = out;
    }
    return true;
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t pos_ = 0;
};

}  // namespace

// Fails on a short word, an unknown op or a truncated operand, with earlier commands already
// visited; an empty buffer succeeds with no visits.
bool readPatches(std::span<const std::uint8_t> bytes, const std::function<void(const PatchCommand&)>& visit) {
  Reader in(bytes);
  PatchCommand cmd;
  while (!in.atEnd()) {
    std::uint32_t code = 0;
    if (!in.word(code)) return false;
    cmd.op = static_cast<PatchOp>(code);
    // One PatchCommand is reused, so fields the next op does not read are cleared rather than left
    // from the previous command.
    cmd.a = cmd.b = cmd.c = 0;
    cmd.s1.clear();
    cmd.s2.clear();
    cmd.ids.clear();
    bool ok = true;
    switch (cmd.op) {
      case PatchOp::CreateElement:
        ok = in.word(cmd.a) && in.word(cmd.b) && in.str(cmd.s1);
        break;
      case PatchOp::CreateText:
      case PatchOp::SetText:
      case PatchOp::SetValue:
      case PatchOp::RemoveAttribute:
        ok = in.word(cmd.a) && in.str(cmd.s1);
        break;
      case PatchOp::SetAttribute:
      case PatchOp::SetStyle:
        ok = in.word(cmd.a) && in.str(cmd.s1) && in.str(cmd.s2);
        break;
      case PatchOp::InsertBefore:
        ok = in.word(cmd.a) && in.word(cmd.b) && in.word(cmd.c);
        break;
      case PatchOp::Remove:
      case PatchOp::RemoveChildren:
      case PatchOp::Focus:
      case PatchOp::Blur:
      case PatchOp::ScrollIntoView:
      case PatchOp::Measure:
        ok = in.word(cmd.a);
        break;
      case PatchOp::SetChecked:
      case PatchOp::SaveTemplate:
        ok = in.word(cmd.a) && in.word(cmd.b);
        break;
      case PatchOp::CloneTemplate:
        ok = in.word(cmd.a) && in.word(cmd.b) && in.words(cmd.ids, cmd.b);
        break;
      case PatchOp::Listen:
        ok = in.str(cmd.s1);
        break;
      case PatchOp::SetDocument:
        ok = in.str(cmd.s1) && in.str(cmd.s2);
        break;
      default:
        return false;
    }
    if (!ok) return false;
    visit(cmd);
  }
  return true;
}

}  // namespace tw::view
