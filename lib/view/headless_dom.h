#pragma once
// A document for native tests and benchmarks: applies the same patch buffers the web view
// applies, and answers the questions a test asks of a screen (find by role, label, text or test
// id; what is focused; what the tree looks like as text).
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "lib/view/patch.h"

namespace tw::view {

class HeadlessDom {
 public:
  struct Node {
    std::uint32_t id = 0;
    std::uint64_t serial = 0;  // unique per created node, unlike ids, which are reused
    bool isText = false;
    std::string tag;  // lower case for HTML
    Namespace ns = Namespace::Html;
    std::string text;  // text nodes
    std::vector<std::pair<std::string, std::string>> attrs;
    std::vector<std::pair<std::string, std::string>> styles;
    std::string value;
    bool checked = false;
    std::size_t selectionStart = 0, selectionEnd = 0;
    double x = 0, y = 0, width = 0, height = 0;  // the box a measurement reports; set by tests
    Node* parent = nullptr;
    std::vector<Node*> children;

    std::optional<std::string> attr(const std::string& name) const;
    std::optional<std::string> styleValue(const std::string& name) const;
  };

  HeadlessDom();

  // Applies one buffer; a malformed buffer or a command on an unknown node is a failure.
  bool apply(std::span<const std::uint8_t> commands);

  Node* root() { return root_; }
  Node* node(std::uint32_t id) const;
  // The node with this id if it is still the one created with `serial` and in the document.
  Node* live(std::uint32_t id, std::uint64_t serial) const;
  bool connected(const Node* node) const;
  std::uint32_t focusedId() const { return focused_; }
  Node* focused() const { return node(focused_); }
  void setFocus(std::uint32_t id) { focused_ = id; }
  const std::vector<std::string>& listenedTypes() const { return listened_; }
  std::string documentProperty(const std::string& name) const;
  std::size_t appliedBatches() const { return batches_; }
  const std::vector<std::uint32_t>& scrolledIntoView() const { return scrolledIntoView_; }
  // Nodes whose box was asked for since the last call; the host answers each with an event.
  std::vector<std::uint32_t> takeMeasureRequests() { return std::exchange(measureRequests_, {}); }

  // Queries over the connected tree, in document order.
  std::vector<Node*> all(bool (*predicate)(const Node&, const std::string&), const std::string& arg) const;
  std::vector<Node*> byTestId(const std::string& testId) const;
  std::vector<Node*> byText(const std::string& text) const;  // elements whose own text equals it
  std::vector<Node*> byRole(const std::string& role, const std::string& name = {}) const;
  std::vector<Node*> byLabel(const std::string& label) const;

  static std::string textContent(const Node& node);
  static std::string role(const Node& node);
  std::string accessibleName(const Node& node) const;
  // The control a label names: its `for` target, else the first control inside it.
  Node* labelledControl(const Node& label) const;
  // An indented text rendering of a subtree (tags, attributes, text), for golden comparisons.
  std::string dump(const Node* from = nullptr) const;

 private:
  void detach(Node* node);
  std::vector<std::unique_ptr<Node>> nodes_;
  Node* root_ = nullptr;
  std::uint32_t focused_ = 0;
  std::vector<std::string> listened_;
  std::map<std::string, std::string> document_;
  std::size_t batches_ = 0;
  std::uint64_t serials_ = 0;
  std::vector<std::uint32_t> scrolledIntoView_;
  std::vector<std::uint32_t> measureRequests_;
};

}  // namespace tw::view
