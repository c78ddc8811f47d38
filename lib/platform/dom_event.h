#pragma once
// What the document tells the front end: its events and its size. Apart from the document itself
// so that the element tree, whose listeners take these events, needs nothing else of the platform.
#include <cstdint>
#include <string>
#include <utility>

namespace tw {

// One user-interface event forwarded from the document. Fields that do not apply stay empty.
struct DomEvent {
  std::string type;          // "click", "input", "keydown", "focusin", "compositionstart", ...
  std::uint32_t target = 0;  // node id of the event's target (0: the window)
  std::string key;           // keyboard events
  std::string value;         // input events: the control's value after the edit
  bool checked = false;
  bool ctrlKey = false, metaKey = false, altKey = false, shiftKey = false;
  bool isComposing = false;
  bool repeat = false;
  double clientX = 0, clientY = 0;
  double width = 0, height = 0;  // "measure": the element's box (x and y in clientX, clientY)
  int button = 0;
};

inline DomEvent domEvent(std::string type, std::uint32_t target = 0) {
  DomEvent e;
  e.type = std::move(type);
  e.target = target;
  return e;
}

// What a handled event asks of the document (flags of the dispatch's answer).
inline constexpr int kEventDefault = 0;
inline constexpr int kEventPreventDefault = 1;

struct ViewportSize {
  double width = 0;
  double height = 0;
  bool operator==(const ViewportSize&) const = default;
};

}  // namespace tw
