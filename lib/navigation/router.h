#pragma once
// The navigation state of the single window: a stack of visited routes mirrored into the
// page's history, so that a reload or the back button lands where the user was.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lib/core/signal.h"
#include "lib/navigation/route_match.h"
#include "lib/platform/platform.h"

namespace tw::nav {

struct RouteEntry {
  std::size_t route = 0;  // index into the route sources
  std::string source;     // "(tabs)/report"
  std::string path;       // visible path: "/report"
  Params params;          // dynamic segments
  Params query;
  std::uint64_t key = 0;  // distinct per visit: a new visit remounts its screen
  bool operator==(const RouteEntry&) const = default;
};

class Router {
 public:
  // `sources` must outlive the router; `notFound` is the index of the unknown-path screen.
  Router(Platform& platform, std::span<const std::string_view> sources, std::size_t notFound);

  const RouteEntry& current() const { return stack_.back(); }
  const std::vector<RouteEntry>& stack() const { return stack_; }
  bool canGoBack() const { return stack_.size() > 1; }

  void push(std::string_view href);
  void replace(std::string_view href);
  void back();
  // Reads the route again from the page's location (after a back or forward in the page).
  void syncFromLocation();

  Signal<>& changed() { return changed_; }
  RouteEntry resolve(std::string_view href);

 private:
  void notify() { changed_.emit(); }

  Platform& platform_;
  std::span<const std::string_view> sources_;
  std::size_t notFound_;
  std::vector<RouteEntry> stack_;
  std::uint64_t nextKey_ = 1;
  Signal<> changed_;
  Subscription popped_;
};

}  // namespace tw::nav
