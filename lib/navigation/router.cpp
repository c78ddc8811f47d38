/*
 * Keeps a stack of resolved route entries mirrored into the page's history. push and replace
 * resolve an href and write its visible path and query to the location; back pops and steps
 * history back. syncFromLocation folds a location change from the page into the stack, and every
 * change emits changed.
 */
#include "lib/navigation/router.h"

namespace tw::nav {

Router::Router(Platform& platform, std::span<const std::string_view> sources, std::size_t notFound)
    : platform_(platform), sources_(sources), notFound_(notFound) {
  stack_.push_back(resolve(platform_.locationPath()));
  popped_ = platform_.locationPopped().subscribe([this](const std::string&) { syncFromLocation(); });
}

RouteEntry Router::resolve(std::string_view href) {
  const Href parsed = parseHref(href);
  RouteEntry entry;
  entry.query = parsed.query;
  // Every resolve takes a new key, so even a replace to the same href counts as a new visit.
  entry.key = nextKey_++;
  if (auto m = matchRoute(sources_, parsed.path)) {
    entry.route = m->index;
    entry.params = std::move(m->params);
    entry.source = std::string(sources_[m->index]);
    entry.path = visiblePath(entry.source, entry.params);
  } else {
    entry.route = notFound_;
    entry.source = std::string(sources_[notFound_]);
    // An unknown path keeps what was asked for, minus groups, so the address bar still shows it.
    entry.path = stripGroups(parsed.path);
  }
  return entry;
}

void Router::push(std::string_view href) {
  stack_.push_back(resolve(href));
  platform_.pushLocation(withQuery(current().path, current().query));
  notify();
}

void Router::replace(std::string_view href) {
  stack_.back() = resolve(href);
  platform_.replaceLocation(withQuery(current().path, current().query));
  notify();
}

void Router::back() {
  if (!canGoBack()) return;
  stack_.pop_back();
  notify();
  // The stack is popped first, so if the location then reports the popped-to path,
  // syncFromLocation finds it equal to the current entry and returns.
  platform_.historyBack();
}

void Router::syncFromLocation() {
  RouteEntry next = resolve(platform_.locationPath());
  if (next.path == current().path && next.query == current().query) return;
  // Back to the previous entry pops it; anything else (forward, or a link the page opened)
  // is a new entry on top.
  if (stack_.size() > 1 && stack_[stack_.size() - 2].path == next.path) {
    stack_.pop_back();
  } else {
    stack_.push_back(std::move(next));
  }
  notify();
}

}  // namespace tw::nav
