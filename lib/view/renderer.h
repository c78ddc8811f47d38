#pragma once
// Renders an element tree into the document through the platform: keeps the mounted fibers,
// diffs each new tree against them (keyed), writes one patch buffer per update, delivers
// document events to listeners and runs effects after each commit.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "lib/core/lifetime.h"
#include "lib/core/signal.h"
#include "lib/platform/dom_event.h"
#include "lib/view/element.h"
#include "lib/view/fiber.h"
#include "lib/view/patch.h"
#include "lib/view/string_map.h"

namespace tw {
class Platform;
}  // namespace tw

namespace tw::view {

struct TemplateLayout;
struct TemplateDefinition;

// Events the document does not bubble; they reach only their target's listeners.
bool isNonBubbling(std::string_view type);

class Renderer {
 public:
  explicit Renderer(Platform& platform);
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // Mounts `root` into the root container (replacing what was mounted before).
  void mount(Element root);
  void unmount();

  // Renders every component whose state changed, commits the patches and runs effects.
  // Normally scheduled by state changes; tests and benchmarks may call it directly.
  void flush();
  // Runs `change` (state changes from outside any render: a timer, an answer, a benchmark's
  // step) and renders what it changed at once, rather than on a later turn.
  void batch(const std::function<void()>& change);

  // Delivers one document event; answers kEventDefault or kEventPreventDefault.
  int dispatch(const DomEvent& event);

  Platform& platform() { return platform_; }
  ViewportSize viewport() const { return viewport_; }
  std::size_t commitCount() const { return commits_; }
  std::size_t lastPatchCommandCount() const { return lastCommands_; }

  // Internal to the hooks.
  void markDirty(const std::shared_ptr<FiberHandle>& handle);
  void scheduleFlush();
  void queueEffect(std::shared_ptr<FiberHandle> handle, std::size_t slot);
  void addWindowListener(std::weak_ptr<Listener> listener);
  void forwardEventType(const std::string& type);
  // Document-wide settings outside the root container (title, colour scheme, background).
  void setDocumentProperty(const std::string& name, const std::string& value);
  void releaseOwnedNode(std::uint32_t id, const Fiber* owner);
  // What node references ask of the document.
  void focusNode(std::uint32_t id);
  void scrollNodeIntoView(std::uint32_t id);
  void measureNode(std::uint32_t id, std::function<void(DomRect)> done);

