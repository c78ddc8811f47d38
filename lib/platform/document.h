#pragma once
// The document the view layer renders into. Patches are the view layer's command buffer;
// events come back through `setDomEventHandler`, whose answer is kEventDefault or kEventPreventDefault.
#include <cstdint>
#include <functional>
#include <span>

#include "lib/core/signal.h"
#include "lib/platform/dom_event.h"

namespace tw {

class Document {
 public:
  virtual ~Document() = default;
  virtual void applyDomPatches(std::span<const std::uint8_t> commands) = 0;
  virtual void setDomEventHandler(std::function<int(const DomEvent&)> handler) = 0;
  virtual ViewportSize viewportSize() const = 0;
  virtual Signal<ViewportSize>& viewportChanged() = 0;
};

}  // namespace tw
