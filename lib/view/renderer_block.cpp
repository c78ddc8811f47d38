// The rows of a list as blocks. A row is mostly a small tree of elements whose shape every row
// shares: only attribute values, texts and handlers differ. Kept as one fiber per node, a long
// list costs that much memory and, on every update of a row, a walk over a dozen scattered
// fibers. A block keeps the row as one fiber instead: its shape (shared by the rows), its nodes'
// ids, its values and its listeners. An update compares the new elements with the shape and the
// values in one pass over a few contiguous arrays.
//
// Only a host subtree that an each() renders for an item (directly or through components)
// becomes a block, and only one of plain elements and texts: no components, no keys below its
// root, no controlled values, no references, no focus requests. When a later render of the row
// does not fit the shape, the block turns into the ordinary fibers it stands for, bound to the
// same nodes, and the ordinary diff goes on from there: the document sees exactly what it would
// have seen without blocks.
#include <algorithm>

#include "lib/core/same_bytes.h"
#include "lib/view/renderer.h"
#include "lib/view/shapes.h"
#include "lib/view/template_definition.h"

namespace tw::view {

namespace {

bool blockable(const Element& e, bool isRoot) {
  switch (e.kind) {
    case Element::Kind::Text:
    case Element::Kind::Empty:
      return !isRoot && e.key.empty();
    case Element::Kind::Host:
      // Styles alone are part of the shape; the control state is not. A row template's instance
      // below the root is the tree it stands for only once expanded.
      return (isRoot || e.key.empty()) && !isTemplateInstance(e) &&
             (!e.extras || (!e.extras->value && !e.extras->checked && !e.extras->autoFocus && !e.extras->ref));
    default:
      return false;
  }
}

Namespace namespaceOf(const std::string& tag, Namespace parentNs, const std::string& parentTag) {
  if (tag == "svg") return Namespace::Svg;
  return parentNs == Namespace::Svg && parentTag != "foreignObject" ? Namespace::Svg : Namespace::Html;
}

// The shape key, as renderer_emit.cpp's scan of fibers writes it, so that rows kept as blocks and
// subtrees written from fibers share their templates.
std::size_t appendKey(std::string& key, const std::vector<BlockElement>& flat, std::size_t i) {
  const Element& e = *flat[i].element;
  if (e.kind != Element::Kind::Host) {
    key += '"';
    return i + 1;
  }
  key += flat[i].ns == Namespace::Svg ? '<' : '(';
  key += e.tag;
  for (const auto& a : e.attrs) {
    key += ' ';
    key += a.name;
  }
  for (const auto& s : e.styles()) {
    key += ';';
    key += s.name;
    key += ':';
    key += s.value;
  }
  key += '\0';
  std::size_t next = i + 1;
  for (std::size_t c = 0; c < e.children.size(); ++c) next = appendKey(key, flat, next);
  key += ')';
  return next;
}

// Matches the subtree of `e`, as shape node `index`, against the shape and lists its elements in
// document order: flattening and comparing in one pass, for the rows that mostly keep the shape
// they had. Answers the index after the subtree, or 0 when it does not fit. Where every element
// has the shape's number of children, the parents are the shape's; and given the root's
// namespace, the others follow from the tags.
std::size_t matchShape(const Shape& shape, Element& e, std::size_t index, std::vector<BlockElement>& out) {
  if (index >= shape.nodes.size()) return 0;
  const ShapeNode& s = shape.nodes[index];
  if (s.kind != e.kind || !blockable(e, index == 0)) return 0;
  out.push_back({&e, s.parent, s.ns});
  if (e.kind != Element::Kind::Host) return index + 1;
  if (!sameBytes(s.tag, e.tag) || s.children != e.children.size() || s.attributeNames.size() != e.attrs.size() ||
      s.styles != e.styles())
    return 0;
  for (std::size_t a = 0; a < e.attrs.size(); ++a) {
    if (!sameBytes(s.attributeNames[a], e.attrs[a].name)) return 0;
  }
  std::size_t next = index + 1;
  for (auto& child : e.children) {
    next = matchShape(shape, child, next, out);
    if (!next) return 0;
  }
  return next;
}

// Whether the row rooted at `root` (in namespace `ns`) has exactly the shape; lists its elements.
bool matchesShape(const Shape& shape, Element& root, Namespace ns, std::vector<BlockElement>& out) {
  out.clear();
  return shape.nodes.front().ns == ns && matchShape(shape, root, 0, out) == shape.nodes.size();
}

void describe(Shape& shape, const std::vector<BlockElement>& flat) {
  shape.nodes.reserve(flat.size());
  for (const auto& n : flat) {
    ShapeNode s;
    s.kind = n.element->kind;
    s.ns = n.ns;
    s.parent = n.parent;
    if (s.kind == Element::Kind::Host) {
      s.tag = n.element->tag;
      s.children = static_cast<std::uint16_t>(n.element->children.size());
      for (const auto& a : n.element->attrs) s.attributeNames.push_back(a.name);
      s.styles = n.element->styles();
    }
    shape.nodes.push_back(std::move(s));
  }
}

}  // namespace

// Lists the subtree's elements in document order; false when it cannot be a block.
bool Renderer::flattenBlock(Element& root, Namespace rootNs) {
  auto& flat = blockNodes_;
  flat.clear();
  if (!blockable(root, true)) return false;
  flat.push_back({&root, 0, rootNs});
  // Children are listed depth first: a node's children follow it, each with its own subtree.
  auto& stack = blockStack_;
  stack.clear();
  stack.push_back({0, 0});
  while (!stack.empty()) {
    auto& top = stack.back();
    Element& parent = *flat[top.node].element;
    if (top.next == parent.children.size()) {
      stack.pop_back();
      continue;
    }
    Element& child = parent.children[top.next++];
    if (!blockable(child, false) || flat.size() >= kMaxTemplateNodes) return false;
    const auto parentIndex = static_cast<std::uint16_t>(top.node);
    const Namespace ns =
        child.kind == Element::Kind::Host ? namespaceOf(child.tag, flat[top.node].ns, parent.tag) : Namespace::Html;
    flat.push_back({&child, parentIndex, ns});
    if (child.kind == Element::Kind::Host) stack.push_back({flat.size() - 1, 0});
  }
  return flat.size() >= kMinTemplateNodes;
}

bool Renderer::buildBlock(Fiber& f, Element& element) {
  const auto& flat = blockNodes_;
  // The rows of a list mostly share one shape: the last one taken is tried before the key.
  Shape* shape = blockShapeHint_;
  if (!shape || !matchesShape(*shape, element, f.ns, blockNodes_)) {
    if (!flattenBlock(element, f.ns)) return false;
    blockKey_.clear();
    appendKey(blockKey_, flat, 0);
    shape = shapes().find(blockKey_);
    if (!shape) return false;
    if (shape->nodes.empty())
      describe(*shape, flat);
    else if (!matchesShape(*shape, element, f.ns, blockNodes_))
      return false;  // the key does not tell a text from an empty slot; the shape took the other
  }
  blockShapeHint_ = shape;

  std::size_t values = 0, valueBytes = 0, listeners = 0;
  for (const auto& n : flat) {
    const Element& e = *n.element;
    if (e.kind == Element::Kind::Host) {
      values += e.attrs.size();
      for (const auto& a : e.attrs) valueBytes += a.value.size();
    } else {
      ++values;
      if (e.kind == Element::Kind::Text) valueBytes += e.tag.size();
    }
    listeners += e.listeners.size();
  }
  Block::Ptr block = Block::make(*shape, flat.size(), values, valueBytes, listeners);
  for (std::uint32_t& id : block->ids()) id = allocateNode(&f);
  for (std::size_t i = 0; i < flat.size(); ++i) {
    Element& e = *flat[i].element;
    if (e.kind == Element::Kind::Host) {
      for (const auto& a : e.attrs) block->appendValue(a.value);
      for (auto& l : e.listeners) {
        listenFor(l.type);
        block->appendListener(static_cast<std::uint16_t>(i), std::move(l));
      }
    } else {
      block->appendValue(e.kind == Element::Kind::Text ? std::string_view(e.tag) : std::string_view());
    }
  }
  f.nodeId = block->ids().front();
  f.tag = element.tag;
  f.block = std::move(block);
  return true;
}

// Writes the values that differ from `reference` (for each value: whether it differs).
template <class Differs>
void Renderer::writeBlockValues(const Fiber& f, Differs&& differs) {
  const Block& b = *f.block;
  const auto ids = b.ids();
  std::size_t v = 0;
  for (std::size_t i = 0; i < b.shape()->nodes.size(); ++i) {
    const ShapeNode& node = b.shape()->nodes[i];
    if (node.kind == Element::Kind::Host) {
      for (const auto& name : node.attributeNames) {
        if (differs(v)) writer_.setAttribute(ids[i], name, b.value(v));
        ++v;
      }
    } else {
      if (node.kind == Element::Kind::Text && differs(v)) writer_.setText(ids[i], b.value(v));
      ++v;
    }
  }
}

void Renderer::emitBlock(Fiber& f) {
  const Block& b = *f.block;
  const auto ids = b.ids();
  // The shape's own record is written through the block; the block only reads it.
  Shape& shape = const_cast<Shape&>(*b.shape());
  Shapes& known = shapes();
  ++shape.sightings;
  if (shape.templateId && PatchWriter::documentHasTemplate(shape.templateId)) {
    writer_.cloneTemplate(shape.templateId, ids);
    writeBlockValues(f, [&](std::size_t v) { return !sameBytes(b.value(v), shape.values[v]); });
    return;
  }
  // Seen before: this instance, written node by node, becomes the template.
  const bool save = shape.sightings >= 2 && (shape.templateId || known.templates < kMaxTemplates);
  if (save) {
    if (!shape.templateId) shape.templateId = ++known.templates;
    shape.values.assign(b.valueCount(), {});
    for (std::size_t v = 0; v < b.valueCount(); ++v) shape.values[v] = b.value(v);
  }
  std::size_t v = 0;
  for (std::size_t i = 0; i < shape.nodes.size(); ++i) {
    const ShapeNode& node = shape.nodes[i];
    const std::uint32_t id = ids[i];
    if (node.kind == Element::Kind::Host) {
      writer_.createElement(id, node.ns, node.tag);
      for (const auto& name : node.attributeNames) writer_.setAttribute(id, name, b.value(v++));
      for (const auto& s : node.styles) writer_.setStyle(id, s.name, s.value);
    } else {
      writer_.createText(id, b.value(v++));
    }
    if (i > 0) writer_.insertBefore(ids[node.parent], id, 0);
  }
  if (save) writer_.saveTemplate(shape.templateId, ids.front());
}

bool Renderer::updateBlock(Fiber& f, Element& element) {
  if (!matchesShape(*f.block->shape(), element, f.ns, blockNodes_)) {
    unblock(f);
    return false;
  }
  // Handlers are replaced on every render; which nodes have which mostly stays.
  std::size_t l = 0;
  bool sameListeners = true;
  const auto kept = f.block->listeners();
  for (std::size_t i = 0; i < blockNodes_.size(); ++i) {
    for (const auto& listener : blockNodes_[i].element->listeners) {
      sameListeners =
          sameListeners && l < kept.size() && kept[l].node == i && sameBytes(kept[l].listener.type, listener.type);
      ++l;
    }
  }
  const std::size_t listenerCount = l;
  sameListeners = sameListeners && listenerCount == kept.size();
  if (!sameListeners) Block::resetListeners(f.block, listenerCount);
  l = 0;
  std::size_t v = 0;
  for (std::size_t i = 0; i < blockNodes_.size(); ++i) {
    Element& e = *blockNodes_[i].element;
    if (e.kind != Element::Kind::Host) {
      if (e.kind == Element::Kind::Text && !sameBytes(f.block->value(v), e.tag)) {
        writer_.setText(f.block->ids()[i], e.tag);
        Block::setValue(f.block, v, e.tag);
      }
      ++v;
      continue;
    }
    for (const auto& a : e.attrs) {
      if (!sameBytes(f.block->value(v), a.value)) {
        writer_.setAttribute(f.block->ids()[i], a.name, a.value);
        Block::setValue(f.block, v, a.value);
      }
      ++v;
    }
    for (auto& listener : e.listeners) {
      if (sameListeners) {
        f.block->listeners()[l++].listener.handler = std::move(listener.handler);
      } else {
        listenFor(listener.type);
        f.block->appendListener(static_cast<std::uint16_t>(i), std::move(listener));
      }
    }
  }
  return true;
}

const TemplateLayout* Renderer::templateLayout(const TemplateDefinition& definition, Namespace ns) {
  const auto slot = static_cast<std::size_t>(ns);
  if (definition.laidOut[slot]) return definition.layouts[slot].get();
  definition.laidOut[slot] = true;
  // The skeleton is only listed and read here.
  Element& root = const_cast<Element&>(definition.skeleton);
  if (!flattenBlock(root, ns)) return nullptr;
  blockKey_.clear();
  appendKey(blockKey_, blockNodes_, 0);
  Shape* shape = shapes().find(blockKey_);
  if (!shape) return nullptr;
  if (shape->nodes.empty())
    describe(*shape, blockNodes_);
  else if (!matchesShape(*shape, root, ns, blockNodes_))
    return nullptr;

  auto layout = std::make_unique<TemplateLayout>();
  layout->shape = shape;
  std::int32_t texts = 0, handlers = 0;
  auto addValue = [&](std::size_t node, const std::string& value, const std::string* attribute) {
    if (value == kHoleMark) {
      layout->texts.push_back(
          {static_cast<std::uint16_t>(node), static_cast<std::uint32_t>(layout->values.size()), attribute});
      layout->values.push_back({texts++, {}});
    } else {
      layout->fixedBytes += value.size();
      layout->values.push_back({-1, value});
    }
  };
  for (std::size_t i = 0; i < blockNodes_.size(); ++i) {
    const Element& e = *blockNodes_[i].element;
    const ShapeNode& node = shape->nodes[i];
    if (e.kind != Element::Kind::Host) {
      addValue(i, e.kind == Element::Kind::Text ? e.tag : std::string(), nullptr);
      continue;
    }
    for (std::size_t a = 0; a < e.attrs.size(); ++a) addValue(i, e.attrs[a].value, &node.attributeNames[a]);
    for (const auto& l : e.listeners) {
      if (l.type == kHoleMark)
        layout->listeners.push_back({static_cast<std::uint16_t>(i), handlers++, {}});
      else
        layout->listeners.push_back({static_cast<std::uint16_t>(i), -1, l});
    }
  }
  definition.layouts[slot] = std::move(layout);
  return definition.layouts[slot].get();
}

bool Renderer::buildTemplateBlock(Fiber& f, Element& instance) {
  const TemplateLayout* layout = templateLayout(instance.payloadAs<TemplateDefinition>(), f.ns);
  if (!layout) return false;
  std::size_t valueBytes = layout->fixedBytes;
  for (const auto& fill : instance.attrs) valueBytes += fill.value.size();
  Block::Ptr block = Block::make(*layout->shape, layout->shape->nodes.size(), layout->values.size(), valueBytes,
                                 layout->listeners.size());
  for (std::uint32_t& id : block->ids()) id = allocateNode(&f);
  for (const auto& v : layout->values) block->appendValue(v.hole < 0 ? v.fixed : instance.attrs[v.hole].value);
  appendTemplateListeners(*block, *layout, instance);
  f.nodeId = block->ids().front();
  f.tag = instance.tag;
  f.block = std::move(block);
  return true;
}

bool Renderer::updateTemplateBlock(Fiber& f, Element& instance) {
  const TemplateLayout* layout = templateLayout(instance.payloadAs<TemplateDefinition>(), f.ns);
  if (!layout || f.block->shape() != layout->shape) return false;
  for (std::size_t t = 0; t < layout->texts.size(); ++t) {
    const auto& slot = layout->texts[t];
    const std::string& fill = instance.attrs[t].value;
    if (sameBytes(f.block->value(slot.value), fill)) continue;
    const std::uint32_t id = f.block->ids()[slot.node];
    if (slot.attribute)
      writer_.setAttribute(id, *slot.attribute, fill);
    else
      writer_.setText(id, fill);
    Block::setValue(f.block, slot.value, fill);
  }
  // The block may have come from a tree of the same shape with other listeners.
  const auto kept = f.block->listeners();
  bool sameListeners = kept.size() == layout->listeners.size();
  for (std::size_t l = 0; sameListeners && l < kept.size(); ++l) {
    const auto& slot = layout->listeners[l];
    const std::string& type = slot.hole < 0 ? slot.fixed.type : instance.listeners[slot.hole].type;
    sameListeners = kept[l].node == slot.node && sameBytes(kept[l].listener.type, type);
  }
  if (sameListeners) {
    for (std::size_t l = 0; l < kept.size(); ++l) {
      const auto& slot = layout->listeners[l];
      kept[l].listener.handler = slot.hole < 0 ? slot.fixed.handler : std::move(instance.listeners[slot.hole].handler);
    }
    return true;
  }
  Block::resetListeners(f.block, layout->listeners.size());
  appendTemplateListeners(*f.block, *layout, instance);
  return true;
}

// The layout's listeners in order: the fixed ones copied, the instance's handlers moved in.
void Renderer::appendTemplateListeners(Block& block, const TemplateLayout& layout, Element& instance) {
  for (const auto& slot : layout.listeners) {
    Listener l = slot.hole < 0 ? slot.fixed : std::move(instance.listeners[slot.hole]);
    listenFor(l.type);
    block.appendListener(slot.node, std::move(l));
  }
}

// Turns a block into the fibers it stands for, on the same nodes.
void Renderer::unblock(Fiber& f) {
  const Block::Ptr block = std::move(f.block);
  const Shape& shape = *block->shape();
  const auto ids = block->ids();
  std::vector<Fiber*> byIndex(shape.nodes.size(), nullptr);
  byIndex[0] = &f;
  std::size_t v = 0;
  const auto listeners = block->listeners();
  auto listener = listeners.begin();
  for (std::size_t i = 0; i < shape.nodes.size(); ++i) {
    const ShapeNode& node = shape.nodes[i];
    Fiber* fiber = &f;
    if (i > 0) {
      Fiber& parent = *byIndex[node.parent];
      auto child = std::make_unique<Fiber>();
      child->owner = this;
      child->kind = node.kind;
      child->parent = &parent;
      child->depth = parent.depth + 1;
      child->nodeId = ids[i];
      nodes_[child->nodeId] = child.get();
      fiber = child.get();
      parent.children.push_back(std::move(child));
    }
    byIndex[i] = fiber;
    if (node.kind == Element::Kind::Host) {
      fiber->tag = node.tag;
      fiber->ns = node.ns;
      fiber->children.reserve(node.children);
      for (const auto& name : node.attributeNames) fiber->attrs.push_back({name, std::string(block->value(v++))});
      fiber->styles = node.styles;
      for (; listener != listeners.end() && listener->node == i; ++listener)
        fiber->listeners.push_back(std::move(listener->listener));
    } else {
      fiber->tag = block->value(v++);
    }
  }
}

// The handlers for an event on one of the block's nodes: that node's, then (if the event
// bubbles) those of the nodes above it within the block.
void Renderer::blockListeners(const Fiber& f, std::uint32_t target, const std::string& type, bool bubbles,
                              std::vector<EventHandler>& path) const {
  const Block& b = *f.block;
  const auto ids = b.ids();
  auto at = std::find(ids.begin(), ids.end(), target);
  std::size_t node = at == ids.end() ? 0 : static_cast<std::size_t>(at - ids.begin());
  for (;;) {
    for (const auto& l : b.listeners()) {
      if (l.node == node && l.listener.type == type && l.listener.handler) path.push_back(l.listener.handler);
    }
    if (node == 0 || !bubbles) return;
    node = b.shape()->nodes[node].parent;
  }
}

}  // namespace tw::view