 private:
  std::unique_ptr<Fiber> create(Element&& element, Fiber* parent);
  std::unique_ptr<Fiber> build(Element&& element, Fiber* parent);
  // Writes a freshly built subtree to the document (renderer_emit.cpp).
  void emitCreation(Fiber& fiber);
  void emitHost(Fiber& fiber);
  void emitHostNodeByNode(Fiber& fiber);
  void emitHostElement(Fiber& fiber);
  void emitControlState(Fiber& fiber);
  // A host with this many children is written while they are built (see renderer_emit.cpp).
  static constexpr std::size_t kLongList = 256;
  void buildLongList(Fiber& host, std::vector<Element>& children);
  // List rows kept as blocks (renderer_block.cpp).
  bool flattenBlock(Element& root, Namespace rootNs);
  bool buildBlock(Fiber& fiber, Element& element);
  void emitBlock(Fiber& fiber);
  template <class Differs>
  void writeBlockValues(const Fiber& fiber, Differs&& differs);
  bool updateBlock(Fiber& fiber, Element& element);
  // A row template's instance kept as a block, and its update: no tree to match, only holes.
  const TemplateLayout* templateLayout(const TemplateDefinition& definition, Namespace ns);
  bool buildTemplateBlock(Fiber& fiber, Element& instance);
  bool updateTemplateBlock(Fiber& fiber, Element& instance);
  void appendTemplateListeners(Block& block, const TemplateLayout& layout, Element& instance);
  void unblock(Fiber& fiber);
  void blockListeners(const Fiber& fiber, std::uint32_t target, const std::string& type, bool bubbles,
                      std::vector<EventHandler>& path) const;
  // `onlyChild`: the fiber is all its host element holds, before and after.
  void update(Fiber& fiber, Element&& element, bool onlyChild = false);
  void updateAttributes(Fiber& fiber, std::vector<Attr>& next);
  void updateStyles(Fiber& fiber, std::vector<StyleProp>& next);
  void updateListeners(Fiber& fiber, std::vector<Listener>& next);
  static constexpr std::size_t kInPlaceChildren = 32;
  void reconcileChildren(Fiber& host, std::vector<Element>&& children);
  void diffChildren(Fiber& host, std::vector<std::unique_ptr<Fiber>>& old, std::vector<Element>& next,
                    std::vector<std::unique_ptr<Fiber>>& result);
  void reconcileItems(Fiber& list, std::shared_ptr<const ListItems> items, bool onlyChild);
  bool updateItemsInPlace(Fiber& list, const ListItems& previous);
  void diffItems(Fiber& list, const ListItems& previous, std::vector<std::unique_ptr<Fiber>>& old,
                 std::vector<std::unique_ptr<Fiber>>& result, bool onlyChild);
  // What the keyed diffs share: the old and new positions not matched at either end, after
  // matching (and moving) what can be matched there; then placing the middle's children.
  struct Unmatched {
    std::size_t oldStart, oldEnd, newStart, newEnd;
  };
  // `takeUnchanged(unmatched, fromBack)` may take over a run of children at once.
  template <class Matches, class Keep, class TakeUnchanged>
  Unmatched matchEnds(std::vector<std::unique_ptr<Fiber>>& old, std::vector<std::unique_ptr<Fiber>>& result,
                      std::uint32_t parentNode, std::uint32_t endAnchor, Matches&& matches, Keep&& keep,
                      TakeUnchanged&& takeUnchanged);
  void placeMiddle(std::vector<std::unique_ptr<Fiber>>& result, const std::vector<int>& sources,
                   const Unmatched& unmatched, std::uint32_t parentNode, std::uint32_t endAnchor);
  void reconcileSingle(Fiber& owner, Element&& element);
  void reconcileSlot(Fiber& owner, std::unique_ptr<Fiber>& slot, Element&& element);
  void renderComponent(Fiber& fiber, Element& out);
  void renderBoundaryContent(Fiber& boundary, bool fresh);
  void failBoundary(Fiber& boundary, const std::string& message);
  void retryBoundary(Fiber& boundary);
  void destroy(std::unique_ptr<Fiber> fiber, bool detach);
  void unmountTree(Fiber& fiber);
  void unmountAll(const std::vector<std::unique_ptr<Fiber>>& fibers);
  void attachRef(Fiber& fiber, std::shared_ptr<NodeRef::State> ref);
  // Fragments and components stand for several or one document node: the first of them, all
  // of them in order, and inserting all of them before `before` (0: at the end).
  std::uint32_t firstNode(const Fiber& fiber) const;
  void collectNodes(const Fiber& fiber, std::vector<std::uint32_t>& out) const;
  void place(std::uint32_t parentNode, const Fiber& fiber, std::uint32_t before);
  std::uint32_t hostParentNode(const Fiber& fiber) const;
  std::uint32_t childParentNode(const Fiber& fiber) const;
  std::uint32_t modalLayer();
  void deliverMeasurement(const DomEvent& event);
  std::uint32_t allocateNode(Fiber* owner);
  void releaseNode(std::uint32_t id);
  void listenFor(const std::string& type);
  void syncListeners(Fiber& fiber, std::vector<Listener> listeners);
  void commit();
  void runEffects();
  void viewportResized();

  Platform& platform_;
  PatchWriter writer_;
  std::unique_ptr<Fiber> root_;
  std::vector<Fiber*> nodes_;  // node id -> owning fiber
  std::vector<std::uint32_t> freeIds_;
  std::vector<std::unique_ptr<StringViewMap>> keyMaps_;  // one per level of nested diffs
  using ListKeyMap = KeyIndexMap<ListKey, ListKeyHash>;
  ListKeyMap itemKeyMap_;
  std::size_t diffDepth_ = 0;
  std::vector<std::uint32_t> cloneIds_;
  std::vector<BlockElement> blockNodes_;
  struct BlockFrame {
    std::size_t node, next;
  };
  std::vector<BlockFrame> blockStack_;
  Shape* blockShapeHint_ = nullptr;
  std::string blockKey_;
  std::vector<std::string> listenedTypes_;
  std::vector<std::shared_ptr<FiberHandle>> dirty_;
  std::vector<std::pair<std::shared_ptr<FiberHandle>, std::size_t>> pendingEffects_;
  std::vector<std::weak_ptr<Listener>> windowListeners_;
  std::vector<std::pair<std::uint32_t, const Fiber*>> pendingFocus_;
  std::vector<std::pair<std::uint32_t, std::function<void(DomRect)>>> pendingMeasures_;
  bool modalLayerCreated_ = false;
  bool committing_ = false;
  ViewportSize viewport_;
  Subscription viewportSubscription_;
  bool flushScheduled_ = false;
  int batching_ = 0;
  bool flushing_ = false;
  std::size_t commits_ = 0;
  std::size_t lastCommands_ = 0;
  Lifetime lifetime_;
};

}  // namespace tw::view
