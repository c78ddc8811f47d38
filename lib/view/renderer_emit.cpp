// Writing a freshly built subtree to the document. Repeated shapes (rows of a list, cards of a
// grid) are cloned from a template the document keeps: the second time a shape is written, the
// document saves a copy of it; from the third time on, one command clones that copy and binds its
// nodes to their ids, followed only by the texts and attribute values that differ from it.
#include "lib/view/renderer.h"
#include "lib/view/shapes.h"

namespace tw::view {

namespace {

// One subtree's shape key, its nodes in document order and their variable values. Emission never
// renders, so one scratch serves every renderer; it is filled anew before each use.
struct Scan {
  std::string key;
  std::vector<Fiber*> nodes;
  std::vector<std::string_view> values;

  static const Fiber* hostOrText(const Fiber* f) {
    while (f->kind == Element::Kind::Component || f->kind == Element::Kind::Provider) {
      if (f->children.empty()) return nullptr;
      f = f->children.front().get();
    }
    return f;
  }

  bool add(const Fiber* f) {
    f = hostOrText(f);
    if (!f || nodes.size() >= kMaxTemplateNodes) return false;
    nodes.push_back(const_cast<Fiber*>(f));
    switch (f->kind) {
      case Element::Kind::Text:
      case Element::Kind::Empty:
        key += '"';
        values.emplace_back(f->kind == Element::Kind::Text ? std::string_view(f->tag) : std::string_view());
        return true;
      case Element::Kind::Host:
        // A control's value and checked state are not plain attributes: they stay node by node.
        if (f->value || f->checked || f->written || f->block) return false;
        key += f->ns == Namespace::Svg ? '<' : '(';
        key += f->tag;
        for (const auto& a : f->attrs) {
          key += ' ';
          key += a.name;
          values.emplace_back(a.value);
        }
        for (const auto& s : f->styles) {
          key += ';';
          key += s.name;
          key += ':';
          key += s.value;
        }
        key += '\0';
        for (const auto& c : f->children) {
          if (!add(c.get())) return false;
        }
        key += ')';
        return true;
      default:
        return false;  // boundaries and the like write their own nodes
    }
  }

  bool of(const Fiber& root) {
    key.clear();
    nodes.clear();
    values.clear();
    return add(&root) && nodes.size() >= kMinTemplateNodes;
  }
};

Scan& scratch() {
  static Scan scan;
  return scan;
}

}  // namespace

void Renderer::emitCreation(Fiber& f) {
  switch (f.kind) {
    case Element::Kind::Host:
      if (f.block)
        emitBlock(f);
      else if (f.written)
        emitControlState(f);
      else
        emitHost(f);
      return;
    case Element::Kind::Text:
      writer_.createText(f.nodeId, f.tag);
      return;
    case Element::Kind::Empty:
      writer_.createText(f.nodeId, "");
      return;
    case Element::Kind::Component:
    case Element::Kind::Provider:
      emitCreation(*f.children.front());
      return;
    case Element::Kind::Each:
      writer_.createText(f.nodeId, "");  // the items were written while they were built
      return;
    case Element::Kind::Fragment:
      // Whoever places the fragment places its children with it.
      writer_.createText(f.nodeId, "");
      for (auto& child : f.children) emitCreation(*child);
      return;
    case Element::Kind::Portal:
      writer_.createText(f.nodeId, "");
      writer_.createElement(f.portalNode, Namespace::Html, "div");
      writer_.setAttribute(f.portalNode, "class", "portal");
      writer_.insertBefore(modalLayer(), f.portalNode, 0);
      for (auto& child : f.children) {
        emitCreation(*child);
        place(f.portalNode, *child, 0);
      }
      return;
    default:
      return;  // boundaries wrote their wrapper and content while being built
  }
}

void Renderer::emitHost(Fiber& f) {
  Scan& scan = scratch();
  if (!scan.of(f)) {
    emitHostNodeByNode(f);
    return;
  }
  Shapes& known = shapes();
  Shape* shape = known.find(scan.key);
  if (!shape) {
    emitHostNodeByNode(f);
    return;
  }
  ++shape->sightings;

  if (shape->templateId && PatchWriter::documentHasTemplate(shape->templateId)) {
    std::vector<std::uint32_t>& ids = cloneIds_;
    ids.clear();
    for (const Fiber* n : scan.nodes) ids.push_back(n->nodeId);
    writer_.cloneTemplate(shape->templateId, ids);
    std::size_t v = 0;
    for (const Fiber* n : scan.nodes) {
      if (n->kind == Element::Kind::Host) {
        for (const auto& a : n->attrs) {
          if (a.value != shape->values[v++]) writer_.setAttribute(n->nodeId, a.name, a.value);
        }
      } else {
        if (scan.values[v] != shape->values[v]) writer_.setText(n->nodeId, scan.values[v]);
        ++v;
      }
    }
    return;
  }

  // Seen before: this instance, written node by node, becomes the template.
  const bool save = shape->sightings >= 2 && (shape->templateId || known.templates < kMaxTemplates);
  if (save) {
    if (!shape->templateId) shape->templateId = ++known.templates;
    shape->values.assign(scan.values.begin(), scan.values.end());
  }
  const std::uint32_t templateId = save ? shape->templateId : 0;
  emitHostNodeByNode(f);  // reuses the scratch for the children
  if (templateId) writer_.saveTemplate(templateId, f.nodeId);
}

void Renderer::emitHostElement(Fiber& f) {
  writer_.createElement(f.nodeId, f.ns, f.tag);
  for (const auto& a : f.attrs) writer_.setAttribute(f.nodeId, a.name, a.value);
  for (const auto& s : f.styles) writer_.setStyle(f.nodeId, s.name, s.value);
}

// After the children: a select's value needs its options.
void Renderer::emitControlState(Fiber& f) {
  if (f.value) writer_.setValue(f.nodeId, *f.value);
  if (f.checked) writer_.setChecked(f.nodeId, *f.checked);
}

void Renderer::emitHostNodeByNode(Fiber& f) {
  emitHostElement(f);
  for (auto& child : f.children) {
    emitCreation(*child);
    place(f.nodeId, *child, 0);
  }
  emitControlState(f);
}

// A long list cannot be part of a template, so nothing is gained by waiting for the whole
// subtree: each row is written as soon as it is built, while its fibers are still in the cache,
// instead of in a second pass over thousands of them.
void Renderer::buildLongList(Fiber& host, std::vector<Element>& children) {
  static_assert(kLongList >= kMaxTemplateNodes, "a long list is never part of a template");
  host.written = true;
  emitHostElement(host);
  for (auto& child : children) {
    host.children.push_back(build(std::move(child), &host));
    Fiber& c = *host.children.back();
    emitCreation(c);
    place(host.nodeId, c, 0);
  }
}

}  // namespace tw::view
