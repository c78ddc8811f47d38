#pragma once
// What a row template holds, and how a renderer keeps its instances as blocks
// (renderer_block.cpp). Internal to the view layer.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lib/view/element.h"

namespace tw::view {

struct Shape;

// Stands in the skeleton for what an instance gives: the value of an attribute hole, the text of
// a text hole, the event type of a handler hole. A skeleton is written in code, once, and holds
// only what every row shares: no text or value of its own begins with a control character.
inline constexpr std::string_view kHoleMark = "\x1fhole";

// The skeleton as a block of one shape, its root in one namespace.
struct TemplateLayout {
  const Shape* shape = nullptr;
  // The block's values in document order: each from a text hole (its index), or fixed.
  struct Value {
    std::int32_t hole = -1;
    std::string fixed;
  };
  std::vector<Value> values;
  std::size_t fixedBytes = 0;
  // Where each text hole goes: its node, its value, and the attribute's name (none for a text).
  struct TextSlot {
    std::uint16_t node = 0;
    std::uint32_t value = 0;
    const std::string* attribute = nullptr;
  };
  std::vector<TextSlot> texts;
  // The block's listeners in document order: each from a handler hole (its index), or fixed.
  struct ListenerSlot {
    std::uint16_t node = 0;
    std::int32_t hole = -1;
    Listener fixed;
  };
  std::vector<ListenerSlot> listeners;
};

struct TemplateDefinition {
  Element skeleton;
  std::size_t textHoles = 0, handlerHoles = 0;
  // Worked out by the first renderer that keeps an instance, for each namespace its root may be
  // in. Null once worked out: the skeleton cannot be kept as a block.
  mutable std::array<std::unique_ptr<const TemplateLayout>, 2> layouts;
  mutable std::array<bool, 2> laidOut{};
};

// An instance is a host element whose payload is its template; its attributes hold the texts
// (without names) and its listeners the handlers, in order.
inline bool isTemplateInstance(const Element& e) { return e.kind == Element::Kind::Host && e.payload; }

// The tree an instance stands for.
Element expandTemplate(Element&& instance);

}  // namespace tw::view
