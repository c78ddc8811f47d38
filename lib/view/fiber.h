#pragma once
// The renderer's record of one mounted element. Internal to the view layer.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "lib/view/block.h"
#include "lib/view/each.h"
#include "lib/view/element.h"
#include "lib/view/patch.h"

namespace tw::view {

class Renderer;
struct Fiber;

// A component's liveness as seen from callbacks that outlive a render (state setters, effects):
// `fiber` becomes null when the component unmounts.
struct FiberHandle {
  Fiber* fiber = nullptr;
  Renderer* renderer = nullptr;
};

struct HookSlot {
  virtual ~HookSlot() = default;
  // Called once when the component unmounts, before the slot is destroyed.
  virtual void unmount() {}
};

// One element of a row, listed in document order to be matched against a block's shape.
struct BlockElement {
  Element* element;
  std::uint16_t parent;  // index of its parent element
  Namespace ns;
};

struct Fiber {
  Fiber() = default;
  Fiber(const Fiber&) = delete;
  Fiber& operator=(const Fiber&) = delete;
  // A fiber can die without an orderly unmount when a render throws half way; it then still
  // gives its node id back and tells late callbacks that it is gone.
  ~Fiber();

  Renderer* owner = nullptr;
  Element::Kind kind = Element::Kind::Empty;
  std::string key;
  Fiber* parent = nullptr;
  std::uint32_t depth = 0;

  // Host, text, empty: the node this fiber owns. Boundary: its wrapper element.
  std::uint32_t nodeId = 0;
  Block::Ptr block;              // Host: a list row kept as a block, without child fibers
  std::uint32_t portalNode = 0;  // Portal: its container in the modal layer
  std::shared_ptr<NodeRef::State> ref;
  std::string tag;  // host tag, or the text of a text node
  Namespace ns = Namespace::Html;
  std::vector<Attr> attrs;
  std::vector<StyleProp> styles;
  std::vector<Listener> listeners;
  std::optional<std::string> value;
  std::optional<bool> checked;
  std::string domValue;  // what the control holds now, as far as the last patch or event says
  bool written = false;  // host written to the document while its children were built
  bool composing = false;
  bool domChecked = false;  // likewise for a checkbox

  // Host, fragment, portal, each: its children. Component, provider, boundary: exactly one rendered
  // child.
  std::vector<std::unique_ptr<Fiber>> children;

  // Component.
  std::shared_ptr<const ComponentCall> call;
  std::vector<std::unique_ptr<HookSlot>> hooks;
  std::shared_ptr<FiberHandle> handle;
  bool dirty = false;
  std::vector<const Fiber*> subscribedProviders;

  // Provider.
  std::shared_ptr<const ContextProvision> provision;
  std::vector<std::weak_ptr<FiberHandle>> consumers;

  // Each: the items rendered last, one per child.
  std::shared_ptr<const ListItems> items;

  // Boundary.
  std::shared_ptr<const BoundarySpec> boundary;
  bool failed = false;
  std::string errorMessage;
  // Kept so that "try again" can render it afresh; held apart, as every other fiber would
  // otherwise carry an empty element's worth of memory.
  std::unique_ptr<Element> boundaryChild;
};

}  // namespace tw::view
