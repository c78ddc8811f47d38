/*
 * Builds row templates. The constructor expands nested instances, counts the skeleton's text and
 * handler holes, and stores the skeleton in a shared TemplateDefinition. An instance is a host
 * element with the skeleton's tag and key, the definition as payload, text fills in attrs and
 * handler fills in listeners. checkFills compares the fill counts with the definition.
 * expandTemplate copies the skeleton and fills its holes in the same traversal that counted them,
 * so each fill lands in the hole it was counted for.
 */
#include "lib/view/row_template.h"

#include <stdexcept>

#include "lib/view/template_definition.h"

namespace tw::view {

namespace {

// Visits the skeleton's holes in document order, as the renderer lists a block's values and
// listeners: an element's attributes, then its listeners, then its children.
template <class OnText, class OnHandler>
void forEachHole(Element& e, OnText&& onText, OnHandler&& onHandler) {
  // A hole is a text node, attribute value or listener type equal to kHoleMark. The filler
  // receives the field itself, so it can overwrite it.
  if (e.kind == Element::Kind::Text && e.tag == kHoleMark) onText(e.tag);
  for (auto& a : e.attrs) {
    if (a.value == kHoleMark) onText(a.value);
  }
  for (auto& l : e.listeners) {
    if (l.type == kHoleMark) onHandler(l);
  }
  for (auto& child : e.children) forEachHole(child, onText, onHandler);
}

// Instances inside a skeleton are part of it.
void expandInstances(Element& e) {
  // Expanding first lets a nested instance's own fills replace its holes, so those holes are not
  // counted as this skeleton's.
  if (isTemplateInstance(e)) e = expandTemplate(std::move(e));
  for (auto& child : e.children) expandInstances(child);
}

}  // namespace

Element textHole() { return text(std::string(kHoleMark)); }
Prop attrHole(std::string name) { return attr(std::move(name), std::string(kHoleMark)); }
// The listener's type is the mark and its handler is empty. On expansion, the fill's listener
// replaces it whole, type included.
Prop handlerHole() { return on(std::string(kHoleMark), {}); }

RowTemplate::RowTemplate(Element skeleton) {
  expandInstances(skeleton);
  if (skeleton.kind != Element::Kind::Host) throw std::invalid_argument("a row template's skeleton is a host element");
  auto definition = std::make_shared<TemplateDefinition>();
  forEachHole(
      skeleton, [&](std::string&) { ++definition->textHoles; }, [&](Listener&) { ++definition->handlerHoles; });
  definition->skeleton = std::move(skeleton);
  definition_ = std::move(definition);
}

Element RowTemplate::instance(std::size_t texts, std::size_t handlers) const {
  Element e;
  e.kind = Element::Kind::Host;
  e.tag = definition_->skeleton.tag;
  e.key = definition_->skeleton.key;
  e.payload = definition_;
  // Only the values in attrs are used, since text fills carry an empty name. Handler fills keep
  // their event type as the listener's type.
  if (texts) detail::makeRoom(e.attrs, texts);
  if (handlers) detail::makeRoom(e.listeners, handlers);
  return e;
}

void RowTemplate::addFill(Element& e, Prop handler) {
  if (handler.kind != Prop::Kind::Listener)
    throw std::invalid_argument("a row template's holes take texts and event props, not other props");
  e.listeners.push_back({std::move(handler.name), std::move(handler.handler)});
}

void RowTemplate::checkFills(const Element& e) const {
  // Only counts are checked here. The kinds of fills are already enforced by the static_assert and
  // by addFill.
  if (e.attrs.size() == definition_->textHoles && e.listeners.size() == definition_->handlerHoles) return;
  throw std::invalid_argument("a row template with " + std::to_string(definition_->textHoles) + " text and " +
                              std::to_string(definition_->handlerHoles) + " handler holes was given " +
                              std::to_string(e.attrs.size()) + " texts and " + std::to_string(e.listeners.size()) +
                              " handlers");
}

Element expandTemplate(Element&& instance) {
  const auto& definition = instance.payloadAs<TemplateDefinition>();
  // A copy, so the shared skeleton stays unfilled for every other instance.
  Element tree = definition.skeleton;
  tree.key = std::move(instance.key);
  std::size_t text = 0, handler = 0;
  forEachHole(
      tree, [&](std::string& hole) { hole = std::move(instance.attrs[text++].value); },
      [&](Listener& hole) { hole = std::move(instance.listeners[handler++]); });
  return tree;
}

}  // namespace tw::view
