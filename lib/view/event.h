#pragma once
// A document event as a listener sees it.
#include <functional>

#include "lib/platform/dom_event.h"

namespace tw::view {

// What a listener may ask of the event it handles.
class EventContext {
 public:
  explicit EventContext(const DomEvent& event) : event_(event) {}
  const DomEvent& event() const { return event_; }
  const DomEvent* operator->() const { return &event_; }
  void preventDefault() { defaultPrevented_ = true; }
  void stopPropagation() { propagationStopped_ = true; }
  bool defaultPrevented() const { return defaultPrevented_; }
  bool propagationStopped() const { return propagationStopped_; }

 private:
  const DomEvent& event_;
  bool defaultPrevented_ = false;
  bool propagationStopped_ = false;
};

using EventHandler = std::function<void(EventContext&)>;

}  // namespace tw::view
