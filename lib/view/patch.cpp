#include "lib/view/patch.h"

#include <cstring>

namespace tw::view {

void PatchWriter::op(PatchOp code) {
  ++commands_;
  word(static_cast<std::uint32_t>(code));
}

void PatchWriter::str(std::string_view s) {
  word(static_cast<std::uint32_t>(s.size()));
  const std::size_t start = words_.size();
  words_.resize(start + (s.size() + 3) / 4, 0);
  if (!s.empty()) std::memcpy(words_.data() + start, s.data(), s.size());
}

void PatchWriter::createElement(std::uint32_t id, Namespace ns, std::string_view tag) {
  op(PatchOp::CreateElement);
  word(id);
  word(static_cast<std::uint32_t>(ns));
  str(tag);
}
void PatchWriter::createText(std::uint32_t id, std::string_view text) {
  op(PatchOp::CreateText);
  word(id);
  str(text);
}
void PatchWriter::setAttribute(std::uint32_t id, std::string_view name, std::string_view value) {
  op(PatchOp::SetAttribute);
  word(id);
  str(name);
  str(value);
}
void PatchWriter::removeAttribute(std::uint32_t id, std::string_view name) {
  op(PatchOp::RemoveAttribute);
  word(id);
  str(name);
}
void PatchWriter::setStyle(std::uint32_t id, std::string_view property, std::string_view value) {
  op(PatchOp::SetStyle);
  word(id);
  str(property);
  str(value);
}
void PatchWriter::setText(std::uint32_t id, std::string_view text) {
  op(PatchOp::SetText);
  word(id);
  str(text);
}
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
  str(eventType);
}
void PatchWriter::setDocument(std::string_view name, std::string_view value) {
  op(PatchOp::SetDocument);
  str(name);
  str(value);
}

std::span<const std::uint8_t> PatchWriter::bytes() const {
  return {reinterpret_cast<const std::uint8_t*>(words_.data()), words_.size() * 4};
}

namespace {

class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  bool atEnd() const { return pos_ >= bytes_.size(); }
  bool word(std::uint32_t& out) {
    if (pos_ + 4 > bytes_.size()) return false;
    std::memcpy(&out, bytes_.data() + pos_, 4);
    pos_ += 4;
    return true;
  }
  bool str(std::string& out) {
    std::uint32_t len = 0;
    if (!word(len)) return false;
    const std::size_t padded = (static_cast<std::size_t>(len) + 3) / 4 * 4;
    if (pos_ + padded > bytes_.size()) return false;
    out.assign(reinterpret_cast<const char*>(bytes_.data() + pos_), len);
    pos_ += padded;
    return true;
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t pos_ = 0;
};

}  // namespace

bool readPatches(std::span<const std::uint8_t> bytes, const std::function<void(const PatchCommand&)>& visit) {
  Reader in(bytes);
  while (!in.atEnd()) {
    std::uint32_t code = 0;
    if (!in.word(code)) return false;
    PatchCommand cmd;
    cmd.op = static_cast<PatchOp>(code);
    bool ok = true;
    switch (cmd.op) {
      case PatchOp::CreateElement: ok = in.word(cmd.a) && in.word(cmd.b) && in.str(cmd.s1); break;
      case PatchOp::CreateText:
      case PatchOp::SetText:
      case PatchOp::SetValue:
      case PatchOp::RemoveAttribute: ok = in.word(cmd.a) && in.str(cmd.s1); break;
      case PatchOp::SetAttribute:
      case PatchOp::SetStyle: ok = in.word(cmd.a) && in.str(cmd.s1) && in.str(cmd.s2); break;
      case PatchOp::InsertBefore: ok = in.word(cmd.a) && in.word(cmd.b) && in.word(cmd.c); break;
      case PatchOp::Remove:
      case PatchOp::Focus:
      case PatchOp::Blur:
      case PatchOp::ScrollIntoView:
      case PatchOp::Measure: ok = in.word(cmd.a); break;
      case PatchOp::SetChecked: ok = in.word(cmd.a) && in.word(cmd.b); break;
      case PatchOp::Listen: ok = in.str(cmd.s1); break;
      case PatchOp::SetDocument: ok = in.str(cmd.s1) && in.str(cmd.s2); break;
      default: return false;
    }
    if (!ok) return false;
    visit(cmd);
  }
  return true;
}

}  // namespace tw::view
