/*
 * Keeps a node tree in memory, indexed by id, and changes it by decoding patch buffers with
 * readPatches and applying each command in turn; tests then read it back through document-order
 * queries and an indented dump. Node objects are owned by nodes_ at the slot of their id, while
 * the parent and children pointers form the tree, so a node can leave the document and still be
 * found by id. Saved templates sit in one process-wide table, so a template saved through one
 * HeadlessDom can be cloned in another. Queries start at the root's children, so the root itself
 * never matches.
 */
#include "lib/view/headless_dom.h"

#include <algorithm>
#include <functional>
#include <sstream>

namespace tw::view {

// Linear scan answering the first pair with this name; SetAttribute replaces in place, so names
// applied through apply stay unique and keep the order they were first set in.
std::optional<std::string> HeadlessDom::Node::attr(const std::string& name) const {
  for (const auto& [k, v] : attrs) {
    if (k == name) return v;
  }
  return std::nullopt;
}

// Same scan over styles; SetStyle removes a name before adding it, so each property has at most
// one entry.
std::optional<std::string> HeadlessDom::Node::styleValue(const std::string& name) const {
  for (const auto& [k, v] : styles) {
    if (k == name) return v;
  }
  return std::nullopt;
}

namespace {

// A saved subtree. Templates belong to the page, not to one document (as the string table does):
// every document of the process sees the same ones.
struct Template {
  HeadlessDom::Node node;  // without parent and children
  // Children in order; the node count of the whole tree must equal the number of ids a
  // CloneTemplate command carries.
  std::vector<Template> children;
};

// Indexed by template id; an empty optional is a slot never saved, left by resizing for a larger
// id. Being a function-local static, it is shared by every HeadlessDom in the process.
std::vector<std::optional<Template>>& templates() {
  static std::vector<std::optional<Template>> saved;
  return saved;
}

// Copies only content (kind, tag, namespace, text, attributes, styles, value, checked),
// recursively; id, serial, selection and box stay at their defaults because each clone gets its
// own ids and serials.
Template copyOf(const HeadlessDom::Node& n) {
  Template t;
  t.node.isText = n.isText;
  t.node.tag = n.tag;
  t.node.ns = n.ns;
  t.node.text = n.text;
  t.node.attrs = n.attrs;
  t.node.styles = n.styles;
  t.node.value = n.value;
  t.node.checked = n.checked;
  t.children.reserve(n.children.size());
  for (const auto* c : n.children) t.children.push_back(copyOf(*c));
  return t;
}

// Counts the subtree including t itself; e.g. a div holding a span and a text node counts 3.
std::size_t nodeCount(const Template& t) {
  std::size_t count = 1;
  for (const auto& c : t.children) count += nodeCount(c);
  return count;
}

}  // namespace

// The root is the only node before the first buffer: a div with id="root" and serial 0, which
// create never replaces.
HeadlessDom::HeadlessDom() {
  nodes_.resize(kRootNodeId + 1);
  nodes_[kRootNodeId] = std::make_unique<Node>();
  root_ = nodes_[kRootNodeId].get();
  root_->id = kRootNodeId;
  root_->tag = "div";
  root_->attrs.push_back({"id", "root"});
}

// Null both for an id past the table and for a slot never filled; a removed node still resolves,
// because Remove only detaches it.
HeadlessDom::Node* HeadlessDom::node(std::uint32_t id) const { return id < nodes_.size() ? nodes_[id].get() : nullptr; }

// Three checks: the slot exists, still holds the same incarnation (a reused id gives a new
// serial), and reaches the root through its parents.
HeadlessDom::Node* HeadlessDom::live(std::uint32_t id, std::uint64_t serial) const {
  Node* n = node(id);
  return n && n->serial == serial && connected(n) ? n : nullptr;
}

// Walks parents up to the root; the root itself counts as connected, while a null node or a chain
// that ends elsewhere does not.
bool HeadlessDom::connected(const Node* n) const {
  while (n && n != root_) n = n->parent;
  return n == root_;
}

// Only the parent link is cut; the node and its own subtree stay intact and owned by nodes_.
void HeadlessDom::detach(Node* n) {
  if (!n->parent) return;
  auto& siblings = n->parent->children;
  siblings.erase(std::remove(siblings.begin(), siblings.end(), n), siblings.end());
  n->parent = nullptr;
}

std::string HeadlessDom::documentProperty(const std::string& name) const {
  auto it = document_.find(name);
  return it == document_.end() ? std::string() : it->second;
}

bool HeadlessDom::apply(std::span<const std::uint8_t> commands) {
  // Counts every call, including buffers that fail.
  ++batches_;
  bool ok = true;
  auto create = [&](std::uint32_t id) -> Node* {
    // Refuses id 0 and the root id; grows the table to reach the id, so ids need not be dense.
    if (id == 0 || id == kRootNodeId) return nullptr;
    if (id >= nodes_.size()) nodes_.resize(id + 1);
    // A reused id gets a fresh node; the old one may still sit in a detached subtree.
    if (Node* old = nodes_[id].get()) {
      detach(old);
      // The old node is destroyed on the next line, so its children must drop their pointer to it;
      // they stay in nodes_ under their own ids.
      for (Node* child : old->children) child->parent = nullptr;
    }
    nodes_[id] = std::make_unique<Node>();
    nodes_[id]->id = id;
    nodes_[id]->serial = ++serials_;
    return nodes_[id].get();
  };
  // Gives the copy's nodes the ids in document order, as cloneNode and a walk do in the page.
  std::function<Node*(const Template&, const std::uint32_t*&)> instantiate = [&](const Template& t,
                                                                                 const std::uint32_t*& id) -> Node* {
    // Ids are taken in pre-order: a div holding a span (which holds a text) and then a b gives the
    // div ids[0], the span ids[1], the text ids[2] and the b ids[3].
    Node* n = create(*id++);
    if (!n) return nullptr;
    n->isText = t.node.isText;
    n->tag = t.node.tag;
    n->ns = t.node.ns;
    n->text = t.node.text;
    n->attrs = t.node.attrs;
    n->styles = t.node.styles;
    n->value = t.node.value;
    n->checked = t.node.checked;
    n->children.reserve(t.children.size());
    for (const auto& c : t.children) {
      Node* child = instantiate(c, id);
      if (!child) return nullptr;
      child->parent = n;
      n->children.push_back(child);
    }
    return n;
  };
  // readPatches hands over commands as it decodes them, so commands before a malformed one have
  // already been applied when it returns false.
  const bool parsed = readPatches(commands, [&](const PatchCommand& c) {
    // After the first failure the rest of the buffer is still parsed but no longer applied.
    if (!ok) return;
    // Listen and SetDocument carry no node id; CloneTemplate reads a as a template id and never
    // uses target.
    Node* target = (c.op == PatchOp::Listen || c.op == PatchOp::SetDocument) ? nullptr : node(c.a);
    switch (c.op) {
      case PatchOp::CreateElement:
        if ((target = create(c.a))) {
          target->tag = c.s1;
          target->ns = static_cast<Namespace>(c.b);
        } else {
          ok = false;
        }
        return;
      case PatchOp::CreateText:
        if ((target = create(c.a))) {
          target->isText = true;
          target->text = c.s1;
        } else {
          ok = false;
        }
        return;
      case PatchOp::Listen:
        if (std::find(listened_.begin(), listened_.end(), c.s1) == listened_.end()) listened_.push_back(c.s1);
        return;
      case PatchOp::SetDocument:
        document_[c.s1] = c.s2;
        return;
      case PatchOp::CloneTemplate: {
        auto& saved = templates();
        // The saved tree must exist and the command must carry exactly one id per node of it.
        if (c.a >= saved.size() || !saved[c.a] || nodeCount(*saved[c.a]) != c.ids.size()) {
          ok = false;
          return;
        }
        const std::uint32_t* id = c.ids.data();
        ok = instantiate(*saved[c.a], id) != nullptr;
        return;
      }
      default:
        break;
    }
    // The remaining ops need the node to exist, connected or not.
    if (!target) {
      ok = false;
      return;
    }
    switch (c.op) {
      case PatchOp::SetAttribute: {
        auto it = std::find_if(target->attrs.begin(), target->attrs.end(), [&](auto& a) { return a.first == c.s1; });
        // An existing name keeps its position and only its value changes; a new name goes to the
        // end.
        if (it == target->attrs.end())
          target->attrs.push_back({c.s1, c.s2});
        else
          it->second = c.s2;
        break;
      }
      case PatchOp::RemoveAttribute:
        std::erase_if(target->attrs, [&](auto& a) { return a.first == c.s1; });
        break;
      case PatchOp::SetStyle: {
        // An empty value removes the property; any other value moves the property to the end of
        // the list.
        std::erase_if(target->styles, [&](auto& s) { return s.first == c.s1; });
        if (!c.s2.empty()) target->styles.push_back({c.s1, c.s2});
        break;
      }
      case PatchOp::SetText:
        target->text = c.s1;
        break;
      case PatchOp::InsertBefore: {
        Node* child = node(c.b);
        // c == 0 means append at the end; otherwise before must be a current child of target.
        Node* before = c.c ? node(c.c) : nullptr;
        if (!child || (c.c && (!before || before->parent != target))) {
          ok = false;
          break;
        }
        // Inserting a node before itself leaves the tree unchanged.
        if (child == before) break;
        // Detaching first lets this also move a node within the same parent; before is still in
        // kids because it differs from child.
        detach(child);
        auto& kids = target->children;
        kids.insert(before ? std::find(kids.begin(), kids.end(), before) : kids.end(), child);
        child->parent = target;
        break;
      }
      case PatchOp::Remove:
        detach(target);
        // A focused node that left the document loses focus; an empty slot from node() counts as
        // disconnected.
        if (focused_ && !connected(node(focused_))) focused_ = 0;
        break;
      case PatchOp::RemoveChildren:
        // Children become detached subtrees but keep their ids and their own descendants.
        for (Node* child : target->children) child->parent = nullptr;
        target->children.clear();
        if (focused_ && !connected(node(focused_))) focused_ = 0;
        break;
      case PatchOp::SaveTemplate: {
        auto& saved = templates();
        // b is the template id and a the node saved; saving again under the same id replaces the
        // earlier tree.
        if (saved.size() <= c.b) saved.resize(c.b + 1);
        saved[c.b] = copyOf(*target);
        break;
      }
      case PatchOp::SetValue: {
        // Like the web applier: keep the caret where it was, within the new text.
        target->value = c.s1;
        // E.g. a selection of 5..8 with the new value "abc" becomes 3..3.
        target->selectionStart = std::min(target->selectionStart, c.s1.size());
        target->selectionEnd = std::min(target->selectionEnd, c.s1.size());
        break;
      }
      case PatchOp::SetChecked:
        target->checked = c.b != 0;
        break;
      case PatchOp::Focus:
        // Focus is set without checking that the node is connected.
        focused_ = target->id;
        break;
      case PatchOp::Blur:
        if (focused_ == target->id) focused_ = 0;
        break;
      case PatchOp::ScrollIntoView:
        scrolledIntoView_.push_back(target->id);
        break;
      case PatchOp::Measure:
        measureRequests_.push_back(target->id);
        break;
      default:
        // An op with no case in either switch fails the batch.
        ok = false;
        break;
    }
  });
  // True only when the whole buffer parsed and every command applied.
  return parsed && ok;
}

// Pre-order, depth-first from the root's children, so results come in document order and the root
// is never among them. The predicate is a plain function pointer, so only captureless lambdas fit;
// arg carries the value they compare against.
std::vector<HeadlessDom::Node*> HeadlessDom::all(bool (*predicate)(const Node&, const std::string&),
                                                 const std::string& arg) const {
  std::vector<Node*> found;
  std::function<void(Node*)> walk = [&](Node* n) {
    if (predicate(*n, arg)) found.push_back(n);
    for (Node* c : n->children) walk(c);
  };
  for (Node* c : root_->children) walk(c);
  return found;
}

std::vector<HeadlessDom::Node*> HeadlessDom::byTestId(const std::string& testId) const {
  // A node without data-testid gives an empty optional, which compares unequal to any string.
  return all([](const Node& n, const std::string& v) { return n.attr("data-testid") == v; }, testId);
}

std::vector<HeadlessDom::Node*> HeadlessDom::byText(const std::string& text) const {
  return all(
      [](const Node& n, const std::string& v) {
        if (n.isText) return false;
        // The innermost element holding the text: none of its element children holds it all.
        if (textContent(n) != v) return false;
        // E.g. for "Hi", <p><b>Hi</b></p> matches only the b; for "Hi there", <p>Hi
        // <b>there</b></p> matches only the p. Text is compared untrimmed.
        return std::none_of(n.children.begin(), n.children.end(),
                            [&](const Node* c) { return !c->isText && textContent(*c) == v; });
      },
      text);
}

// Concatenates every text descendant in order with no separator; an element without text
// descendants gives an empty string.
std::string HeadlessDom::textContent(const Node& n) {
  if (n.isText) return n.text;
  std::string out;
  for (const Node* c : n.children) out += textContent(*c);
  return out;
}

// An explicit role attribute wins over the tag, and an empty result means no role; an a without
// href gets none, and an input of an unlisted type such as email is a textbox.
std::string HeadlessDom::role(const Node& n) {
  if (n.isText) return {};
  if (auto r = n.attr("role")) return *r;
  const std::string& t = n.tag;
  if (t == "button") return "button";
  if (t == "a" && n.attr("href")) return "link";
  if (t == "h1" || t == "h2" || t == "h3" || t == "h4" || t == "h5" || t == "h6") return "heading";
  if (t == "input") {
    const auto type = n.attr("type").value_or("text");
    if (type == "checkbox") return "checkbox";
    if (type == "radio") return "radio";
    if (type == "button" || type == "submit") return "button";
    return "textbox";
  }
  if (t == "textarea") return "textbox";
  if (t == "select") return "combobox";
  if (t == "nav") return "navigation";
  if (t == "main") return "main";
  if (t == "ul" || t == "ol") return "list";
  if (t == "li") return "listitem";
  if (t == "dialog") return "dialog";
  if (t == "img") return "img";
  return {};
}

HeadlessDom::Node* HeadlessDom::labelledControl(const Node& label) const {
  // With a for attribute, answers the first connected node having that id, or null, without
  // searching inside the label.
  if (auto target = label.attr("for")) {
    auto found = all([](const Node& c, const std::string& v) { return c.attr("id") == v; }, *target);
    return found.empty() ? nullptr : found.front();
  }
  // Depth-first through the label's descendants, answering the first input, textarea, select or
  // button; text nodes have an empty tag and never match.
  std::function<Node*(const Node&)> firstControl = [&](const Node& n) -> Node* {
    for (Node* c : n.children) {
      if (c->tag == "input" || c->tag == "textarea" || c->tag == "select" || c->tag == "button") return c;
      if (Node* inner = firstControl(*c)) return inner;
    }
    return nullptr;
  };
  return firstControl(label);
}

namespace {
// Strips only spaces, newlines and tabs from both ends; a string made only of these gives an empty
// string.
std::string trimmed(const std::string& s) {
  const auto begin = s.find_first_not_of(" \n\t");
  if (begin == std::string::npos) return {};
  return s.substr(begin, s.find_last_not_of(" \n\t") - begin + 1);
}
}  // namespace

// Tries in order: aria-label, the trimmed text of the first label whose for equals this node's id,
// the trimmed text of an enclosing label (input, textarea and select only), the placeholder (input
// and textarea, empty if absent), and finally the node's own text untrimmed.
std::string HeadlessDom::accessibleName(const Node& n) const {
  if (auto label = n.attr("aria-label")) return *label;
  if (auto id = n.attr("id")) {
    auto labels = all([](const Node& c, const std::string& v) { return c.tag == "label" && c.attr("for") == v; }, *id);
    if (!labels.empty()) return trimmed(textContent(*labels.front()));
  }
  // A control inside a label is named by the label's text.
  if (n.tag == "input" || n.tag == "textarea" || n.tag == "select") {
    for (const Node* p = n.parent; p; p = p->parent) {
      if (p->tag == "label") return trimmed(textContent(*p));
    }
  }
  if (n.tag == "input" || n.tag == "textarea") return n.attr("placeholder").value_or("");
  return textContent(n);
}

// An empty name keeps every node with the role; otherwise the accessible name must match exactly.
std::vector<HeadlessDom::Node*> HeadlessDom::byRole(const std::string& wanted, const std::string& name) const {
  std::vector<Node*> found;
  for (Node* n : all([](const Node&c, const std::string&r) { return role(c) == r; }, wanted)) {
    if (name.empty() || accessibleName(*n) == name) found.push_back(n);
  }
  return found;
}

// Any element matches by its own aria-label; input, textarea and select also match through
// accessibleName, which covers for-labels, enclosing labels and placeholders. A control whose
// aria-label differs is not found by label text, since accessibleName answers the aria-label
// first.
std::vector<HeadlessDom::Node*> HeadlessDom::byLabel(const std::string& label) const {
  std::vector<Node*> found;
  for (Node* n : all([](const Node&c, const std::string&) { return !c.isText; }, {})) {
    if (n->attr("aria-label") == label) {
      found.push_back(n);
      continue;
    }
    if ((n->tag == "input" || n->tag == "textarea" || n->tag == "select") && accessibleName(*n) == label)
      found.push_back(n);
  }
  return found;
}

// Writes one line per node, indented two spaces per depth: empty text nodes are skipped,
// attributes come in stored order, styles fold into one style attribute, and a non-empty value is
// shown, while checked, selection and boxes are not. Values are written as stored, without
// escaping; with no argument the root is included.
std::string HeadlessDom::dump(const Node* from) const {
  std::ostringstream out;
  std::function<void(const Node*, int)> walk = [&](const Node* n, int depth) {
    const std::string indent(static_cast<std::size_t>(depth) * 2, ' ');
    if (n->isText) {
      if (!n->text.empty()) out << indent << '"' << n->text << "\"\n";
      return;
    }
    out << indent << '<' << n->tag;
    for (const auto& [k, v] : n->attrs) out << ' ' << k << "=\"" << v << '"';
    if (!n->styles.empty()) {
      out << " style=\"";
      for (std::size_t i = 0; i < n->styles.size(); ++i)
        out << (i ? "; " : "") << n->styles[i].first << ": " << n->styles[i].second;
      out << '"';
    }
    if (!n->value.empty()) out << " value=\"" << n->value << '"';
    out << ">\n";
    for (const Node* c : n->children) walk(c, depth + 1);
  };
  walk(from ? from : root_, 0);
  return out.str();
}

}  // namespace tw::view
