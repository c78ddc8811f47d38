#pragma once
// Repeated shapes of subtrees, shared by the renderers of a module. Internal to the view layer
// (renderer_emit.cpp writes subtrees with them, renderer_block.cpp keeps list rows by them).
//
// A shape is the static part of a subtree: tags, namespaces, attribute names, styles and where
// the texts sit. Attribute values and texts are the part each instance fills in.
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "lib/view/element.h"
#include "lib/view/patch.h"
#include "lib/view/string_map.h"

namespace tw::view {

inline constexpr std::size_t kMinTemplateNodes = 3;    // below this, cloning saves nothing
inline constexpr std::size_t kMaxTemplateNodes = 256;  // big subtrees seldom repeat; scanning them costs
inline constexpr std::size_t kMaxShapes = 4096;        // shapes counted, bounded for a long-running page
inline constexpr std::uint32_t kMaxTemplates = 1024;   // templates kept by the document

// One node of a shape, in document order.
struct ShapeNode {
  Element::Kind kind = Element::Kind::Empty;  // Host, Text or Empty
  Namespace ns = Namespace::Html;
  std::uint16_t parent = 0;  // the root's is its own
  std::uint16_t children = 0;
  std::string tag;
  std::vector<std::string> attributeNames;
  std::vector<StyleProp> styles;
};

struct Shape {
  std::string key;
  std::uint32_t sightings = 0;
  std::uint32_t templateId = 0;     // 0: none yet
  std::vector<std::string> values;  // the template's attribute values and texts, in document order
  std::vector<ShapeNode> nodes;     // filled when a list row first takes the shape
};

// Like the document's templates, the shapes belong to the module, shared by every renderer.
struct Shapes {
  std::deque<Shape> all;  // a deque keeps each shape in place for the index and for list rows
  StringViewMap byKey;
  std::uint32_t templates = 0;

  // The shape with this key, a new one if there is room, else null.
  Shape* find(std::string_view key) {
    if (const std::uint32_t* index = byKey.find(key)) return &all[*index];
    if (all.size() >= kMaxShapes) return nullptr;
    all.push_back(Shape{std::string(key), 0, 0, {}, {}});
    byKey.insert(all.back().key, static_cast<std::uint32_t>(all.size() - 1));
    return &all.back();
  }
};

inline Shapes& shapes() {
  static Shapes instance = [] {
    Shapes s;
    s.byKey.reset(64);
    return s;
  }();
  return instance;
}

}  // namespace tw::view
